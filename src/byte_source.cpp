#include "vesk2/byte_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "chunked_memory.h"
#include "file_source.h"
#include "gzip_inflater.h"
#include "sink_thread.h"
#include "vesk2/file_kind.h"
#include "vesk2/input_error.h"
#include "vesk2/messages.h"

namespace vesk2 {
namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// What the sequential reads need to know of the file.
struct OpenFile {
  int fd;
  const std::string& path;
  std::uint64_t size;  // 0 where unknown, as for a pipe
  Progress* progress;
  std::uint64_t done = 0;
};

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) const override {
    if (offset >= bytes_.size()) return 0;
    n = std::min<std::size_t>(n, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(dst, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

// The next block of the file, with progress shown.
std::size_t read_block(OpenFile& file, std::vector<char>& block) {
  const std::size_t got = read_fully(file.fd, block.data(), block.size(), file.path);
  file.done += got;
  if (file.progress != nullptr && file.size > 0 && got > 0) {
    file.progress->reading(std::min(file.done, file.size), file.size);
  }
  return got;
}

// Reads the whole file into `memory`, decompressing gzip, and hands each
// block to `sink` as it arrives. Returns whether bytes after the gzip data
// were ignored.
bool read_into_memory(OpenFile& file, const char* head, std::size_t head_size, ChunkedMemory& memory,
                      const BlockSink& sink) {
  std::vector<char> block(kReadBlock);
  if (starts_like_gzip(head, head_size)) {
    GzipInflater inflater(file.path);
    inflater.inflate_block(head, head_size, memory, sink);
    while (const std::size_t got = read_block(file, block)) inflater.inflate_block(block.data(), got, memory, sink);
    inflater.finish();
    return inflater.ignored_trailing_bytes();
  }
  auto append = [&](const char* data, std::size_t n) {
    while (n > 0) {
      auto [out, room] = memory.free_space();
      const std::size_t take = std::min(n, room);
      std::memcpy(out, data, take);
      memory.commit(take);
      sink(out, take);
      data += take;
      n -= take;
    }
  };
  append(head, head_size);
  while (const std::size_t got = read_block(file, block)) append(block.data(), got);
  return false;
}

// The sink may run on a thread of its own. Whatever fails, the first failure
// in file order is the one reported: the sink's, on bytes that were read
// before the reading failed.
OpenedFile hold_in_memory(OpenFile& file, const char* head, std::size_t head_size, const BlockSink& sink,
                          unsigned threads) {
  auto memory = std::make_shared<ChunkedMemory>(threads > 1);
  SinkThread sink_thread(sink, threads > 1);
  bool ignored_trailing_bytes = false;
  try {
    ignored_trailing_bytes = read_into_memory(file, head, head_size, *memory,
                                              [&](const char* data, std::size_t n) { sink_thread.push(data, n); });
  } catch (...) {
    sink_thread.finish();
    throw;
  }
  sink_thread.finish();
  return {memory, true, ignored_trailing_bytes};
}

}  // namespace

OpenedFile open_alignment_file(const std::string& path, const BlockSink& sink, Progress* progress, unsigned threads) {
  const int raw_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw_fd < 0) throw InputError(message::cannot_open(path));
  auto fd = std::make_shared<FileDescriptor>(raw_fd);

  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) throw_read_error(path, errno);

  char head[2];
  const std::size_t head_size = read_fully(fd->get(), head, sizeof head, path);
  // Files such as those of /proc hold bytes but report size 0: read like a pipe.
  const bool seekable = S_ISREG(info.st_mode) && info.st_size > 0;
  const std::uint64_t size = seekable ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (seekable && !starts_like_gzip(head, head_size)) {
    ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return {std::make_shared<FileSource>(fd, path, size), false, false};
  }
  OpenFile file{fd->get(), path, size, progress, head_size};
  return hold_in_memory(file, head, head_size, sink, threads);
}

std::shared_ptr<const ByteSource> make_memory_source(std::string bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

}  // namespace vesk2
