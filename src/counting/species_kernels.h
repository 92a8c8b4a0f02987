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
// the product of the four species' counts of x, y, z and v, for bases below
// `states`: all four, or the first three. The kernel must run here and the
// products of the first two species' and of the last two's sizes must fit its
// lanes.
void pool_species_patterns(SpeciesKernel kernel, const SpeciesRows& rows, std::size_t columns, std::size_t states,
                           void* scratch, std::uint64_t* counts);

// The same in two steps, for a first pair of species that many quartets
// share: the products of the pair's counts, of the kernel's first_pair_bytes
// a column, in rows `columns` apart that multiply_first_pair fills; then,
// with `products` at the first column counted and `stride` the rows' length,
// the pooling with the last pair (rows.bases[2] and [3]), of the fourth
// species' bases below fourth_states: `states`, or 1 with three states, for a
// stand-in that shows base 0 alone.
std::size_t first_pair_bytes(SpeciesKernel kernel);
void multiply_first_pair(SpeciesKernel kernel, const SpeciesRows& rows, std::size_t columns, std::size_t states,
                         void* products);
void pool_with_first_pair(SpeciesKernel kernel, const void* products, std::size_t stride, const SpeciesRows& rows,
                          std::size_t columns, std::size_t states, std::size_t fourth_states, void* scratch,
                          std::uint64_t* counts);

}  // namespace vesk2
