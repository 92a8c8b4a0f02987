#include "vesk2/split_score.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace vesk2 {
namespace {

arma::vec singular_values(const arma::mat& m) {
  arma::vec values;
  if (m.is_empty()) return values;  // values-only svd is divide-and-conquer (dgesdd)
  if (!arma::svd(values, m)) throw std::runtime_error("svd(): failed to converge");
  return values;
}

// Squares accumulate in double, the running sum is kept in float.
float tail_sum_of_squares(const arma::vec& values, std::uint32_t start) {
  float sum = 0.0f;
  for (arma::uword i = start; i < values.n_elem; ++i) {
    sum = static_cast<float>(static_cast<double>(sum) + values[i] * values[i]);
  }
  return sum;
}

// Each column divided by its sum, the sparse columns left out. Written out by
// hand: selecting no columns at all through an empty index vector is not safe
// in every Armadillo version.
arma::mat normalise_columns(const arma::mat& F) {
  const arma::rowvec sums = arma::sum(F, 0);
  arma::mat normalised(F.n_rows, static_cast<arma::uword>(arma::accu(sums > kSparseMargin)));
  arma::uword kept = 0;
  for (arma::uword j = 0; j < F.n_cols; ++j) {
    if (sums[j] > kSparseMargin) normalised.col(kept++) = F.col(j) * (1.0 / sums[j]);
  }
  return normalised;
}

// Armadillo's transpose reads the first element even of an empty matrix.
arma::mat transposed(const arma::mat& m) { return m.is_empty() ? arma::mat(m.n_cols, m.n_rows) : arma::mat(m.t()); }

}  // namespace

std::pair<arma::mat, arma::mat> NormaliseMargins(const arma::mat& F) {
  // Rows are the columns of the transpose; transposing moves values exactly.
  return {normalise_columns(F), transposed(normalise_columns(transposed(F)))};
}

float Vesk2(const arma::mat& F, int partitions) {
  const auto [col_normalised, row_normalised] = NormaliseMargins(F);
  const arma::vec col_values = singular_values(col_normalised);
  const arma::vec row_values = singular_values(row_normalised);
  // Wraps like the 32-bit product it is: a negative count starts past the end.
  const std::uint32_t start = 4u * static_cast<std::uint32_t>(partitions);
  return (std::sqrt(tail_sum_of_squares(col_values, start)) + std::sqrt(tail_sum_of_squares(row_values, start))) * 0.5f;
}

}  // namespace vesk2
