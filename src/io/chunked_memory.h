#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <utility>
#include <vector>

#include "vesk2/io/byte_source.h"

namespace vesk2 {

// Holds a whole stream read from a pipe, decompressed. Grows in fixed chunks
// so that it never needs a reallocation, and so never twice its size. Once the first chunk is
// half full, the next chunk is made ready on another thread, if one may be
// used, which keeps the cost of fresh pages off the thread that fills them.
class ChunkedMemory final : public ByteSource {
 public:
  static constexpr std::size_t kChunk = std::size_t{4} << 20;

  explicit ChunkedMemory(bool prepare_ahead) : prepare_ahead_(prepare_ahead) {}
  ChunkedMemory(const ChunkedMemory&) = delete;
  ChunkedMemory& operator=(const ChunkedMemory&) = delete;
  ~ChunkedMemory() override;

  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) const override;

  // Free space at the end, at least one byte: a new chunk when the last is full.
  std::pair<char*, std::size_t> free_space();
  void commit(std::size_t n);

 private:
  void prepare_next_chunk();

  bool prepare_ahead_;
  std::vector<char*> chunks_;
  std::uint64_t size_ = 0;
  std::future<char*> next_chunk_;
};

}  // namespace vesk2
