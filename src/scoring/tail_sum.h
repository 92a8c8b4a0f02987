#pragma once

#include <cstddef>
#include <cstdint>

#include "vesk2/common/simd_kernel.h"

namespace vesk2 {

// The largest side of a form the kernel takes: a DNA flattening's 16 pairs.
constexpr std::size_t kFormSide = 16;

// Forms scored side by side, one a lane: a DNA quartet's six and two idle.
constexpr std::size_t kFormLanes = 8;

// One double a lane. Every kernel works each lane alone, by the same IEEE
// operations in the same order, so all of them give the same bits.
using Lanes = double __attribute__((vector_size(kFormLanes * sizeof(double))));

// kFormLanes symmetric matrices, cell[i][j][lane] the lane's (i, j).
struct LaneMatrices {
  alignas(64) Lanes cell[kFormSide][kFormSide];
};

// Each lane's form before it is normalised: cell[i][k][lane] the count on the
// lane's line i (what the form divides by its sum) at position k.
struct LaneForms {
  alignas(64) Lanes cell[kFormSide][kFormSide];
};

struct LaneTails {
  float tail[kFormLanes] = {};
  // Whether the kernel's error bound keeps the tail within float rounding of
  // the exact path's; if not, the tail is not to be used.
  bool certain[kFormLanes] = {};
};

// The eigenvalues of each lane's matrix, largest first, by Householder
// tridiagonalisation and implicit QL run in all lanes at once. Each lane's
// matrix lives in the top left n x n (n <= kFormSide), zero past it. The
// matrices are overwritten; `converged[lane]` is false where QL gave up.
void lane_eigenvalues(LaneMatrices& matrices, std::size_t n, Lanes (&values)[kFormSide], bool (&converged)[kFormLanes],
                      SimdKernel kernel);

// Each lane's form normalised as the exact path normalises a column form
// (each line divided by its sum, lines summing to at most kSparseMargin left
// out), and the sum of its squared singular values from index `start` on,
// those within rounding of zero left out, summed largest first in float as
// the exact path sums them: through the eigenvalues of its Gram matrix. Only
// the first `lanes` are scored.
LaneTails lane_form_tails(const LaneForms& forms, std::size_t lanes, std::uint32_t start, SimdKernel kernel);

}  // namespace vesk2
