#pragma once

#include <cstddef>
#include <vector>

#include "vesk2/counting/pattern_counter.h"

namespace vesk2 {

// Every quartet i < j < k < l of n records, in lexicographic order, written
// out plainly as the oracle for ranked and sampled sets.
inline std::vector<Quartet> every_quartet(std::size_t n) {
  std::vector<Quartet> all;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k)
        for (std::size_t l = k + 1; l < n; ++l) all.push_back({i, j, k, l});
  return all;
}

}  // namespace vesk2
