#pragma once

namespace vesk2 {

// Which version of the hot loops runs: the portable one; one that looks up
// byte codes and counts line ends 32 bytes at a time with AVX2; or one that
// works through 64 bytes at a time with AVX-512 (BW, VBMI and VBMI2).
// The wide versions are compiled for their instruction set alone and chosen
// at run time, so one build runs on any x86-64. Later ones are faster.
enum class SimdKernel { portable, avx2, avx512 };

inline SimdKernel detect_simd_kernel() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
      __builtin_cpu_supports("avx512vbmi2")) {
    return SimdKernel::avx512;
  }
  if (__builtin_cpu_supports("avx2")) return SimdKernel::avx2;
#endif
  return SimdKernel::portable;
}

inline SimdKernel fastest_simd_kernel() {
  static const SimdKernel fastest = detect_simd_kernel();
  return fastest;
}

// Every CPU that runs a kernel runs the ones before it too.
inline bool runs_here(SimdKernel kernel) { return kernel <= fastest_simd_kernel(); }

}  // namespace vesk2
