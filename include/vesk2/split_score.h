#pragma once

#include <armadillo>
#include <utility>

namespace vesk2 {

// Sums at or below this mark a row or column as too sparse to normalise.
constexpr double kSparseMargin = 2.0;

// (column-normalised, row-normalised) forms of a flattening matrix: each
// column (row) divided by its sum, with the sparse columns (rows) left out
// and everything else in its order.
std::pair<arma::mat, arma::mat> NormaliseMargins(const arma::mat& F);

// Split score: the mean, over the two normalised forms of F, of the Frobenius
// distance to the nearest matrix of rank 4 x partitions. Throws
// std::runtime_error("svd(): failed to converge") if LAPACK gives up.
float Vesk2(const arma::mat& F, int partitions);

}  // namespace vesk2
