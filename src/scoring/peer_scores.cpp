#include "vesk2/scoring/peer_scores.h"

#include <algorithm>
#include <armadillo>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace vesk2 {
namespace {

constexpr arma::uword kSidePairs = kDnaStates * kDnaStates;

arma::uword state_at(std::size_t pattern, int taxon) {
  return pattern >> (2 * (kTaxa - 1 - static_cast<std::size_t>(taxon))) & (kDnaStates - 1);
}

arma::uword pair_index(std::size_t pattern, const std::vector<int>& taxa) {
  return state_at(pattern, taxa[0]) * kDnaStates + state_at(pattern, taxa[1]);
}

// Rows by the states of the split's row taxa, columns by its column taxa's.
arma::mat raw_flattening(const DnaCounts& counts, const Split& split) {
  arma::mat flattening(kSidePairs, kSidePairs, arma::fill::zeros);
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    flattening(pair_index(p, split.row_taxa), pair_index(p, split.col_taxa)) = counts[p];
  }
  return flattening;
}

float relative_tail(const arma::mat& flattening, int rank) {
  const double norm = arma::norm(flattening, "fro");
  if (norm == 0.0) return 0.0f;
  arma::vec values;
  if (!arma::svd(values, flattening)) throw std::runtime_error("svd(): failed to converge");
  double tail = 0.0;
  for (arma::uword i = static_cast<arma::uword>(rank); i < values.n_elem; ++i) tail += values[i] * values[i];
  return static_cast<float>(std::sqrt(tail) / norm);
}

PairCounts pair_table(const DnaCounts& counts, int x, int y) {
  PairCounts table{};
  for (std::size_t p = 0; p < kDnaPatterns; ++p) table[state_at(p, x) * kDnaStates + state_at(p, y)] += counts[p];
  return table;
}

}  // namespace

SplitValues svd_split_scores(const DnaCounts& counts, int rank) {
  SplitValues scores{};
  for (std::size_t s = 0; s < kSplits.size(); ++s) scores[s] = relative_tail(raw_flattening(counts, kSplits[s]), rank);
  return scores;
}

double paralinear_distance(const DnaCounts& counts, int x, int y) {
  return paralinear_distance(pair_table(counts, x, y));
}

double paralinear_distance(const PairCounts& counts) {
  constexpr double kInfinite = std::numeric_limits<double>::infinity();
  arma::mat::fixed<kDnaStates, kDnaStates> table;
  for (arma::uword x = 0; x < kDnaStates; ++x) {
    for (arma::uword y = 0; y < kDnaStates; ++y) table(x, y) = counts[x * kDnaStates + y];
  }
  const double total = arma::accu(table);
  if (total <= 0.0) return kInfinite;
  const arma::mat joint = table / total;
  const arma::vec x_frequencies = arma::sum(joint, 1);
  const arma::vec y_frequencies = arma::sum(joint, 0).t();
  const double det = arma::det(joint);
  if (!(det > 0.0) || x_frequencies.min() <= 0.0 || y_frequencies.min() <= 0.0) return kInfinite;
  const double distance =
      -0.25 * (std::log(det) - 0.5 * (arma::accu(arma::log(x_frequencies)) + arma::accu(arma::log(y_frequencies))));
  // Below zero only by rounding.
  return std::max(0.0, distance);
}

SplitValues paralinear_split_scores(const DnaCounts& counts) {
  SplitValues scores{};
  for (std::size_t s = 0; s < kSplits.size(); ++s) {
    const Split& split = kSplits[s];
    scores[s] = static_cast<float>(paralinear_distance(counts, split.row_taxa[0], split.row_taxa[1]) +
                                   paralinear_distance(counts, split.col_taxa[0], split.col_taxa[1]));
  }
  return scores;
}

}  // namespace vesk2
