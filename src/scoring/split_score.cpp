#include "vesk2/scoring/split_score.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include "vesk2/common/random.h"

namespace vesk2 {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();

// Directions the iteration keeps beyond the ones it is after, so that values
// just past the cut do not slow down the ones before it.
constexpr arma::uword kExtraDirections = 8;
// Blocks of directions held before the basis is cut back to its best ones.
constexpr arma::uword kBlocksBeforeRestart = 6;
constexpr int kMaxSteps = 3000;
// A step that captures less than this share of what is left ends the iteration:
// far below float rounding even where each step gains only 1% of the rest.
constexpr double kStallShare = 1e-13;
// Gains below this many roundings of the whole energy are noise in the Ritz values.
constexpr double kNoiseRoundings = 64.0;
// A new direction that keeps less than this share of its length after the
// projections is rounding noise, not a direction.
constexpr double kDependentShare = 1e-10;
// Columns of the sparse form expanded at a time for the residual.
constexpr arma::uword kResidualColumns = 256;

// Singular values at most this are zero to working precision, the tolerance
// rank decisions use.
double zero_tolerance(arma::uword rows, arma::uword cols, double largest) {
  return static_cast<double>(std::max(rows, cols)) * kEpsilon * largest;
}

arma::vec singular_values(const arma::mat& m) {
  arma::vec values;
  if (m.is_empty()) return values;  // values-only svd is divide-and-conquer (dgesdd)
  if (!arma::svd(values, m)) throw std::runtime_error("svd(): failed to converge");
  return values;
}

// Squares accumulate in double, the running sum is kept in float; values
// within rounding of zero end the sum.
float tail_sum_of_squares(const arma::vec& values, std::uint32_t start, double zero) {
  float sum = 0.0f;
  for (arma::uword i = start; i < values.n_elem && values[i] > zero; ++i) {
    sum = static_cast<float>(static_cast<double>(sum) + values[i] * values[i]);
  }
  return sum;
}

float dense_tail(const arma::mat& form, std::uint32_t start) {
  const arma::vec values = singular_values(form);
  if (values.is_empty()) return 0.0f;
  return tail_sum_of_squares(values, start, zero_tolerance(form.n_rows, form.n_cols, values[0]));
}

arma::uword dense_margins(const arma::rowvec& sums) {
  return static_cast<arma::uword>(
      std::count_if(sums.begin(), sums.end(), [](double sum) { return sum > kSparseMargin; }));
}

// Each column divided by its sum, the sparse columns left out. Written out by
// hand: selecting no columns at all through an empty index vector is not safe
// in every Armadillo version.
arma::mat normalise_columns(const arma::mat& F) {
  const arma::rowvec sums = arma::sum(F, 0);
  arma::mat normalised(F.n_rows, dense_margins(sums));
  arma::uword kept = 0;
  for (arma::uword j = 0; j < F.n_cols; ++j) {
    if (sums[j] > kSparseMargin) normalised.col(kept++) = F.col(j) * (1.0 / sums[j]);
  }
  return normalised;
}

// Armadillo's transpose reads the first element even of an empty matrix.
arma::mat transposed(const arma::mat& m) { return m.is_empty() ? arma::mat(m.n_cols, m.n_rows) : arma::mat(m.t()); }

// The same for rows. Row sums are taken as the column sums of the transpose,
// so that F and its transpose sum their margins alike.
arma::mat normalise_rows(const arma::mat& F) {
  const arma::rowvec sums = arma::sum(transposed(F), 0);
  arma::mat normalised(dense_margins(sums), F.n_cols);
  arma::uword kept = 0;
  for (arma::uword i = 0; i < F.n_rows; ++i) {
    if (sums[i] > kSparseMargin) normalised.row(kept++) = F.row(i) * (1.0 / sums[i]);
  }
  return normalised;
}

arma::sp_mat normalise_columns(const arma::sp_mat& F) {
  const arma::rowvec sums(arma::sum(F, 0));
  arma::uvec position(F.n_cols);
  arma::uword kept = 0;
  for (arma::uword j = 0; j < F.n_cols; ++j) position[j] = sums[j] > kSparseMargin ? kept++ : 0;
  arma::umat locations(2, F.n_nonzero);
  arma::vec values(F.n_nonzero);
  arma::uword n = 0;
  for (auto it = F.begin(); it != F.end(); ++it) {
    const arma::uword j = it.col();
    if (sums[j] <= kSparseMargin) continue;
    locations(0, n) = it.row();
    locations(1, n) = position[j];
    values[n++] = (*it) * (1.0 / sums[j]);
  }
  locations.resize(2, n);
  values.resize(n);
  return arma::sp_mat(locations, values, F.n_rows, kept);
}

// Wraps like the 32-bit product it is: a negative count starts past the end.
std::uint32_t tail_start(int partitions) { return 4u * static_cast<std::uint32_t>(partitions); }

// Fixed pseudo-random entries: the same start on every run and thread, yet
// with no leaning towards or away from any singular vector.
arma::mat start_block(arma::uword rows, arma::uword cols) {
  arma::mat block(rows, cols);
  std::uint64_t state = 0;
  for (double& x : block) x = unit_interval(splitmix64(state)) - 0.5;
  return block;
}

// The columns of `block` made orthonormal to `basis` and to one another, by
// Gram-Schmidt run twice; a column with no new direction is dropped.
arma::mat new_directions(const arma::mat& basis, const arma::mat& block) {
  arma::mat directions(block.n_rows, block.n_cols);
  arma::uword kept = 0;
  for (arma::uword j = 0; j < block.n_cols; ++j) {
    arma::vec v = block.col(j);
    const double length = arma::norm(v);
    for (int pass = 0; pass < 2; ++pass) {
      if (basis.n_cols > 0) v -= basis * (basis.t() * v);
      if (kept > 0) v -= directions.head_cols(kept) * (directions.head_cols(kept).t() * v);
    }
    const double left = arma::norm(v);
    if (left <= kDependentShare * length || left == 0.0) continue;
    directions.col(kept++) = v / left;
  }
  return directions.head_cols(kept);
}

struct RitzPairs {
  arma::vec values;   // squared singular values, ascending
  arma::mat vectors;  // in the basis's coordinates
};

RitzPairs ritz_pairs(const arma::sp_mat& At, const arma::mat& basis) {
  const arma::mat projected = At * basis;
  RitzPairs pairs;
  arma::eig_sym(pairs.values, pairs.vectors, projected.t() * projected);
  return pairs;
}

arma::mat best_directions(const arma::mat& basis, const RitzPairs& pairs, arma::uword count) {
  count = std::min(count, basis.n_cols);
  return basis * pairs.vectors.tail_cols(count);
}

// Squared Frobenius norm of A - U U^T A, summed entry by entry so that a
// small tail is not the difference of two large sums.
double residual_energy(const arma::sp_mat& A, const arma::mat& U) {
  double energy = 0.0;
  for (arma::uword first = 0; first < A.n_cols; first += kResidualColumns) {
    const arma::uword last = std::min(first + kResidualColumns, A.n_cols) - 1;
    arma::mat residual(A.cols(first, last));
    if (U.n_cols > 0) residual -= U * (U.t() * residual);
    energy += arma::accu(arma::square(residual));
  }
  return energy;
}

struct KrylovTail {
  bool converged = false;
  double tail = 0.0;
  double largest_value = 0.0;
};

// Restarted block Krylov iteration on A A^T for its top `k` eigenvectors.
// Each step captures at least as much of A as the last, so the captured
// energy rises to the sum of the top k squared singular values; the tail is
// then measured as the residual of A outside those directions.
KrylovTail krylov_tail(const arma::sp_mat& A, arma::uword k) {
  const arma::sp_mat At = A.t();
  const double total = arma::accu(arma::square(arma::nonzeros(A)));
  const arma::uword block_size = k + kExtraDirections;
  arma::mat basis = new_directions(arma::mat(), A * start_block(A.n_cols, block_size));
  arma::mat last = basis;
  RitzPairs pairs = ritz_pairs(At, basis);
  double captured = arma::accu(pairs.values.tail(std::min(k, pairs.values.n_elem)));
  KrylovTail result;
  for (int step = 0; step < kMaxSteps && !result.converged; ++step) {
    const arma::mat fresh = new_directions(basis, A * (At * last));
    if (fresh.n_cols == 0) {
      result.converged = true;  // the basis holds an invariant subspace
      break;
    }
    basis = arma::join_rows(basis, fresh);
    last = fresh;
    pairs = ritz_pairs(At, basis);
    const double now = arma::accu(pairs.values.tail(std::min(k, pairs.values.n_elem)));
    result.converged = now - captured <= kStallShare * std::max(total - now, 0.0) + kNoiseRoundings * kEpsilon * total;
    captured = now;
    if (basis.n_cols >= kBlocksBeforeRestart * block_size) {
      basis = best_directions(basis, pairs, block_size);
      last = basis;
      pairs = ritz_pairs(At, basis);
    }
  }
  if (!result.converged) return result;
  result.largest_value = pairs.values.is_empty() ? 0.0 : std::sqrt(std::max(pairs.values.max(), 0.0));
  result.tail = residual_energy(A, best_directions(basis, pairs, k));
  return result;
}

float sparse_tail(const arma::sp_mat& form, std::uint32_t start) {
  const arma::uword shorter = std::min(form.n_rows, form.n_cols);
  if (start >= shorter) return 0.0f;
  // Too narrow for a basis of several blocks.
  if ((start + kExtraDirections) * kBlocksBeforeRestart > shorter) {
    return dense_tail(arma::mat(form), start);
  }
  // The basis lives on the shorter side.
  const arma::sp_mat A = form.n_rows <= form.n_cols ? form : arma::sp_mat(form.t());
  const KrylovTail krylov = krylov_tail(A, start);
  if (!krylov.converged) return dense_tail(arma::mat(form), start);
  const double zero = zero_tolerance(form.n_rows, form.n_cols, krylov.largest_value);
  return krylov.tail <= zero * zero ? 0.0f : static_cast<float>(krylov.tail);
}

float mean_of_roots(float col_tail, float row_tail) { return (std::sqrt(col_tail) + std::sqrt(row_tail)) * 0.5f; }

float dense_score(const arma::mat& F, int partitions, const std::function<void()>& form_scored) {
  const auto [col_normalised, row_normalised] = NormaliseMargins(F);
  const float col_tail = dense_tail(col_normalised, tail_start(partitions));
  form_scored();
  const float row_tail = dense_tail(row_normalised, tail_start(partitions));
  form_scored();
  return mean_of_roots(col_tail, row_tail);
}

// The row form is scored as its transpose, which has the same singular values.
float sparse_score(const arma::mat& F, int partitions, const std::function<void()>& form_scored) {
  const arma::sp_mat sparse(F);
  const float col_tail = sparse_tail(normalise_columns(sparse), tail_start(partitions));
  form_scored();
  const float row_tail = sparse_tail(normalise_columns(arma::sp_mat(sparse.t())), tail_start(partitions));
  form_scored();
  return mean_of_roots(col_tail, row_tail);
}

void nothing() {}

}  // namespace

std::pair<arma::mat, arma::mat> NormaliseMargins(const arma::mat& F) {
  return {normalise_columns(F), normalise_rows(F)};
}

bool is_large_flattening(const arma::mat& F) { return std::min(F.n_rows, F.n_cols) > kDenseScoringLimit; }

float Vesk2(const arma::mat& F, int partitions, const std::function<void()>& form_scored) {
  return is_large_flattening(F) ? sparse_score(F, partitions, form_scored) : dense_score(F, partitions, form_scored);
}

float Vesk2(const arma::mat& F, int partitions) { return Vesk2(F, partitions, nothing); }

float dense_split_score(const arma::mat& F, int partitions) { return dense_score(F, partitions, nothing); }

float dense_form_tail(const arma::mat& form, int partitions) { return dense_tail(form, tail_start(partitions)); }

float score_of_tails(float col_tail, float row_tail) { return mean_of_roots(col_tail, row_tail); }

float sparse_split_score(const arma::mat& F, int partitions) { return sparse_score(F, partitions, nothing); }

}  // namespace vesk2
