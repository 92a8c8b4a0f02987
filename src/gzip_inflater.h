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
  // produces. Concatenated gzip members are read as one stream, as gzip does,
  // and what follows the last of them is passed over.
  void inflate_block(const char* data, std::size_t n, ChunkedMemory& memory, const BlockSink& sink);
  // Throws InputError if the last member is incomplete.
  void finish();
  // Bytes other than zeros came after the last member (gzip warns of them).
  bool ignored_trailing_bytes() const { return ignored_trailing_bytes_; }

 private:
  void start_next_member();
  bool in_next_members_magic() const;
  void pass_over_trailing_bytes();
  [[noreturn]] void throw_corrupt() const;

  std::string path_;
  z_stream stream_{};
  bool member_ended_ = false;
  bool later_member_ = false;  // the member being read is not the first
  bool past_last_member_ = false;
  bool ignored_trailing_bytes_ = false;
};

}  // namespace vesk2
