#pragma once

namespace vesk2 {

// Whether this CPU can run the 64-byte-wide kernels. They are compiled for
// their instruction set alone and chosen at run time, so one build runs on
// any x86-64 (and anywhere else, on the portable kernels).
inline bool cpu_has_avx512vbmi() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  return has;
#else
  return false;
#endif
}

inline bool cpu_has_avx512bw() {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  static const bool has = __builtin_cpu_supports("avx512bw");
  return has;
#else
  return false;
#endif
}

}  // namespace vesk2
