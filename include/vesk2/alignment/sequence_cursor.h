#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "vesk2/alignment/fasta_index.h"
#include "vesk2/common/simd_kernel.h"
#include "vesk2/io/byte_source.h"

namespace vesk2 {

// Yields one record's sequence characters, line ends left out, reading the
// file in large blocks from the record's own place in it.
class SequenceCursor {
 public:
  static constexpr std::size_t kDefaultBlock = std::size_t{1} << 18;
  // Starts at sequence character `first` (from the checkpoint before it).
  SequenceCursor(const ByteSource& source, const RecordExtent& extent, std::uint64_t first = 0,
                 std::size_t block = kDefaultBlock, SimdKernel kernel = fastest_simd_kernel());
  // The next characters: the rest of the current block, its line ends taken
  // out. Empty only when the record is done. Valid until the next call.
  std::string_view peek();
  // Moves past n characters; n must not exceed peek().size().
  void advance(std::size_t n) { pos_ += n; }

 private:
  bool refill();

  std::unique_ptr<ByteReader> reader_;
  SimdKernel kernel_;
  std::uint64_t file_pos_;  // next byte of the file not yet in raw_
  std::uint64_t file_end_;
  std::vector<char> raw_;  // one block and one byte of lookahead
  std::size_t pos_ = 0;    // next unread character in raw_
  std::size_t len_ = 0;    // characters of the current block in raw_
};

// Takes the line ends out of bytes[0, n) in place and returns how many bytes
// are left: every LF goes, and a CR directly before an LF, where `next` is
// the byte after the last. A lone CR stays, for the character check to meet.
std::size_t remove_line_ends(char* bytes, std::size_t n, char next, SimdKernel kernel = fastest_simd_kernel());

}  // namespace vesk2
