#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simd_kernel.h"

namespace vesk2 {

// A test run once with each version of the hot loops that this CPU can run.
class EachSimdKernel : public testing::TestWithParam<SimdKernel> {
 protected:
  void SetUp() override {
    if (GetParam() == SimdKernel::avx512 && fastest_simd_kernel() != SimdKernel::avx512) {
      GTEST_SKIP() << "this CPU lacks AVX-512 BW, VBMI or VBMI2";
    }
  }
};

inline const auto kEverySimdKernel = testing::Values(SimdKernel::portable, SimdKernel::avx512);

inline std::string simd_kernel_name(const testing::TestParamInfo<SimdKernel>& info) {
  return info.param == SimdKernel::portable ? "portable" : "avx512";
}

}  // namespace vesk2
