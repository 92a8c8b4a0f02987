#include "io/gzip_index.h"

#include <algorithm>
#include <new>

namespace vesk2 {
namespace {

constexpr std::size_t kWindow = std::size_t{1} << 15;

// Just after a header or a block other than the last: the next bits begin a block.
bool at_block_start(const z_stream& stream) { return (stream.data_type & 0xc0) == 0x80; }

}  // namespace

void GzipIndex::offer(const z_stream& stream, std::uint64_t in, std::uint64_t out) {
  if (!at_block_start(stream)) return;
  if (!points_.empty() && out - points_.back().out < span_) return;
  if (points_.size() == kMostPoints) thin_out();
  AccessPoint point{in, out, stream.data_type & 7, std::vector<unsigned char>(kWindow)};
  uInt kept = 0;
  if (inflateGetDictionary(const_cast<z_stream*>(&stream), point.window.data(), &kept) != Z_OK) throw std::bad_alloc();
  point.window.resize(kept);
  point.window.shrink_to_fit();
  points_.push_back(std::move(point));
}

void GzipIndex::thin_out() {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < points_.size(); i += 2) points_[kept++] = std::move(points_[i]);
  points_.resize(kept);
  span_ *= 2;
}

const AccessPoint* GzipIndex::point_before(std::uint64_t out) const {
  const auto after = std::upper_bound(points_.begin(), points_.end(), out,
                                      [](std::uint64_t at, const AccessPoint& p) { return at < p.out; });
  return after == points_.begin() ? nullptr : &*std::prev(after);
}

}  // namespace vesk2
