#pragma once

// Files that a test makes at run time, in the temporary folder.
#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/common/input_error.h"

namespace vesk2 {

// Files made at test time, removed at the end of each test.
class ScratchFiles : public testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& path : paths_) std::remove(path.c_str());
  }
  std::string path(const std::string& name) {
    paths_.push_back(testing::TempDir() + "vesk2_reader_" + std::to_string(::getpid()) + "_" + name);
    return paths_.back();
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string file = path(name);
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }

 private:
  std::vector<std::string> paths_;
};

// The least memory level makes deflate blocks of a few hundred bytes.
inline std::string gzip_bytes(const std::string& text, int memory_level = 8) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, 1, Z_DEFLATED, 16 + MAX_WBITS, memory_level, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&stream, text.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

// The message a read of `path` fails with, or "accepted".
inline std::string read_failure(const std::string& path, unsigned threads) {
  try {
    read_alignment(path, {nullptr, nullptr, threads});
  } catch (const InputError& error) {
    return error.message();
  }
  return "accepted";
}

}  // namespace vesk2
