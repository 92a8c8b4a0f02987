#pragma once

#include <cstddef>
#include <cstdint>

#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/plane_kernel.h"

namespace vesk2 {

// The planes of one quartet over a run of words: the first two taxa's planes
// already ANDed, pattern (x0, x1) at 4 x0 + x1, and the last two taxa's by base.
struct QuartetPlanes {
  const std::uint64_t* pair[kDnaStates * kDnaStates];
  const std::uint64_t* third[kDnaStates];
  const std::uint64_t* fourth[kDnaStates];
};

// Adds to counts[dna_pattern(x0, x1, x2, x3)] the set bits that the pattern's
// planes share over `words` words. The kernel must run here.
void count_plane_patterns(PlaneKernel kernel, const QuartetPlanes& planes, std::size_t words, std::uint64_t* counts);

}  // namespace vesk2
