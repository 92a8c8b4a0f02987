#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>

#include "chunked_memory.h"
#include "vesk2/byte_source.h"

namespace vesk2 {

class GzipInflater {
 public:
  explicit GzipInflater(const std::string& path);
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;
  ~GzipInflater();

  // Inflates one block of compressed input into memory, handing out what it
  // produces. Concatenated gzip members are read as one stream, as gzip does.
  void inflate_block(const char* data, std::size_t n, ChunkedMemory& memory, const BlockSink& sink);
  // Throws InputError if the last member is incomplete.
  void finish() const;

 private:
  [[noreturn]] void throw_corrupt() const;

  std::string path_;
  z_stream stream_{};
  bool member_ended_ = false;
};

}  // namespace vesk2
