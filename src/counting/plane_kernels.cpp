#include "counting/plane_kernels.h"

#if VESK2_WITH_X86_KERNELS
#include <immintrin.h>
#endif

namespace vesk2 {
namespace {

namespace portable {

struct Lanes {
  using Vector = std::uint64_t;
  using Sum = std::uint64_t;
  static constexpr std::size_t kWords = 1;
  static constexpr std::size_t kSecondBases = 4;
  static Vector load(const std::uint64_t* p) { return *p; }
  static Vector load_first(const std::uint64_t*, std::size_t) { return 0; }  // never called: kWords is 1
  static Vector both(Vector a, Vector b) { return a & b; }
  static Sum zero() { return 0; }
  static Sum add_popcount(Sum sum, Vector v) { return sum + static_cast<Sum>(__builtin_popcountll(v)); }
  static std::uint64_t total(Sum sum) { return sum; }
};

#include "counting/plane_patterns.inc"

}  // namespace portable

#if VESK2_WITH_X86_KERNELS

VESK2_BEGIN_TARGET(VESK2_AVX2_FEATURES)
namespace avx2 {

struct Lanes {
  using Vector = __m256i;
  using Sum = __m256i;
  static constexpr std::size_t kWords = 4;
  // Sixteen registers hold 8 sums with what the lookups need, not 16.
  static constexpr std::size_t kSecondBases = 2;
  static Vector load(const std::uint64_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vector load_first(const std::uint64_t* p, std::size_t n) {
    const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
    const __m256i wanted = _mm256_cmpgt_epi64(_mm256_set1_epi64x(static_cast<long long>(n)), lane);
    return _mm256_maskload_epi64(reinterpret_cast<const long long*>(p), wanted);
  }
  static Vector both(Vector a, Vector b) { return _mm256_and_si256(a, b); }
  static Sum zero() { return _mm256_setzero_si256(); }
  // Bits of each nibble by table lookup, bytes summed into 64-bit lanes.
  static Sum add_popcount(Sum sum, Vector v) {
    const __m256i table = _mm256_setr_epi8(0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4, 0, 1, 1, 2, 1, 2, 2, 3, 1, 2,
                                           2, 3, 2, 3, 3, 4);
    const __m256i nibble = _mm256_set1_epi8(0x0f);
    const __m256i low = _mm256_shuffle_epi8(table, _mm256_and_si256(v, nibble));
    const __m256i high = _mm256_shuffle_epi8(table, _mm256_and_si256(_mm256_srli_epi16(v, 4), nibble));
    return _mm256_add_epi64(sum, _mm256_sad_epu8(_mm256_add_epi8(low, high), _mm256_setzero_si256()));
  }
  static std::uint64_t total(Sum sum) {
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    return static_cast<std::uint64_t>(_mm_cvtsi128_si64(half)) + static_cast<std::uint64_t>(_mm_extract_epi64(half, 1));
  }
};

#include "counting/plane_patterns.inc"

}  // namespace avx2
VESK2_END_TARGET

VESK2_BEGIN_TARGET(VESK2_AVX512_FEATURES)
// Through memory: GCC 12 warns about the undefined upper half that
// _mm512_reduce_add_epi64 starts from.
std::uint64_t sum_of_lanes(__m512i sum) {
  alignas(64) std::uint64_t lanes[8];
  _mm512_store_si512(lanes, sum);
  std::uint64_t total = 0;
  for (const std::uint64_t lane : lanes) total += lane;
  return total;
}

namespace avx512_lookup {

struct Lanes {
  using Vector = __m512i;
  using Sum = __m512i;
  static constexpr std::size_t kWords = 8;
  static constexpr std::size_t kSecondBases = 4;
  static Vector load(const std::uint64_t* p) { return _mm512_loadu_si512(p); }
  static Vector load_first(const std::uint64_t* p, std::size_t n) {
    return _mm512_maskz_loadu_epi64(static_cast<__mmask8>((1u << n) - 1), p);
  }
  static Vector both(Vector a, Vector b) { return _mm512_and_si512(a, b); }
  static Sum zero() { return _mm512_setzero_si512(); }
  static Sum add_popcount(Sum sum, Vector v) {
    // The bits of 0 to 15, four bytes an element, in every 128-bit lane.
    const __m512i table = _mm512_set4_epi32(0x04030302, 0x03020201, 0x03020201, 0x02010100);
    const __m512i nibble = _mm512_set1_epi8(0x0f);
    const __m512i low = _mm512_shuffle_epi8(table, _mm512_and_si512(v, nibble));
    const __m512i high = _mm512_shuffle_epi8(table, _mm512_and_si512(_mm512_srli_epi16(v, 4), nibble));
    return _mm512_add_epi64(sum, _mm512_sad_epu8(_mm512_add_epi8(low, high), _mm512_setzero_si512()));
  }
  static std::uint64_t total(Sum sum) { return sum_of_lanes(sum); }
};

#include "counting/plane_patterns.inc"

}  // namespace avx512_lookup
VESK2_END_TARGET

VESK2_BEGIN_TARGET(VESK2_AVX512_FEATURES ",avx512vpopcntdq")
namespace avx512_popcount {

struct Lanes {
  using Vector = __m512i;
  using Sum = __m512i;
  static constexpr std::size_t kWords = 8;
  static constexpr std::size_t kSecondBases = 4;
  static Vector load(const std::uint64_t* p) { return _mm512_loadu_si512(p); }
  static Vector load_first(const std::uint64_t* p, std::size_t n) {
    return _mm512_maskz_loadu_epi64(static_cast<__mmask8>((1u << n) - 1), p);
  }
  static Vector both(Vector a, Vector b) { return _mm512_and_si512(a, b); }
  static Sum zero() { return _mm512_setzero_si512(); }
  static Sum add_popcount(Sum sum, Vector v) { return _mm512_add_epi64(sum, _mm512_popcnt_epi64(v)); }
  static std::uint64_t total(Sum sum) { return sum_of_lanes(sum); }
};

#include "counting/plane_patterns.inc"

}  // namespace avx512_popcount
VESK2_END_TARGET

#endif

bool cpu_has_vpopcntq() {
#if VESK2_WITH_X86_KERNELS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512vpopcntdq");
#else
  return false;
#endif
}

}  // namespace

PlaneKernel plane_kernel_for(SimdKernel kernel) {
  switch (kernel) {
    case SimdKernel::kAvx512:
      return cpu_has_vpopcntq() ? PlaneKernel::kAvx512Popcount : PlaneKernel::kAvx512Lookup;
    case SimdKernel::kAvx2:
      return PlaneKernel::kAvx2;
    case SimdKernel::kPortable:
      break;
  }
  return PlaneKernel::kPortable;
}

bool runs_here(PlaneKernel kernel) {
  switch (kernel) {
    case PlaneKernel::kAvx512Popcount:
      return runs_here(SimdKernel::kAvx512) && cpu_has_vpopcntq();
    case PlaneKernel::kAvx512Lookup:
      return runs_here(SimdKernel::kAvx512);
    case PlaneKernel::kAvx2:
      return runs_here(SimdKernel::kAvx2);
    case PlaneKernel::kPortable:
      break;
  }
  return true;
}

void count_plane_patterns(PlaneKernel kernel, const QuartetPlanes& planes, std::size_t words, std::uint64_t* counts) {
  switch (kernel) {
#if VESK2_WITH_X86_KERNELS
    case PlaneKernel::kAvx512Popcount:
      return avx512_popcount::count_patterns(planes, words, counts);
    case PlaneKernel::kAvx512Lookup:
      return avx512_lookup::count_patterns(planes, words, counts);
    case PlaneKernel::kAvx2:
      return avx2::count_patterns(planes, words, counts);
#endif
    default:
      return portable::count_patterns(planes, words, counts);
  }
}

}  // namespace vesk2
