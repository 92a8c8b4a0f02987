#include "io/gzip_inflater.h"

#include <algorithm>
#include <new>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"

namespace vesk2 {

GzipInflater::GzipInflater(const std::string& path, GzipIndex* index) : path_(path), index_(index) {
  if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

GzipInflater::~GzipInflater() { inflateEnd(&stream_); }

// With an index, inflating stops at each deflate block's end, where a place
// to start again may be kept.
void GzipInflater::inflate_block(const char* data, std::size_t n, InflateOutput& output) {
  const auto* const begin = reinterpret_cast<const Bytef*>(data);
  stream_.next_in = const_cast<Bytef*>(begin);
  stream_.avail_in = static_cast<uInt>(n);
  const int flush = index_ != nullptr ? Z_BLOCK : Z_NO_FLUSH;
  while (stream_.avail_in > 0) {
    if (member_ended_) start_next_member();
    if (past_last_member_) {
      pass_over_trailing_bytes();
      break;
    }
    auto [out, room] = output.free_space();
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, 1u << 30));
    const int status = inflate(&stream_, flush);
    const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<char*>(stream_.next_out) - out);
    produced_ += produced;
    if (produced > 0) output.commit(produced);
    if (index_ != nullptr && status == Z_OK) {
      index_->offer(stream_, consumed_ + static_cast<std::uint64_t>(stream_.next_in - begin), produced_);
    }
    if (status == Z_STREAM_END) {
      member_ended_ = true;
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status == Z_DATA_ERROR && in_next_members_magic()) {
      past_last_member_ = true;
      ignored_trailing_bytes_ = true;
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      throw_corrupt();
    }
  }
  consumed_ += n;
}

// Zero padding (tape blocks, say) is passed over silently; any other byte
// that cannot begin a member ends the gzip data too, with a warning.
void GzipInflater::start_next_member() {
  member_ended_ = false;
  if (*stream_.next_in != 0x1f) {
    past_last_member_ = true;
    return;
  }
  if (inflateReset(&stream_) != Z_OK) throw_corrupt();
  later_member_ = true;
}

// A later member that fails within its two magic bytes is no member at all.
bool GzipInflater::in_next_members_magic() const { return later_member_ && stream_.total_in <= 2; }

void GzipInflater::pass_over_trailing_bytes() {
  const Bytef* const begin = stream_.next_in;
  const Bytef* const end = begin + stream_.avail_in;
  if (std::find_if(begin, end, [](Bytef b) { return b != 0; }) != end) ignored_trailing_bytes_ = true;
  stream_.next_in += stream_.avail_in;
  stream_.avail_in = 0;
}

void GzipInflater::finish() {
  if (index_ != nullptr) index_->finish(produced_);
  if (member_ended_ || past_last_member_) return;
  const bool lone_magic_byte = later_member_ && stream_.total_in < 2;
  if (!lone_magic_byte) throw InputError(message::gzip_ends_early(path_));
  ignored_trailing_bytes_ = true;
}

void GzipInflater::throw_corrupt() const {
  const char* reason = stream_.msg != nullptr ? stream_.msg : "invalid data";
  throw InputError(message::gzip_corrupt(path_, reason));
}

}  // namespace vesk2
