#pragma once

namespace vesk2 {

// The code that pools a species quartet: the four species' counts of each
// base multiplied in 8-bit lanes by VNNI where the products fit in 7 bits,
// in 16-bit lanes where they fit in 10, and in 64-bit arithmetic otherwise.
enum class SpeciesKernel { kPortable, kAvx2Shorts, kAvx512Shorts, kAvx512Bytes };

// Whether this build holds the kernel and this CPU has what it needs.
bool runs_here(SpeciesKernel kernel);

}  // namespace vesk2
