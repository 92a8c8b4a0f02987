#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk2 {

// A place in a gzip file where inflating can start again: a deflate block
// boundary `in` bytes into the file (less `bits` bits of the byte before),
// `out` bytes into the inflated stream, with the window of inflated bytes
// before it that the bytes after it may copy from.
struct AccessPoint {
  std::uint64_t in;
  std::uint64_t out;
  int bits;
  std::vector<unsigned char> window;
};

// Access points about every span bytes of inflated output. Their windows take
// 32 KiB each, so their number is bounded: at the bound every other point is
// dropped and the span doubles, whatever the size of the file. The span thus
// stays near a 512th of the file, which is what a reader may have to inflate
// in vain before it reaches where it reads.
class GzipIndex {
 public:
  static constexpr std::uint64_t kFirstSpan = std::uint64_t{64} << 10;
  static constexpr std::size_t kMostPoints = 512;

  // Called after each call of inflate, with the offsets of the stream's place
  // in the file and in its output. Keeps the place as an access point if it
  // is a block boundary a span or more after the last point kept.
  void offer(const z_stream& stream, std::uint64_t in, std::uint64_t out);
  void finish(std::uint64_t inflated) { inflated_ = inflated; }

  std::uint64_t inflated_size() const { return inflated_; }
  // The last point at or before inflated offset `out`; nullptr if none.
  const AccessPoint* point_before(std::uint64_t out) const;

 private:
  void thin_out();

  std::vector<AccessPoint> points_;
  std::uint64_t span_ = kFirstSpan;
  std::uint64_t inflated_ = 0;
};

}  // namespace vesk2
