#include "gzip_inflater.h"

#include <algorithm>
#include <new>

#include "vesk2/input_error.h"
#include "vesk2/messages.h"

namespace vesk2 {

GzipInflater::GzipInflater(const std::string& path) : path_(path) {
  if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
}

GzipInflater::~GzipInflater() { inflateEnd(&stream_); }

void GzipInflater::inflate_block(const char* data, std::size_t n, ChunkedMemory& memory, const BlockSink& sink) {
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
  stream_.avail_in = static_cast<uInt>(n);
  while (stream_.avail_in > 0) {
    if (member_ended_) {
      if (inflateReset(&stream_) != Z_OK) throw_corrupt();
      member_ended_ = false;
    }
    auto [out, room] = memory.free_space();
    stream_.next_out = reinterpret_cast<Bytef*>(out);
    stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, 1u << 30));
    const int status = inflate(&stream_, Z_NO_FLUSH);
    const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<char*>(stream_.next_out) - out);
    memory.commit(produced);
    if (produced > 0) sink(out, produced);
    if (status == Z_STREAM_END) {
      member_ended_ = true;
    } else if (status == Z_MEM_ERROR) {
      throw std::bad_alloc();
    } else if (status != Z_OK && status != Z_BUF_ERROR) {
      throw_corrupt();
    }
  }
}

void GzipInflater::finish() const {
  if (!member_ended_) throw InputError(message::gzip_ends_early(path_));
}

void GzipInflater::throw_corrupt() const {
  const char* reason = stream_.msg != nullptr ? stream_.msg : "invalid data";
  throw InputError(message::gzip_corrupt(path_, reason));
}

}  // namespace vesk2
