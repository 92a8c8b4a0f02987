#include "counting/species_kernels.h"

#if VESK2_WITH_X86_KERNELS
#include <immintrin.h>
#endif

namespace vesk2 {
namespace {

namespace portable {

struct Lanes {
  using Value = std::uint32_t;
  using Vector = std::uint64_t;
  using Sum = std::uint64_t;
  static constexpr std::size_t kLanes = 1;
  static constexpr std::size_t kChunksBetweenTotals = 1;
  static Vector load(const Value* p) { return *p; }
  static Sum zero() { return 0; }
  static Sum add_products(Sum sum, Vector a, Vector b) { return sum + a * b; }
  static std::uint64_t total(Sum sum) { return sum; }
};

#include "counting/species_patterns.inc"

}  // namespace portable

#if VESK2_WITH_X86_KERNELS

VESK2_BEGIN_TARGET(VESK2_AVX2_FEATURES)
namespace avx2_shorts {

struct Lanes {
  using Value = std::int16_t;
  using Vector = __m256i;
  using Sum = __m256i;
  static constexpr std::size_t kLanes = 16;
  // A 32-bit lane takes two products below 2^20 each 16 columns: 2^28 a chunk.
  static constexpr std::size_t kChunksBetweenTotals = 8;
  static Vector load(const Value* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static Sum zero() { return _mm256_setzero_si256(); }
  static Sum add_products(Sum sum, Vector a, Vector b) { return _mm256_add_epi32(sum, _mm256_madd_epi16(a, b)); }
  static std::uint64_t total(Sum sum) {
    alignas(32) std::uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), sum);
    std::uint64_t total = 0;
    for (const std::uint32_t lane : lanes) total += lane;
    return total;
  }
};

#include "counting/species_patterns.inc"

}  // namespace avx2_shorts
VESK2_END_TARGET

VESK2_BEGIN_TARGET(VESK2_AVX512_FEATURES)
std::uint64_t sum_of_lanes(__m512i sum) {
  alignas(64) std::uint32_t lanes[16];
  _mm512_store_si512(lanes, sum);
  std::uint64_t total = 0;
  for (const std::uint32_t lane : lanes) total += lane;
  return total;
}

namespace avx512_shorts {

struct Lanes {
  using Value = std::int16_t;
  using Vector = __m512i;
  using Sum = __m512i;
  static constexpr std::size_t kLanes = 32;
  static constexpr std::size_t kChunksBetweenTotals = 16;
  static Vector load(const Value* p) { return _mm512_loadu_si512(p); }
  static Sum zero() { return _mm512_setzero_si512(); }
  static Sum add_products(Sum sum, Vector a, Vector b) { return _mm512_add_epi32(sum, _mm512_madd_epi16(a, b)); }
  static std::uint64_t total(Sum sum) { return sum_of_lanes(sum); }
};

#include "counting/species_patterns.inc"

}  // namespace avx512_shorts
VESK2_END_TARGET

VESK2_BEGIN_TARGET(VESK2_AVX512_FEATURES ",avx512vnni")
namespace avx512_bytes {

struct Lanes {
  using Value = std::uint8_t;
  using Vector = __m512i;
  using Sum = __m512i;
  static constexpr std::size_t kLanes = 64;
  // Four products below 2^14 each 64 columns: 2^21 a chunk.
  static constexpr std::size_t kChunksBetweenTotals = 1024;
  static Vector load(const Value* p) { return _mm512_loadu_si512(p); }
  static Sum zero() { return _mm512_setzero_si512(); }
  // Both below 128, so that reading the second as signed changes nothing.
  static Sum add_products(Sum sum, Vector a, Vector b) { return _mm512_dpbusd_epi32(sum, a, b); }
  static std::uint64_t total(Sum sum) { return sum_of_lanes(sum); }
};

#include "counting/species_patterns.inc"

}  // namespace avx512_bytes
VESK2_END_TARGET

#endif

bool cpu_has_avx512_vnni() {
#if VESK2_WITH_X86_KERNELS
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512vnni");
#else
  return false;
#endif
}

}  // namespace

bool runs_here(SpeciesKernel kernel) {
  switch (kernel) {
    case SpeciesKernel::kAvx512Bytes:
      return runs_here(SimdKernel::kAvx512) && cpu_has_avx512_vnni();
    case SpeciesKernel::kAvx512Shorts:
      return runs_here(SimdKernel::kAvx512);
    case SpeciesKernel::kAvx2Shorts:
      return runs_here(SimdKernel::kAvx2);
    case SpeciesKernel::kPortable:
      break;
  }
  return true;
}

// Each kernel's namespace by the kernel.
#if VESK2_WITH_X86_KERNELS
#define VESK2_SPECIES_DISPATCH(kernel, call) \
  switch (kernel) {                          \
    case SpeciesKernel::kAvx512Bytes:        \
      return avx512_bytes::call;             \
    case SpeciesKernel::kAvx512Shorts:       \
      return avx512_shorts::call;            \
    case SpeciesKernel::kAvx2Shorts:         \
      return avx2_shorts::call;              \
    default:                                 \
      return portable::call;                 \
  }
#else
#define VESK2_SPECIES_DISPATCH(kernel, call) return portable::call;
#endif

void pool_species_patterns(SpeciesKernel kernel, const SpeciesRows& rows, std::size_t columns, std::size_t states,
                           void* scratch, std::uint64_t* counts){
    VESK2_SPECIES_DISPATCH(kernel, pool_patterns(rows, columns, states, scratch, counts))}

std::size_t first_pair_bytes(SpeciesKernel kernel) {
  VESK2_SPECIES_DISPATCH(kernel, first_pair_bytes())
}

void multiply_first_pair(SpeciesKernel kernel, const SpeciesRows& rows, std::size_t columns, std::size_t states,
                         void* products) {
  VESK2_SPECIES_DISPATCH(kernel, multiply_first(rows, columns, states, products))
}

void pool_with_first_pair(SpeciesKernel kernel, const void* products, std::size_t stride, const SpeciesRows& rows,
                          std::size_t columns, std::size_t states, std::size_t fourth_states, void* scratch,
                          std::uint64_t* counts) {
  VESK2_SPECIES_DISPATCH(kernel,
                         pool_with_first(products, stride, rows, columns, states, fourth_states, scratch, counts))
}

}  // namespace vesk2
