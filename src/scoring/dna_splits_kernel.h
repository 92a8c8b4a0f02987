#pragma once

#include "vesk2/common/simd_kernel.h"
#include "vesk2/scoring/dna_splits.h"

namespace vesk2 {

// score_dna_splits with the given kernel rather than the fastest that runs
// here (or the one VESK2_SIMD forces); every kernel gives the same bits.
SplitValues score_dna_splits_on(SimdKernel kernel, const DnaCounts& counts, int partitions,
                                int* forms_by_dgesdd = nullptr);

}  // namespace vesk2
