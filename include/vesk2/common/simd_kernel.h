#pragma once

#include <string>
#include <string_view>

// The x86 kernels are built unless the build turns them off
// (-DVESK2_X86_KERNELS=OFF) or the target is another kind of CPU.
#if VESK2_X86_KERNELS && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VESK2_WITH_X86_KERNELS 1
#else
#define VESK2_WITH_X86_KERNELS 0
#endif

// What each wide kernel needs of the CPU, in the compiler's target names. Every
// function of a kernel is compiled for these, and the kernel runs only where
// the CPU has each of them.
#define VESK2_AVX2_FEATURES "avx2,popcnt"
#define VESK2_AVX512_FEATURES "avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi2,popcnt"
#define VESK2_TARGET_AVX2 __attribute__((target(VESK2_AVX2_FEATURES)))
// Every function between VESK2_BEGIN_TARGET(features) and VESK2_END_TARGET is
// compiled for those features, templates and inline members included, as
// each compiler has its own pragma for.
#define VESK2_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define VESK2_BEGIN_TARGET(features) \
  VESK2_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define VESK2_END_TARGET VESK2_PRAGMA(clang attribute pop)
#else
#define VESK2_BEGIN_TARGET(features) VESK2_PRAGMA(GCC push_options) VESK2_PRAGMA(GCC target(features))
#define VESK2_END_TARGET VESK2_PRAGMA(GCC pop_options)
#endif
#define VESK2_TARGET_AVX512 __attribute__((target(VESK2_AVX512_FEATURES)))

namespace vesk2 {

// Which version of the hot loops runs: the portable one; one that looks up
// byte codes and counts line ends 32 bytes at a time with AVX2; or one that
// works through 64 bytes at a time with AVX-512. The wide versions are
// compiled for their instruction set alone and chosen at run time, so one
// build runs on any x86-64. Later ones are faster.
enum class SimdKernel { kPortable, kAvx2, kAvx512 };

constexpr SimdKernel kSimdKernels[] = {SimdKernel::kPortable, SimdKernel::kAvx2, SimdKernel::kAvx512};

// "portable", "avx2" or "avx512", as VESK2_SIMD names them.
std::string simd_kernel_name(SimdKernel kernel);

// Comma-separated; empty for the portable kernel.
std::string_view simd_kernel_features(SimdKernel kernel);

// Whether this build holds the kernel and this CPU has everything it needs.
bool runs_here(SimdKernel kernel);

// The kernel that `setting` (the value of VESK2_SIMD, or null when it is not
// set) asks for; unset, the fastest that runs here. Throws InputError for a
// value that names no kernel or one that cannot run here.
SimdKernel simd_kernel_for_setting(const char* setting);

// The kernel the hot loops use unless told otherwise: the one VESK2_SIMD
// forces, or the fastest that runs here. Throws like simd_kernel_for_setting.
SimdKernel fastest_simd_kernel();

}  // namespace vesk2
