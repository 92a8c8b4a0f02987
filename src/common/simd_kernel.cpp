#include "vesk2/common/simd_kernel.h"

#include <cstdlib>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"

namespace vesk2 {
namespace {

// __builtin_cpu_supports takes only a literal, so each feature name a kernel
// may list is spelt out once here.
bool cpu_has([[maybe_unused]] std::string_view feature) {
#if VESK2_WITH_X86_KERNELS
  __builtin_cpu_init();
  if (feature == "avx2") return __builtin_cpu_supports("avx2");
  if (feature == "popcnt") return __builtin_cpu_supports("popcnt");
  if (feature == "bmi2") return __builtin_cpu_supports("bmi2");
  if (feature == "avx512f") return __builtin_cpu_supports("avx512f");
  if (feature == "avx512bw") return __builtin_cpu_supports("avx512bw");
  if (feature == "avx512vbmi") return __builtin_cpu_supports("avx512vbmi");
  if (feature == "avx512vbmi2") return __builtin_cpu_supports("avx512vbmi2");
#endif
  return false;
}

bool cpu_has_all(std::string_view features) {
  while (!features.empty()) {
    const std::size_t comma = features.find(',');
    if (!cpu_has(features.substr(0, comma))) return false;
    features = comma == std::string_view::npos ? std::string_view() : features.substr(comma + 1);
  }
  return true;
}

SimdKernel fastest_that_runs() {
  SimdKernel fastest = SimdKernel::kPortable;
  for (const SimdKernel kernel : kSimdKernels) {
    if (runs_here(kernel)) fastest = kernel;
  }
  return fastest;
}

}  // namespace

std::string simd_kernel_name(SimdKernel kernel) {
  switch (kernel) {
    case SimdKernel::kPortable:
      return "portable";
    case SimdKernel::kAvx2:
      return "avx2";
    case SimdKernel::kAvx512:
      return "avx512";
  }
  return "unknown";
}

std::string_view simd_kernel_features(SimdKernel kernel) {
  switch (kernel) {
    case SimdKernel::kPortable:
      return "";
    case SimdKernel::kAvx2:
      return VESK2_AVX2_FEATURES;
    case SimdKernel::kAvx512:
      return VESK2_AVX512_FEATURES;
  }
  return "";
}

bool runs_here(SimdKernel kernel) {
  if (kernel == SimdKernel::kPortable) return true;
  return VESK2_WITH_X86_KERNELS && cpu_has_all(simd_kernel_features(kernel));
}

SimdKernel simd_kernel_for_setting(const char* setting) {
  if (setting == nullptr) return fastest_that_runs();
  for (const SimdKernel kernel : kSimdKernels) {
    if (simd_kernel_name(kernel) != setting) continue;
    if (!runs_here(kernel)) throw InputError(message::simd_kernel_cannot_run(simd_kernel_name(kernel)));
    return kernel;
  }
  throw InputError(message::unknown_simd_kernel(setting));
}

SimdKernel fastest_simd_kernel() {
  static const SimdKernel chosen = simd_kernel_for_setting(std::getenv("VESK2_SIMD"));
  return chosen;
}

}  // namespace vesk2
