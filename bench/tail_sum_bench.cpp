// The tail sum of a 16 x 16 matrix (the squared singular values past the
// largest r) by LAPACK's divide and conquer, against Eigen's fixed-size
// self-adjoint eigensolver on the Gram matrix and its Jacobi SVD, timed side
// by side in one run on the same matrices, and the scoring stage's own
// kernel (Householder tridiagonalisation and implicit QL of the Gram
// matrices, kFormLanes at a time). Prints each method's time per matrix as a
// ratio to dgesdd, and its largest difference from dgesdd's tail
// relative to the matrix's largest squared singular value.
//
//   tail_sum_bench [MATRICES] [RANK]
#include <Eigen/Dense>
#include <algorithm>
#include <armadillo>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "scoring/tail_sum.h"
#include "vesk2/common/random.h"

namespace {

constexpr int kSide = 16;
using Fixed = Eigen::Matrix<double, kSide, kSide>;

// Random margins-normalised-like matrices: positive cells, a few of them
// dominant, as the flattenings of related sequences are.
std::vector<Fixed> random_matrices(std::size_t count) {
  std::uint64_t state = 7;
  std::vector<Fixed> matrices(count);
  for (Fixed& m : matrices) {
    for (int i = 0; i < kSide; ++i) {
      for (int j = 0; j < kSide; ++j) {
        const double u = vesk2::unit_interval(vesk2::splitmix64(state));
        m(i, j) = (i % 4 == j % 4 ? 1.0 : 0.05) * u;
      }
    }
  }
  return matrices;
}

struct Tail {
  double tail;
  double largest;
};

Tail by_dgesdd(const Fixed& m, int rank) {
  const arma::mat a(const_cast<double*>(m.data()), kSide, kSide, false, true);
  arma::vec s;
  arma::svd(s, a);  // values only: divide and conquer, dgesdd
  double tail = 0;
  for (arma::uword k = static_cast<arma::uword>(rank); k < s.n_elem; ++k) tail += s[k] * s[k];
  return {tail, s[0] * s[0]};
}

Tail by_gram_eigenvalues(const Fixed& m, int rank) {
  const Fixed gram = m.transpose() * m;
  const Eigen::SelfAdjointEigenSolver<Fixed> solver(gram, Eigen::EigenvaluesOnly);
  const auto& values = solver.eigenvalues();  // ascending
  double tail = 0;
  for (int k = 0; k < kSide - rank; ++k) tail += std::max(0.0, values[k]);
  return {tail, values[kSide - 1]};
}

Tail by_jacobi_svd(const Fixed& m, int rank) {
  const Eigen::JacobiSVD<Fixed> svd(m);
  const auto& s = svd.singularValues();  // descending
  double tail = 0;
  for (int k = rank; k < kSide; ++k) tail += s[k] * s[k];
  return {tail, s[0] * s[0]};
}

// The Gram matrices of kFormLanes matrices at a time, a lane each.
std::vector<Tail> by_own_gram_kernel(const std::vector<Fixed>& matrices, int rank, vesk2::SimdKernel kernel) {
  std::vector<Tail> tails(matrices.size());
  for (std::size_t first = 0; first < matrices.size(); first += vesk2::kFormLanes) {
    const std::size_t lanes = std::min(vesk2::kFormLanes, matrices.size() - first);
    vesk2::LaneMatrices cells{};
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      const Fixed gram = matrices[first + lane].transpose() * matrices[first + lane];
      for (int i = 0; i < kSide; ++i) {
        for (int j = 0; j < kSide; ++j) cells.cell[i][j][lane] = gram(i, j);
      }
    }
    vesk2::Lanes values[kSide];  // descending
    bool converged[vesk2::kFormLanes];
    vesk2::lane_eigenvalues(cells, kSide, values, converged, kernel);
    for (std::size_t lane = 0; lane < lanes; ++lane) {
      double tail = 0;
      for (int k = rank; k < kSide; ++k) tail += std::max(0.0, values[k][lane]);
      tails[first + lane] = {tail, values[0][lane]};
    }
  }
  return tails;
}

double seconds_for(const std::vector<Fixed>& matrices, int rank, const std::function<Tail(const Fixed&, int)>& method,
                   double& sink) {
  const auto start = std::chrono::steady_clock::now();
  for (const Fixed& m : matrices) sink += method(m, rank).tail;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double largest_difference(const std::vector<Fixed>& matrices, int rank,
                          const std::function<Tail(const Fixed&, int)>& method) {
  double most = 0;
  for (const Fixed& m : matrices) {
    const Tail exact = by_dgesdd(m, rank);
    most = std::max(most, std::fabs(method(m, rank).tail - exact.tail) / exact.largest);
  }
  return most;
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 20000;
  const int rank = argc > 2 ? std::atoi(argv[2]) : 4;
  const std::vector<Fixed> matrices = random_matrices(count);
  double sink = 0;
  const double lapack = seconds_for(matrices, rank, by_dgesdd, sink);
  const double gram = seconds_for(matrices, rank, by_gram_eigenvalues, sink);
  const double jacobi = seconds_for(matrices, rank, by_jacobi_svd, sink);
  const vesk2::SimdKernel kernel = vesk2::fastest_simd_kernel();
  const auto start = std::chrono::steady_clock::now();
  const std::vector<Tail> own_tails = by_own_gram_kernel(matrices, rank, kernel);
  const double own = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double own_difference = 0;
  for (std::size_t m = 0; m < count; ++m) {
    const Tail exact = by_dgesdd(matrices[m], rank);
    own_difference = std::max(own_difference, std::fabs(own_tails[m].tail - exact.tail) / exact.largest);
  }
  std::printf("%zu matrices of 16 x 16, tail past rank %d\n", count, rank);
  std::printf("  dgesdd                       %8.2f us a matrix\n", 1e6 * lapack / static_cast<double>(count));
  std::printf("  Eigen Gram eigenvalues       %8.3f x dgesdd's time, largest difference %.2e of the largest value\n",
              gram / lapack, largest_difference(matrices, rank, by_gram_eigenvalues));
  std::printf("  Eigen Jacobi SVD             %8.3f x dgesdd's time, largest difference %.2e of the largest value\n",
              jacobi / lapack, largest_difference(matrices, rank, by_jacobi_svd));
  std::printf("  own Gram kernel (%s, %zu lanes) %6.3f x dgesdd's time, largest difference %.2e of the largest value\n",
              vesk2::simd_kernel_name(kernel).c_str(), vesk2::kFormLanes, own / lapack, own_difference);
  return sink == 12345.678 ? 1 : 0;
}
