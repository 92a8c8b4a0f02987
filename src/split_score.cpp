#include "split_score.h"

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

}  // namespace

std::pair<arma::mat, arma::mat> NormaliseMargins(const arma::mat& F) {
  const arma::rowvec col_sums = arma::sum(F, 0);
  const arma::vec row_sums = arma::sum(F, 1);
  const arma::uvec dense_cols = arma::find(col_sums > kSparseMargin);
  const arma::uvec dense_rows = arma::find(row_sums > kSparseMargin);
  arma::mat col_normalised = F.cols(dense_cols) * arma::diagmat(1.0 / col_sums(dense_cols));
  arma::mat row_normalised = arma::diagmat(1.0 / row_sums(dense_rows)) * F.rows(dense_rows);
  return {std::move(col_normalised), std::move(row_normalised)};
}

float Vesk2(const arma::mat& F, int partitions) {
  const auto [col_normalised, row_normalised] = NormaliseMargins(F);
  const arma::vec col_values = singular_values(col_normalised);
  const arma::vec row_values = singular_values(row_normalised);
  // Wraps like the 32-bit product it is: a negative count starts past the end.
  const std::uint32_t start = 4u * static_cast<std::uint32_t>(partitions);
  return (std::sqrt(tail_sum_of_squares(col_values, start)) + std::sqrt(tail_sum_of_squares(row_values, start))) *
         0.5f;
}

}  // namespace vesk2
