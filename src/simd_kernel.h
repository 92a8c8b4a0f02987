#pragma once

namespace vesk2 {

// Which version of the hot loops runs: the portable one, or the one that
// works through 64 bytes at a time with AVX-512 (BW, VBMI and VBMI2). The wide
// versions are compiled for their instruction set alone and chosen at run
// time, so one build runs on any x86-64.
enum class SimdKernel { portable, avx512 };

inline SimdKernel fastest_simd_kernel() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool wide = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
                           __builtin_cpu_supports("avx512vbmi2");
  return wide ? SimdKernel::avx512 : SimdKernel::portable;
#else
  return SimdKernel::portable;
#endif
}

}  // namespace vesk2
