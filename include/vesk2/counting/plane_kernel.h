#pragma once

#include "vesk2/common/simd_kernel.h"

namespace vesk2 {

// The code that counts planes: what a SimdKernel comes to on this CPU. The
// AVX-512 kernel counts bits by VPOPCNTQ where the CPU has it and by byte
// lookups where it has not.
enum class PlaneKernel { kPortable, kAvx2, kAvx512Lookup, kAvx512Popcount };

PlaneKernel plane_kernel_for(SimdKernel kernel);
// Whether this build holds the kernel and this CPU has what it needs.
bool runs_here(PlaneKernel kernel);

}  // namespace vesk2
