#pragma once

#include <armadillo>
#include <array>
#include <cstdint>
#include <vector>

#include "vesk2/counting/pattern_counter.h"

namespace vesk2 {

// One unrooted topology: the taxa (0-based, file order) on either side.
struct Split {
  std::vector<int> row_taxa;
  std::vector<int> col_taxa;
};

// Place value of taxon i in a split of n taxa is kBytePlaceValues[n - 1 - i]:
// the pattern read as a base-256 number of unsigned bytes, so that distinct
// byte combinations always get distinct keys.
constexpr std::array<std::int64_t, kTaxa> kBytePlaceValues = {1, 256, 65536, 16777216};

struct PatternKeys {
  std::int64_t row_key;
  std::int64_t col_key;
};

// Keys of a pattern's bytes at the row taxa and at the column taxa. Every
// index must be below the pattern's length and below kTaxa.
PatternKeys Decomp(const std::string& pattern, const std::vector<int>& row_taxa, const std::vector<int>& col_taxa);

// Flattening matrix of the split: one row per distinct row key and one column
// per distinct column key, each numbered in order of first appearance while
// the patterns are visited in ascending order; each cell sums the counts of
// the patterns with that pair of keys, in that order. Safe to call on several
// threads at once.
arma::mat Flattening(const PatternCounts& counts, const std::vector<int>& row_taxa, const std::vector<int>& col_taxa);

}  // namespace vesk2
