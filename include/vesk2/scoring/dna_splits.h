#pragma once

#include "vesk2/counting/dna_states.h"
#include "vesk2/scoring/quartet_score.h"

namespace vesk2 {

// The score of each split of kSplits, as score_splits gives it for the
// patterns' letters with the non-zero counts, bit for bit: the same
// flattenings in the same order, scored by LAPACK's dgesdd.
SplitValues score_dna_splits_exactly(const DnaCounts& counts, int partitions);
SplitValues score_dna_splits(const DnaCounts& counts, int partitions);

}  // namespace vesk2
