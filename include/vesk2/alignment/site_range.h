#pragma once

#include <cstdint>
#include <string>

namespace vesk2 {

// Sites first, first + stride, ... up to last, numbered from 1 as NEXUS and
// partition files number them.
struct SiteRange {
  std::uint64_t first = 1;
  std::uint64_t last = 1;
  std::uint64_t stride = 1;
};

// As partition files write it: `first`, `first-last` or either with `\stride`.
inline std::string written(const SiteRange& range) {
  std::string text = std::to_string(range.first);
  if (range.last != range.first) text += "-" + std::to_string(range.last);
  return range.stride == 1 ? text : text + "\\" + std::to_string(range.stride);
}

// Calls `visit` with each number of the range in turn, without overflow
// however large its stride.
template <typename Visit>
void for_each_in(const SiteRange& range, Visit visit) {
  for (std::uint64_t n = range.first;; n += range.stride) {
    visit(n);
    if (range.last - n < range.stride) return;
  }
}

}  // namespace vesk2
