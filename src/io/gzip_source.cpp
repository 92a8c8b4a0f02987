#include "io/gzip_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"

namespace vesk2 {
namespace {

constexpr std::size_t kInput = std::size_t{16} << 10;
// Enough for a cursor's look back at the byte after its last block.
constexpr std::size_t kTail = std::size_t{4} << 10;

// Inflates one stretch after another, going back to an access point only
// where a read starts behind it, or so far ahead that a point lies between.
class GzipReader final : public ByteReader {
 public:
  explicit GzipReader(const GzipSource& source) : source_(source) {}
  GzipReader(const GzipReader&) = delete;
  GzipReader& operator=(const GzipReader&) = delete;
  ~GzipReader() override {
    if (started_) inflateEnd(&stream_);
  }

  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) override;

 private:
  std::size_t copy_from_tail(std::uint64_t offset, char* dst, std::size_t n) const;
  void move_to(std::uint64_t offset);
  void start_at(const AccessPoint& point);
  void skip(std::uint64_t n);
  void inflate_into(char* dst, std::size_t n);
  void keep_tail(const char* bytes, std::size_t n);
  void start_next_member();
  unsigned char next_input_byte();
  void refill_input();
  [[noreturn]] void throw_changed() const { throw InputError(message::changed_while_read(source_.path())); }

  const GzipSource& source_;
  z_stream stream_{};
  bool started_ = false;
  bool raw_ = false;  // inflating a member's deflate data from an access point within it
  bool member_ended_ = false;
  std::uint64_t in_ = 0;   // the file's next byte not yet in input_
  std::uint64_t out_ = 0;  // inflated offset of the next byte to come out
  std::unique_ptr<unsigned char[]> input_;
  char tail_[kTail];  // the last tail_size_ bytes before out_
  std::size_t tail_size_ = 0;
};

std::size_t GzipReader::read_at(std::uint64_t offset, char* dst, std::size_t n) {
  const std::uint64_t size = source_.size();
  if (offset >= size) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size - offset));
  const std::size_t from_tail = copy_from_tail(offset, dst, n);
  if (from_tail < n) {
    move_to(offset + from_tail);
    inflate_into(dst + from_tail, n - from_tail);
    keep_tail(dst + from_tail, n - from_tail);
  }
  return n;
}

std::size_t GzipReader::copy_from_tail(std::uint64_t offset, char* dst, std::size_t n) const {
  if (offset >= out_ || out_ - offset > tail_size_) return 0;
  const std::size_t back = static_cast<std::size_t>(out_ - offset);
  const std::size_t take = std::min(n, back);
  std::memcpy(dst, tail_ + tail_size_ - back, take);
  return take;
}

void GzipReader::move_to(std::uint64_t offset) {
  if (started_ && offset == out_) return;
  const AccessPoint* point = source_.index().point_before(offset);
  if (point == nullptr) throw_changed();
  if (!started_ || offset < out_ || point->out > out_) start_at(*point);
  skip(offset - out_);
}

// The window goes in after the primed bits, as inflate wants them.
void GzipReader::start_at(const AccessPoint& point) {
  source_.check_unchanged();
  if (!started_) {
    if (inflateInit2(&stream_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
    started_ = true;
    input_ = std::make_unique<unsigned char[]>(kInput);
  } else if (inflateReset2(&stream_, -MAX_WBITS) != Z_OK) {
    throw std::bad_alloc();
  }
  raw_ = true;
  member_ended_ = false;
  stream_.avail_in = 0;
  in_ = point.in - (point.bits != 0 ? 1 : 0);
  if (point.bits != 0) inflatePrime(&stream_, point.bits, next_input_byte() >> (8 - point.bits));
  if (!point.window.empty()) {
    inflateSetDictionary(&stream_, point.window.data(), static_cast<uInt>(point.window.size()));
  }
  out_ = point.out;
  tail_size_ = 0;
}

void GzipReader::skip(std::uint64_t n) {
  while (n > 0) {
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, kTail));
    inflate_into(tail_, take);
    tail_size_ = take;
    n -= take;
  }
}

void GzipReader::inflate_into(char* dst, std::size_t n) {
  while (n > 0) {
    if (member_ended_) start_next_member();
    if (stream_.avail_in == 0) refill_input();
    stream_.next_out = reinterpret_cast<Bytef*>(dst);
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
    const int status = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t got = static_cast<std::size_t>(reinterpret_cast<char*>(stream_.next_out) - dst);
    dst += got;
    n -= got;
    out_ += got;
    if (status == Z_STREAM_END) {
      member_ended_ = true;
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status != Z_OK && !(status == Z_BUF_ERROR && stream_.avail_in == 0)) {
      throw_changed();
    }
  }
}

void GzipReader::keep_tail(const char* bytes, std::size_t n) {
  if (n >= kTail) {
    std::memcpy(tail_, bytes + n - kTail, kTail);
    tail_size_ = kTail;
    return;
  }
  const std::size_t kept = std::min(tail_size_, kTail - n);
  std::memmove(tail_, tail_ + tail_size_ - kept, kept);
  std::memcpy(tail_ + kept, bytes, n);
  tail_size_ = kept + n;
}

// A member entered at an access point was inflated raw, so its trailer is
// passed over here; the members after it are read whole, header and all.
// Bytes are wanted beyond the member, so another must follow.
void GzipReader::start_next_member() {
  member_ended_ = false;
  if (raw_) {
    for (int trailer = 0; trailer < 8; ++trailer) next_input_byte();
    if (inflateReset2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
    raw_ = false;
  } else if (inflateReset(&stream_) != Z_OK) {
    throw std::bad_alloc();
  }
  if (stream_.avail_in == 0) refill_input();
  if (*stream_.next_in != 0x1f) throw_changed();
}

unsigned char GzipReader::next_input_byte() {
  if (stream_.avail_in == 0) refill_input();
  --stream_.avail_in;
  return *stream_.next_in++;
}

// The file ending here means that it shrank since it was indexed.
void GzipReader::refill_input() {
  ssize_t got;
  do {
    got = ::pread(source_.fd(), input_.get(), kInput, static_cast<off_t>(in_));
  } while (got < 0 && errno == EINTR);
  if (got < 0) throw_read_error(source_.path(), errno);
  if (got == 0) throw_changed();
  in_ += static_cast<std::uint64_t>(got);
  stream_.next_in = input_.get();
  stream_.avail_in = static_cast<uInt>(got);
}

}  // namespace

GzipSource::GzipSource(std::shared_ptr<FileDescriptor> fd, std::string path, GzipIndex index,
                       const struct stat& indexed)
    : fd_(std::move(fd)), path_(std::move(path)), index_(std::move(index)), indexed_(indexed) {}

GzipSource::~GzipSource() = default;

std::size_t GzipSource::read_at(std::uint64_t offset, char* dst, std::size_t n) const {
  std::lock_guard<std::mutex> lock(shared_mutex_);
  if (!shared_) shared_ = reader();
  return shared_->read_at(offset, dst, n);
}

std::unique_ptr<ByteReader> GzipSource::reader() const { return std::make_unique<GzipReader>(*this); }

void GzipSource::check_unchanged() const {
  struct stat now {};
  if (::fstat(fd_->get(), &now) != 0) throw_read_error(path_, errno);
  const bool same = now.st_size == indexed_.st_size && now.st_mtim.tv_sec == indexed_.st_mtim.tv_sec &&
                    now.st_mtim.tv_nsec == indexed_.st_mtim.tv_nsec;
  if (!same) throw InputError(message::changed_while_read(path_));
}

}  // namespace vesk2
