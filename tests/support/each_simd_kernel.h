#pragma once

#include <gtest/gtest.h>

#include <string>

#include "vesk2/common/simd_kernel.h"

namespace vesk2 {

// A test run once with each version of the hot loops that this CPU can run.
class EachSimdKernel : public testing::TestWithParam<SimdKernel> {
 protected:
  void SetUp() override {
    if (!runs_here(GetParam())) GTEST_SKIP() << "this CPU cannot run the " << simd_kernel_name(GetParam()) << " kernel";
  }
};

inline const auto kEverySimdKernel = testing::ValuesIn(kSimdKernels);

inline std::string simd_kernel_test_name(const testing::TestParamInfo<SimdKernel>& info) {
  return simd_kernel_name(info.param);
}

}  // namespace vesk2
