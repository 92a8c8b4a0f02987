#pragma once

// Flattening matrices and split scores written plainly from their
// definitions, with ordered maps and whole-matrix copies: the oracle the
// fast paths must match bit for bit, and their baseline in the benchmarks.
// Dense scoring only, so for matrices up to vesk2::kDenseScoringLimit.

#include <armadillo>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "vesk2/counting/pattern_counter.h"
#include "vesk2/scoring/flattening.h"
#include "vesk2/scoring/split_score.h"
#include "vesk2/scoring/three_splits.h"

namespace vesk2::reference {

// The bytes of the pattern at `taxa` read as a base-256 number, taxon 0 the
// most significant of the n = `taxa_in_split` places.
inline std::int64_t key(const std::string& pattern, const std::vector<int>& taxa, std::size_t taxa_in_split) {
  std::int64_t sum = 0;
  for (const int i : taxa) {
    const std::size_t place = taxa_in_split - 1 - static_cast<std::size_t>(i);
    sum += static_cast<std::int64_t>(static_cast<unsigned char>(pattern[static_cast<std::size_t>(i)])) << (8 * place);
  }
  return sum;
}

inline arma::mat flattening(const PatternCounts& counts, const Split& split) {
  const std::size_t n = split.row_taxa.size() + split.col_taxa.size();
  std::map<std::int64_t, arma::uword> rows;
  std::map<std::int64_t, arma::uword> cols;
  std::map<std::pair<arma::uword, arma::uword>, double> cells;
  for (const auto& [pattern, count] : counts) {
    const std::int64_t row_key = key(pattern, split.row_taxa, n);
    const std::int64_t col_key = key(pattern, split.col_taxa, n);
    if (rows.count(row_key) == 0) rows[row_key] = rows.size();
    if (cols.count(col_key) == 0) cols[col_key] = cols.size();
    cells[{rows[row_key], cols[col_key]}] += static_cast<double>(count);
  }
  arma::mat F(rows.size(), cols.size(), arma::fill::zeros);
  for (const auto& [cell, sum] : cells) F(cell.first, cell.second) = sum;
  return F;
}

inline arma::mat transpose(const arma::mat& m) {
  arma::mat t(m.n_cols, m.n_rows);
  for (arma::uword i = 0; i < m.n_rows; ++i)
    for (arma::uword j = 0; j < m.n_cols; ++j) t(j, i) = m(i, j);
  return t;
}

inline arma::mat column_form(const arma::mat& F) {
  const arma::rowvec sums = arma::sum(F, 0);
  std::vector<arma::uword> kept;
  for (arma::uword j = 0; j < F.n_cols; ++j) {
    if (sums[j] > kSparseMargin) kept.push_back(j);
  }
  arma::mat form(F.n_rows, kept.size());
  for (arma::uword k = 0; k < kept.size(); ++k) form.col(k) = F.col(kept[k]) * (1.0 / sums[kept[k]]);
  return form;
}

// A row sum is the column sum of the transpose, the same additions in the same order.
inline arma::mat row_form(const arma::mat& F) { return transpose(column_form(transpose(F))); }

inline float tail(const arma::mat& form, int partitions) {
  if (form.is_empty()) return 0.0f;
  arma::vec values;
  if (!arma::svd(values, form)) throw std::runtime_error("svd(): failed to converge");
  const double zero =
      static_cast<double>(std::max(form.n_rows, form.n_cols)) * std::numeric_limits<double>::epsilon() * values[0];
  float sum = 0.0f;
  for (arma::uword i = 4u * static_cast<std::uint32_t>(partitions); i < values.n_elem && values[i] > zero; ++i) {
    sum = static_cast<float>(static_cast<double>(sum) + values[i] * values[i]);
  }
  return sum;
}

inline float split_score(const arma::mat& F, int partitions) {
  return (std::sqrt(tail(column_form(F), partitions)) + std::sqrt(tail(row_form(F), partitions))) * 0.5f;
}

inline SplitValues score_splits(const PatternCounts& counts, int partitions) {
  SplitValues scores{};
  for (std::size_t s = 0; s < kSplits.size(); ++s) scores[s] = split_score(flattening(counts, kSplits[s]), partitions);
  return scores;
}

}  // namespace vesk2::reference
