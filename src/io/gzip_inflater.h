#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "io/gzip_index.h"

namespace vesk2 {

// Where inflated bytes go, and from there on to whoever reads them.
class InflateOutput {
 public:
  virtual ~InflateOutput() = default;
  // Free space at the end, at least one byte.
  virtual std::pair<char*, std::size_t> free_space() = 0;
  // The first n bytes of the last free space now hold inflated bytes.
  virtual void commit(std::size_t n) = 0;
};

class GzipInflater {
 public:
  // With an index, the places to inflate again from are kept in it.
  explicit GzipInflater(const std::string& path, GzipIndex* index = nullptr);
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;
  ~GzipInflater();

  // Inflates the next block of the compressed file into output. Concatenated
  // gzip members are read as one stream, as gzip does, and what follows the
  // last of them is passed over.
  void inflate_block(const char* data, std::size_t n, InflateOutput& output);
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
  GzipIndex* index_;
  z_stream stream_{};
  std::uint64_t consumed_ = 0;  // compressed bytes before the current block
  std::uint64_t produced_ = 0;
  bool member_ended_ = false;
  bool later_member_ = false;  // the member being read is not the first
  bool past_last_member_ = false;
  bool ignored_trailing_bytes_ = false;
};

}  // namespace vesk2
