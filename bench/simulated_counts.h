#pragma once

#include <cstdint>
#include <string>

#include "vesk2/common/random.h"
#include "vesk2/counting/pattern_counter.h"

// Pattern counts of `columns` columns on the tree ((1,2),(3,4)): a random root
// character, kept by each parent and then by each taxon with probability
// `keep` and otherwise replaced by a random character of `alphabet`.
inline vesk2::PatternCounts simulated_counts(const std::string& alphabet, std::uint64_t columns, double keep,
                                             std::uint64_t seed) {
  std::uint64_t state = seed;
  const auto uniform = [&] { return vesk2::unit_interval(vesk2::splitmix64(state)); };
  const auto character = [&] { return alphabet[vesk2::splitmix64(state) % alphabet.size()]; };
  vesk2::PatternCounts counts;
  for (std::uint64_t c = 0; c < columns; ++c) {
    const char root = character();
    const char left = uniform() < keep ? root : character();
    const char right = uniform() < keep ? root : character();
    std::string pattern = {left, left, right, right};
    for (char& x : pattern) x = uniform() < keep ? x : character();
    ++counts[pattern];
  }
  return counts;
}
