#pragma once

#include <cstddef>
#include <cstdint>

#include "vesk2/common/quartet.h"
#include "vesk2/common/simd_kernel.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/species_kernel.h"

namespace vesk2 {

// The four species' counts of each base over a run of columns, in quartet order.
struct SpeciesRows {
  const std::uint16_t* bases[kTaxa][kDnaStates];
};

// Runs of columns the kernels take are whole multiples of this.
constexpr std::size_t kSpeciesColumnStep = 64;
// What a kernel needs of scratch space.
constexpr std::size_t kSpeciesScratchBytes = 2 * kDnaStates * kDnaStates * 2048 * sizeof(std::uint32_t);

// Adds to counts[dna_pattern(x, y, z, v)] the sum over `columns` columns of
// the product of the four species' counts of x, y, z and v. The kernel must
// run here and the products of the first two species' and of the last two's
// sizes must fit its lanes.
void pool_species_patterns(SpeciesKernel kernel, const SpeciesRows& rows, std::size_t columns, void* scratch,
                           std::uint64_t* counts);

}  // namespace vesk2
