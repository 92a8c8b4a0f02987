#include "tail_sum.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vesk2 {
namespace {

constexpr double kEpsilon = std::numeric_limits<double>::epsilon();
// A float's relative rounding.
constexpr double kFloatRounding = 0x1p-24;
// Roundings of the largest eigenvalue a tail eigenvalue may be off by, per
// cell of a line: the Gram product adds `length` of them, the tridiagonal
// reduction and QL a few of order `lines` each. On random 16 x 16 forms the
// tails' measured differences from dgesdd's stay below a thirtieth of the
// bound this gives (bench/tail_sum_bench), so it holds with room for the
// worse-conditioned forms the measurement did not meet.
constexpr double kRoundingsPerCell = 4.0;
constexpr int kMaxSweeps = 60;

// Four running sums a cell, so that the products are summed side by side; the
// cells past a line's length are zero.
void gram_of_lines(const SmallForm& form, FormCells& gram) {
  constexpr std::size_t kLanes = 4;
  for (std::size_t i = 0; i < form.lines; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double lane[kLanes] = {};
      for (std::size_t k = 0; k < kFormSide; k += kLanes) {
        for (std::size_t l = 0; l < kLanes; ++l) lane[l] += form.cell[i][k + l] * form.cell[j][k + l];
      }
      gram[i][j] = gram[j][i] = (lane[0] + lane[1]) + (lane[2] + lane[3]);
    }
  }
}

// Householder reflections from the left and right bring `a` to the
// tridiagonal (d, e), e[k] joining d[k] and d[k + 1].
void tridiagonalise(FormCells& a, std::size_t n, double* d, double* e) {
  for (std::size_t k = 0; k + 2 < n; ++k) {
    double norm2 = 0.0;
    for (std::size_t i = k + 1; i < n; ++i) norm2 += a[i][k] * a[i][k];
    const double x0 = a[k + 1][k];
    d[k] = a[k][k];
    if (norm2 == 0.0) {
      e[k] = 0.0;
      continue;
    }
    const double alpha = x0 > 0.0 ? -std::sqrt(norm2) : std::sqrt(norm2);
    double v[kFormSide];
    for (std::size_t i = k + 1; i < n; ++i) v[i] = a[i][k];
    v[k + 1] = x0 - alpha;
    const double vv = norm2 - x0 * x0 + v[k + 1] * v[k + 1];
    e[k] = alpha;
    if (vv == 0.0) continue;
    const double tau = 2.0 / vv;
    double p[kFormSide];
    double pv = 0.0;
    for (std::size_t i = k + 1; i < n; ++i) {
      double sum = 0.0;
      for (std::size_t j = k + 1; j < n; ++j) sum += a[i][j] * v[j];
      p[i] = tau * sum;
      pv += p[i] * v[i];
    }
    const double half = 0.5 * tau * pv;
    for (std::size_t i = k + 1; i < n; ++i) p[i] -= half * v[i];
    for (std::size_t i = k + 1; i < n; ++i) {
      for (std::size_t j = k + 1; j < n; ++j) a[i][j] -= v[i] * p[j] + p[i] * v[j];
    }
  }
  if (n >= 2) {
    d[n - 2] = a[n - 2][n - 2];
    e[n - 2] = a[n - 1][n - 2];
  }
  d[n - 1] = a[n - 1][n - 1];
}

// The largest absolute row sum of the tridiagonal, a bound on its eigenvalues.
double tridiagonal_norm(const double* d, const double* e, std::size_t n) {
  double norm = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double below = i + 1 < n ? std::fabs(e[i]) : 0.0;
    const double above = i > 0 ? std::fabs(e[i - 1]) : 0.0;
    norm = std::max(norm, std::fabs(d[i]) + below + above);
  }
  return norm;
}

// Implicit QL with Wilkinson's shift on the tridiagonal; the eigenvalues
// replace d. An off-diagonal within rounding of the whole matrix splits it:
// the Gram matrix holds its eigenvalues only to that, so small ones need no
// more. False if some eigenvalue took too many sweeps.
bool tridiagonal_eigenvalues(double* d, double* e, std::size_t n) {
  e[n - 1] = 0.0;
  const double negligible = kEpsilon * tridiagonal_norm(d, e, n);
  for (std::size_t l = 0; l < n; ++l) {
    for (int sweep = 0;; ++sweep) {
      std::size_t m = l;
      while (m + 1 < n && std::fabs(e[m]) > negligible) ++m;
      if (m == l) break;
      if (sweep == kMaxSweeps) return false;
      double g = (d[l + 1] - d[l]) / (2.0 * e[l]);
      double r = std::sqrt(g * g + 1.0);
      g = d[m] - d[l] + e[l] / (g + std::copysign(r, g));
      double s = 1.0;
      double c = 1.0;
      double p = 0.0;
      std::size_t i = m;
      bool underflow = false;
      while (i-- > l) {
        const double f = s * e[i];
        const double b = c * e[i];
        r = std::sqrt(f * f + g * g);
        e[i + 1] = r;
        if (r == 0.0) {
          d[i + 1] -= p;
          e[m] = 0.0;
          underflow = true;
          break;
        }
        const double inverse = 1.0 / r;
        s = f * inverse;
        c = g * inverse;
        g = d[i + 1] - p;
        r = (d[i] - g) * s + 2.0 * c * b;
        p = s * r;
        d[i + 1] = g + p;
        g = c * r - b;
      }
      if (underflow) continue;
      d[l] -= p;
      e[l] = g;
      e[m] = 0.0;
    }
  }
  return true;
}

}  // namespace

bool symmetric_eigenvalues(FormCells& matrix, std::size_t n, double* values) {
  if (n == 0) return true;
  double e[kFormSide];
  tridiagonalise(matrix, n, values, e);
  if (!tridiagonal_eigenvalues(values, e, n)) return false;
  std::sort(values, values + n, [](double x, double y) { return x > y; });
  return true;
}

KernelTail small_form_tail(const SmallForm& form, std::uint32_t start) {
  KernelTail result;
  if (start >= form.lines) return result;
  alignas(16) FormCells gram;
  gram_of_lines(form, gram);
  double values[kFormSide];
  if (!symmetric_eigenvalues(gram, form.lines, values)) return {0.0f, false};
  const double largest = std::max(values[0], 0.0);
  const double zero = static_cast<double>(form.tolerance_side) * kEpsilon * std::sqrt(largest);
  const double zero_squared = zero * zero;
  double exact_sum = 0.0;
  for (std::size_t i = start; i < form.lines && values[i] > zero_squared; ++i) {
    result.tail = static_cast<float>(static_cast<double>(result.tail) + values[i]);
    exact_sum += values[i];
  }
  const double terms = static_cast<double>(form.lines - start);
  const double bound = terms * kRoundingsPerCell * static_cast<double>(form.length) * kEpsilon * largest;
  result.certain = bound <= kFloatRounding * exact_sum;
  return result;
}

}  // namespace vesk2
