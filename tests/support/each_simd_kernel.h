#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vesk2/simd_kernel.h"

namespace vesk2 {

inline std::string simd_kernel_name(SimdKernel kernel) {
  switch (kernel) {
    case SimdKernel::portable:
      return "portable";
    case SimdKernel::avx2:
      return "avx2";
    case SimdKernel::avx512:
      return "avx512";
  }
  return "unknown";
}

// A test run once with each version of the hot loops that this CPU can run.
class EachSimdKernel : public testing::TestWithParam<SimdKernel> {
 protected:
  void SetUp() override {
    if (!runs_here(GetParam())) GTEST_SKIP() << "this CPU cannot run the " << simd_kernel_name(GetParam()) << " kernel";
  }
};

inline const auto kEverySimdKernel = testing::Values(SimdKernel::portable, SimdKernel::avx2, SimdKernel::avx512);

inline std::string simd_kernel_test_name(const testing::TestParamInfo<SimdKernel>& info) {
  return simd_kernel_name(info.param);
}

}  // namespace vesk2
