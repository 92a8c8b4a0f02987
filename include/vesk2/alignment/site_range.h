#pragma once

#include <cstdint>

namespace vesk2 {

// Sites first, first + stride, ... up to last, numbered from 1 as NEXUS and
// partition files number them.
struct SiteRange {
  std::uint64_t first = 1;
  std::uint64_t last = 1;
  std::uint64_t stride = 1;
};

}  // namespace vesk2
