#pragma once

#include <algorithm>
#include <vector>

// The middle of a benchmark's rounds, which one slow round does not move.
inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}
