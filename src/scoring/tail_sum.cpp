#include "tail_sum.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "vesk2/scoring/split_score.h"

// Clang, unlike GCC, will not pass a wide vector to a function built without
// its instruction set, which the shared lane code does before inlining; its
// builds (the sanitizers', the fuzzers') run the portable lanes, which give
// the same bits.
#if VESK2_WITH_X86_KERNELS && !defined(__clang__)
#define VESK2_WIDE_LANES 1
#else
#define VESK2_WIDE_LANES 0
#endif

#if VESK2_WIDE_LANES
#include <immintrin.h>
#endif

namespace vesk2 {
namespace {

// Each kernel works a group of lanes at a time, as many as its registers
// hold: a lane's arithmetic is its own, so the grouping changes no bits.
using PortableGroup = double __attribute__((vector_size(2 * sizeof(double))));
using Avx2Group = double __attribute__((vector_size(4 * sizeof(double))));
using Avx512Group = Lanes;

template <class V>
constexpr std::size_t kWidth = sizeof(V) / sizeof(double);
// What a comparison of V gives: all ones in the lanes where it holds.
template <class V>
using Bits = decltype(V{} < V{});
using PortableFloats = float __attribute__((vector_size(2 * sizeof(float))));
using Avx2Floats = float __attribute__((vector_size(4 * sizeof(float))));
using Avx512Floats = float __attribute__((vector_size(8 * sizeof(float))));
template <class V>
using Floats = std::conditional_t<std::is_same_v<V, PortableGroup>, PortableFloats,
                                  std::conditional_t<std::is_same_v<V, Avx2Group>, Avx2Floats, Avx512Floats>>;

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

template <class B>
bool any(const B& bits) {
  for (std::size_t lane = 0; lane < sizeof bits / sizeof bits[0]; ++lane) {
    if (bits[lane] != 0) return true;
  }
  return false;
}

// The sign bit cleared: one instruction where a compare and blend take three.
template <class V>
V absolute(const V& x) {
  using Word = decltype(x < x);
  return reinterpret_cast<V>(reinterpret_cast<Word>(x) & (Word{} + std::numeric_limits<std::int64_t>::max()));
}
template <class V>
V larger(const V& x, const V& y) {
  return x > y ? x : y;
}
template <class V>
V smaller(const V& x, const V& y) {
  return x < y ? x : y;
}
template <class V>
V ones_where(const Bits<V>& bits) {
  return bits ? V{} + 1.0 : V{};
}
template <class V>
V rounded_to_float(const V& x) {
  return __builtin_convertvector(__builtin_convertvector(x, Floats<V>), V);
}

// A group of lanes out of (or into) eight.
template <class V>
V group_of(const Lanes& lanes, std::size_t group) {
  V v;
  std::memcpy(&v, reinterpret_cast<const double*>(&lanes) + group * kWidth<V>, sizeof v);
  return v;
}

// Square roots are the one operation the kernels spell differently.
struct PortableRoots {
  static PortableGroup sqrt(PortableGroup x) {
    for (std::size_t lane = 0; lane < kWidth<PortableGroup>; ++lane) x[lane] = std::sqrt(x[lane]);
    return x;
  }
};

#if VESK2_WIDE_LANES
struct Avx2Roots {
  VESK2_TARGET_AVX2 static Avx2Group sqrt(Avx2Group x) { return _mm256_sqrt_pd(x); }
};

struct Avx512Roots {
  VESK2_TARGET_AVX512 static Avx512Group sqrt(Avx512Group x) { return _mm512_mask_sqrt_pd(x, 0xff, x); }
};
#endif

// A group of lanes' matrices, each lane its own.
template <class V>
using GroupMatrices = V[kFormSide][kFormSide];

// Householder reflections from the left and right bring each lane's matrix to
// the tridiagonal (d, e), e[k] joining d[k] and d[k + 1]. A column already
// tridiagonal in a lane is left alone there (tau = 0), so that a block of zero
// lines past a lane's matrix stays exactly zero. Only the lower triangle is
// read and kept up to date.
template <class V, class Roots>
void tridiagonalise(GroupMatrices<V>& a, std::size_t n, V* d, V* e) {
  for (std::size_t k = 0; k + 2 < n; ++k) {
    d[k] = a[k][k];
    const V x0 = a[k + 1][k];
    V rest{};
    for (std::size_t i = k + 2; i < n; ++i) rest += a[i][k] * a[i][k];
    const Bits<V> reflect = rest != 0.0;
    e[k] = x0;
    if (!any(reflect)) continue;
    const V root = Roots::sqrt(x0 * x0 + rest);
    const V alpha = x0 > 0.0 ? -root : root;
    V v[kFormSide];
    v[k + 1] = x0 - alpha;
    for (std::size_t i = k + 2; i < n; ++i) v[i] = a[i][k];
    const V vv = rest + v[k + 1] * v[k + 1];
    e[k] = reflect ? alpha : x0;
    const V tau = reflect ? 2.0 / vv : V{};
    V p[kFormSide];
    V pv{};
    for (std::size_t i = k + 1; i < n; ++i) {
      V sum{};
      for (std::size_t j = k + 1; j <= i; ++j) sum += a[i][j] * v[j];
      for (std::size_t j = i + 1; j < n; ++j) sum += a[j][i] * v[j];
      p[i] = tau * sum;
      pv += p[i] * v[i];
    }
    const V half = 0.5 * tau * pv;
    for (std::size_t i = k + 1; i < n; ++i) p[i] -= half * v[i];
    for (std::size_t i = k + 1; i < n; ++i) {
      for (std::size_t j = k + 1; j <= i; ++j) a[i][j] -= v[i] * p[j] + p[i] * v[j];
    }
  }
  if (n >= 2) {
    d[n - 2] = a[n - 2][n - 2];
    e[n - 2] = a[n - 1][n - 2];
  }
  d[n - 1] = a[n - 1][n - 1];
}

// The largest absolute row sum of each tridiagonal, a bound on its eigenvalues.
template <class V>
V tridiagonal_norm(const V* d, const V* e, std::size_t n) {
  V norm{};
  for (std::size_t i = 0; i < n; ++i) {
    V row = absolute(d[i]);
    if (i + 1 < n) row += absolute(e[i]);
    if (i > 0) row += absolute(e[i - 1]);
    norm = larger(norm, row);
  }
  return norm;
}

// Where each lane's unreduced block from l ends: the first m >= l whose e[m]
// is negligible, n - 1 at most.
template <class V>
V block_ends(const V* e, std::size_t l, std::size_t n, const V& negligible) {
  V m = V{} + static_cast<double>(l);
  Bits<V> found = absolute(e[l]) <= negligible;
  for (std::size_t j = l + 1; j < n; ++j) {
    m += found ? V{} : V{} + 1.0;
    found |= absolute(e[j]) <= negligible;
  }
  return m;
}

template <class V>
double largest_lane(const V& x, const Bits<V>& of) {
  double most = 0.0;
  for (std::size_t lane = 0; lane < kWidth<V>; ++lane) {
    if (of[lane] != 0) most = std::max(most, x[lane]);
  }
  return most;
}

// One implicit QL sweep with Wilkinson's shift over l..m in each lane of
// `running`, each lane its own m; the other lanes are left as they are.
template <class V, class Roots>
void ql_sweep(V* d, V* e, std::size_t l, const V& m, Bits<V> running) {
  V g = (d[l + 1] - d[l]) / (2.0 * e[l]);
  const V r0 = Roots::sqrt(g * g + 1.0);
  const V shift_term = e[l] / (g + (g < 0.0 ? -r0 : r0));
  V s = V{} + 1.0;
  V c = V{} + 1.0;
  V p{};
  const auto top = static_cast<std::size_t>(largest_lane(m, running));
  const V last = m - 1.0;
  V at = V{} + static_cast<double>(top);
  for (std::size_t i = top; i-- > l;) {
    at -= 1.0;
    const Bits<V> starting = running & (at == last);
    Bits<V> rotating = running & (at < m);
    g = starting ? d[i + 1] - d[l] + shift_term : g;
    const V f = s * e[i];
    const V b = c * e[i];
    V r = Roots::sqrt(f * f + g * g);
    // The scalar sweep leaves e[m] zero at its end; nothing reads it before.
    e[i + 1] = rotating ? (starting ? V{} : r) : e[i + 1];
    const Bits<V> vanished = rotating & (r == 0.0);
    if (any(vanished)) {
      d[i + 1] = vanished ? d[i + 1] - p : d[i + 1];
      running &= ~vanished;
      rotating &= ~vanished;
    }
    const V inverse = 1.0 / r;
    const V s_new = f * inverse;
    const V c_new = g * inverse;
    const V g_new = d[i + 1] - p;
    r = (d[i] - g_new) * s_new + 2.0 * c_new * b;
    const V p_new = s_new * r;
    d[i + 1] = rotating ? g_new + p_new : d[i + 1];
    g = rotating ? c_new * r - b : g;
    s = rotating ? s_new : s;
    c = rotating ? c_new : c;
    p = rotating ? p_new : p;
  }
  d[l] = running ? d[l] - p : d[l];
  e[l] = running ? g : e[l];
}

// Implicit QL in every lane at once, each lane deflating on its own; the
// eigenvalues replace d. An off-diagonal within rounding of the whole matrix
// splits it: the Gram matrix holds its eigenvalues only to that, so small ones
// need no more. Gives the lanes where some eigenvalue took too many sweeps.
template <class V, class Roots>
Bits<V> tridiagonal_eigenvalues(V* d, V* e, std::size_t n) {
  e[n - 1] = V{};
  const V negligible = kEpsilon * tridiagonal_norm(d, e, n);
  Bits<V> failed{};
  for (std::size_t l = 0; l + 1 < n; ++l) {
    for (int sweep = 0;; ++sweep) {
      const V m = block_ends(e, l, n, negligible);
      const Bits<V> sweeping = (m != static_cast<double>(l)) & ~failed;
      if (!any(sweeping)) break;
      if (sweep == kMaxSweeps) {
        failed |= sweeping;
        break;
      }
      ql_sweep<V, Roots>(d, e, l, m, sweeping);
    }
  }
  return failed;
}

template <class V>
void compare_exchange_descending(V& high, V& low) {
  const V top = larger(high, low);
  low = smaller(high, low);
  high = top;
}

// A bitonic network: the same compare-exchanges in every lane.
template <class V>
void sort_descending(V (&values)[kFormSide]) {
  for (std::size_t block = 2; block <= kFormSide; block *= 2) {
    for (std::size_t gap = block / 2; gap > 0; gap /= 2) {
      for (std::size_t i = 0; i < kFormSide; ++i) {
        if ((i & gap) != 0) continue;
        const std::size_t partner = i | gap;
        if ((i & block) == 0) {
          compare_exchange_descending(values[i], values[partner]);
        } else {
          compare_exchange_descending(values[partner], values[i]);
        }
      }
    }
  }
}

template <class V, class Roots>
Bits<V> eigenvalues_in_group(GroupMatrices<V>& matrices, std::size_t n, V (&values)[kFormSide]) {
  for (V& v : values) v = V{};
  if (n == 0) return Bits<V>{};
  V e[kFormSide];
  tridiagonalise<V, Roots>(matrices, n, values, e);
  const Bits<V> failed = tridiagonal_eigenvalues<V, Roots>(values, e, n);
  sort_descending(values);
  return failed;
}

// Each lane's kept lines as a mask, and the most lines any lane keeps.
template <class V>
struct KeptLines {
  std::uint32_t mask[kWidth<V>] = {};
  std::size_t most = 0;
};

template <class V>
KeptLines<V> kept_lines(const Bits<V> (&kept)[kFormSide]) {
  KeptLines<V> lines;
  for (std::size_t lane = 0; lane < kWidth<V>; ++lane) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < kFormSide; ++i) {
      if (kept[i][lane] == 0) continue;
      lines.mask[lane] |= 1u << i;
      ++count;
    }
    lines.most = std::max(lines.most, count);
  }
  return lines;
}

// Moves a lane's kept lines to the front where some dropped line comes
// before a kept one, so that its zero lines are a block at the end.
template <class V>
void gather_kept_lines(GroupMatrices<V>& gram, const KeptLines<V>& lines) {
  for (std::size_t lane = 0; lane < kWidth<V>; ++lane) {
    const std::uint32_t mask = lines.mask[lane];
    if ((mask & (mask + 1)) == 0) continue;
    std::size_t order[kFormSide];
    std::size_t count = 0;
    for (std::size_t i = 0; i < kFormSide; ++i) {
      if ((mask >> i) & 1u) order[count++] = i;
    }
    double kept[kFormSide][kFormSide];
    for (std::size_t i = 0; i < count; ++i) {
      for (std::size_t j = 0; j < count; ++j) kept[i][j] = gram[order[i]][order[j]][lane];
    }
    for (std::size_t i = 0; i < kFormSide; ++i) {
      for (std::size_t j = 0; j < kFormSide; ++j) gram[i][j][lane] = i < count && j < count ? kept[i][j] : 0.0;
    }
  }
}

// Sizes of each lane's normalised form: kept lines, positions holding a count
// on some kept line, and positions holding any count (what the exact path's
// form keeps before it drops lines).
template <class V>
struct FormSizes {
  V lines{};
  V length{};
  V present{};
};

template <class V>
FormSizes<V> form_sizes(const V (&x)[kFormSide][kFormSide], const Bits<V> (&kept)[kFormSide]) {
  FormSizes<V> sizes;
  for (std::size_t i = 0; i < kFormSide; ++i) sizes.lines += ones_where<V>(kept[i]);
  for (std::size_t k = 0; k < kFormSide; ++k) {
    Bits<V> live{};
    Bits<V> present{};
    for (std::size_t i = 0; i < kFormSide; ++i) {
      const Bits<V> held = x[i][k] != 0.0;
      live |= held & kept[i];
      present |= held;
    }
    sizes.length += ones_where<V>(live);
    sizes.present += ones_where<V>(present);
  }
  return sizes;
}

template <class V, class Roots>
void group_tails(const LaneForms& forms, std::size_t group, std::uint32_t start, LaneTails& result) {
  V x[kFormSide][kFormSide];
  for (std::size_t i = 0; i < kFormSide; ++i) {
    for (std::size_t k = 0; k < kFormSide; ++k) x[i][k] = group_of<V>(forms.cell[i][k], group);
  }
  Bits<V> kept[kFormSide];
  V scale[kFormSide];
  for (std::size_t i = 0; i < kFormSide; ++i) {
    V sum{};
    for (std::size_t k = 0; k < kFormSide; ++k) sum += x[i][k];
    kept[i] = sum > kSparseMargin;
    scale[i] = kept[i] ? 1.0 / sum : V{};
  }
  const FormSizes<V> sizes = form_sizes(x, kept);
  const V first = V{} + static_cast<double>(start);
  const Bits<V> needed = smaller(sizes.lines, sizes.length) > first;
  const std::size_t offset = group * kWidth<V>;
  for (std::size_t lane = 0; lane < kWidth<V>; ++lane) result.certain[offset + lane] = true;
  if (!any(needed)) return;

  GroupMatrices<V> gram;
  for (std::size_t i = 0; i < kFormSide; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      V sum{};
      for (std::size_t k = 0; k < kFormSide; ++k) sum += x[i][k] * x[j][k];
      gram[i][j] = gram[j][i] = needed ? sum * scale[i] * scale[j] : V{};
    }
  }
  const KeptLines<V> lines = kept_lines<V>(kept);
  gather_kept_lines(gram, lines);
  V values[kFormSide];
  const Bits<V> failed = eigenvalues_in_group<V, Roots>(gram, lines.most, values);

  const V largest = larger(values[0], V{});
  const V zero = larger(sizes.present, sizes.lines) * kEpsilon * Roots::sqrt(largest);
  const V zero_squared = zero * zero;
  V tail{};
  V exact_sum{};
  for (std::size_t i = start; i < kFormSide; ++i) {
    const Bits<V> taken = values[i] > zero_squared;
    tail = taken ? rounded_to_float(tail + values[i]) : tail;
    exact_sum = taken ? exact_sum + values[i] : exact_sum;
  }
  const V terms = sizes.lines - first;
  const V side = larger(sizes.lines, sizes.length);
  const V bound = terms * kRoundingsPerCell * side * kEpsilon * largest;
  const Bits<V> certain = ~needed | ((bound <= kFloatRounding * exact_sum) & ~failed);
  for (std::size_t lane = 0; lane < kWidth<V>; ++lane) {
    result.tail[offset + lane] = needed[lane] != 0 ? static_cast<float>(tail[lane]) : 0.0f;
    result.certain[offset + lane] = certain[lane] != 0;
  }
}

// The groups holding the lanes in use.
template <class V>
constexpr std::size_t groups_for(std::size_t lanes) {
  return (lanes + kWidth<V> - 1) / kWidth<V>;
}

template <class V, class Roots>
LaneTails form_tails(const LaneForms& forms, std::size_t lanes, std::uint32_t start) {
  LaneTails result;
  for (std::size_t group = 0; group < groups_for<V>(lanes); ++group) {
    group_tails<V, Roots>(forms, group, start, result);
  }
  return result;
}

template <class V, class Roots>
void eigenvalues(LaneMatrices& matrices, std::size_t n, Lanes (&values)[kFormSide], bool (&converged)[kFormLanes]) {
  for (std::size_t group = 0; group < groups_for<V>(kFormLanes); ++group) {
    GroupMatrices<V> a;
    for (std::size_t i = 0; i < kFormSide; ++i) {
      for (std::size_t j = 0; j < kFormSide; ++j) a[i][j] = group_of<V>(matrices.cell[i][j], group);
    }
    V group_values[kFormSide];
    const Bits<V> failed = eigenvalues_in_group<V, Roots>(a, n, group_values);
    for (std::size_t lane = 0; lane < kWidth<V>; ++lane) {
      const std::size_t at = group * kWidth<V> + lane;
      for (std::size_t i = 0; i < kFormSide; ++i) values[i][at] = group_values[i][lane];
      converged[at] = failed[lane] == 0;
    }
  }
}

#if VESK2_WIDE_LANES
VESK2_TARGET_AVX2 __attribute__((flatten)) void avx2_eigenvalues(LaneMatrices& matrices, std::size_t n,
                                                                 Lanes (&values)[kFormSide],
                                                                 bool (&converged)[kFormLanes]) {
  eigenvalues<Avx2Group, Avx2Roots>(matrices, n, values, converged);
}

VESK2_TARGET_AVX2 __attribute__((flatten)) LaneTails avx2_form_tails(const LaneForms& forms, std::size_t lanes,
                                                                     std::uint32_t start) {
  return form_tails<Avx2Group, Avx2Roots>(forms, lanes, start);
}

VESK2_TARGET_AVX512 __attribute__((flatten)) void avx512_eigenvalues(LaneMatrices& matrices, std::size_t n,
                                                                     Lanes (&values)[kFormSide],
                                                                     bool (&converged)[kFormLanes]) {
  eigenvalues<Avx512Group, Avx512Roots>(matrices, n, values, converged);
}

VESK2_TARGET_AVX512 __attribute__((flatten)) LaneTails avx512_form_tails(const LaneForms& forms, std::size_t lanes,
                                                                         std::uint32_t start) {
  return form_tails<Avx512Group, Avx512Roots>(forms, lanes, start);
}
#endif

}  // namespace

void lane_eigenvalues(LaneMatrices& matrices, std::size_t n, Lanes (&values)[kFormSide], bool (&converged)[kFormLanes],
                      [[maybe_unused]] SimdKernel kernel) {
#if VESK2_WIDE_LANES
  if (kernel == SimdKernel::kAvx512) return avx512_eigenvalues(matrices, n, values, converged);
  if (kernel == SimdKernel::kAvx2) return avx2_eigenvalues(matrices, n, values, converged);
#endif
  eigenvalues<PortableGroup, PortableRoots>(matrices, n, values, converged);
}

LaneTails lane_form_tails(const LaneForms& forms, std::size_t lanes, std::uint32_t start,
                          [[maybe_unused]] SimdKernel kernel) {
#if VESK2_WIDE_LANES
  if (kernel == SimdKernel::kAvx512) return avx512_form_tails(forms, lanes, start);
  if (kernel == SimdKernel::kAvx2) return avx2_form_tails(forms, lanes, start);
#endif
  return form_tails<PortableGroup, PortableRoots>(forms, lanes, start);
}

}  // namespace vesk2
