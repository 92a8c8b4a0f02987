#pragma once

#include <armadillo>
#include <functional>
#include <utility>

namespace vesk2 {

// Sums at or below this mark a row or column as too sparse to normalise.
constexpr double kSparseMargin = 2.0;

// Flattenings whose smaller side exceeds this are scored through their top
// singular subspace alone; all smaller ones, DNA's included, through every
// singular value.
constexpr arma::uword kDenseScoringLimit = 1000;

// (column-normalised, row-normalised) forms of a flattening matrix: each
// column (row) divided by its sum, with the sparse columns (rows) left out
// and everything else in its order.
std::pair<arma::mat, arma::mat> NormaliseMargins(const arma::mat& F);

// Split score: the mean, over the two normalised forms of F, of the Frobenius
// distance to the nearest matrix of rank 4 x partitions. Singular values
// within rounding of zero (at most the larger dimension x machine epsilon x
// the largest value) count as zero. Throws
// std::runtime_error("svd(): failed to converge") if LAPACK gives up.
float Vesk2(const arma::mat& F, int partitions);

// The same, calling `form_scored` after each of the two forms.
float Vesk2(const arma::mat& F, int partitions, const std::function<void()>& form_scored);

// Whether F is scored through its top singular subspace (and takes long
// enough for progress to be worth showing).
bool is_large_flattening(const arma::mat& F);

// The score from every singular value of both forms (LAPACK dgesdd), whatever
// the size: what Vesk2 computes for flattenings up to kDenseScoringLimit.
float dense_split_score(const arma::mat& F, int partitions);

// The sum of the squared singular values (dgesdd) of a normalised form past
// the first 4 x partitions, as dense_split_score takes it from each form.
float dense_form_tail(const arma::mat& form, int partitions);

// A split's score from the tails of its column and row forms.
float score_of_tails(float col_tail, float row_tail);

// The score from the top 4 x partitions singular subspace of each form, found
// by a restarted block Krylov iteration on the sparse form, and the residual
// outside it summed directly: what Vesk2 computes for larger flattenings.
float sparse_split_score(const arma::mat& F, int partitions);

}  // namespace vesk2
