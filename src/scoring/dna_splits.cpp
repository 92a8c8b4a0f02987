#include "vesk2/scoring/dna_splits.h"

#include <cstddef>

#include "vesk2/scoring/split_score.h"

namespace vesk2 {
namespace {

constexpr std::size_t kSidePairs = kDnaStates * kDnaStates;

std::size_t state_of(std::size_t pattern, int taxon) {
  return (pattern >> (2 * (kTaxa - 1 - static_cast<std::size_t>(taxon)))) & (kDnaStates - 1);
}

std::size_t pair_of(std::size_t pattern, const std::vector<int>& taxa) {
  return state_of(pattern, taxa[0]) * kDnaStates + state_of(pattern, taxa[1]);
}

// Numbers a side's state pairs 0, 1, 2, ... in order of first appearance.
class PairPositions {
 public:
  std::size_t position_of(std::size_t pair) {
    if (position_plus_one_[pair] == 0) position_plus_one_[pair] = ++size_;
    return position_plus_one_[pair] - 1;
  }
  std::size_t size() const { return size_; }

 private:
  std::array<std::size_t, kSidePairs> position_plus_one_{};
  std::size_t size_ = 0;
};

// What Flattening builds from the letters' patterns: the patterns visited in
// ascending order, which is the order of their indices.
arma::mat exact_flattening(const DnaCounts& counts, const Split& split) {
  PairPositions rows;
  PairPositions cols;
  std::array<std::size_t, kDnaPatterns> row_of{};
  std::array<std::size_t, kDnaPatterns> col_of{};
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    if (counts[p] == 0.0) continue;
    row_of[p] = rows.position_of(pair_of(p, split.row_taxa));
    col_of[p] = cols.position_of(pair_of(p, split.col_taxa));
  }
  arma::mat matrix(rows.size(), cols.size(), arma::fill::zeros);
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    if (counts[p] != 0.0) matrix.at(row_of[p], col_of[p]) += counts[p];
  }
  return matrix;
}

}  // namespace

SplitValues score_dna_splits_exactly(const DnaCounts& counts, int partitions) {
  SplitValues scores{};
  for (std::size_t s = 0; s < kSplits.size(); ++s) {
    scores[s] = dense_split_score(exact_flattening(counts, kSplits[s]), partitions);
  }
  return scores;
}

}  // namespace vesk2
namespace vesk2 {
SplitValues score_dna_splits(const DnaCounts& counts, int partitions) {
  return score_dna_splits_exactly(counts, partitions);
}
}  // namespace vesk2
