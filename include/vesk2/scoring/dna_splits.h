#pragma once

#include "vesk2/counting/dna_states.h"
#include "vesk2/scoring/three_splits.h"

namespace vesk2 {

// The score of each split of kSplits, as score_splits gives it for the
// patterns' letters with the non-zero counts, bit for bit: the same
// flattenings in the same order, scored by LAPACK's dgesdd.
SplitValues score_dna_splits_exactly(const DnaCounts& counts, int partitions);

// The same scores from each split's 16 x 16 block read in place, through the
// eigenvalues of a small Gram matrix and no heap allocation. A form whose tail
// the kernel cannot give to float precision (a tail far below the largest
// value, a near-exact rank) is scored as score_dna_splits_exactly does; each
// such form adds one to `forms_by_dgesdd` where it is given.
SplitValues score_dna_splits(const DnaCounts& counts, int partitions, int* forms_by_dgesdd = nullptr);

}  // namespace vesk2
