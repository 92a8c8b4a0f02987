#pragma once

#include <array>

#include "vesk2/common/progress.h"
#include "vesk2/scoring/flattening.h"

namespace vesk2 {

// The three unrooted topologies of four taxa, in report order: 12|34, 13|24, 14|23.
extern const std::array<Split, 3> kSplits;

using SplitValues = std::array<float, 3>;

// Score of each split of kSplits, in order. Large matrices are reported to
// `progress` as they are scored.
SplitValues score_splits(const PatternCounts& counts, int partitions, Progress* progress = nullptr);

// Inverse scores normalised to sum 1. Splits scoring exactly 0 share the
// whole weight equally (the inverse of 0 would make every weight NaN); an
// infinite score weighs 0, and three of them weigh a third each.
SplitValues split_weights(const SplitValues& scores);

// The split with the lowest score, by its index in kSplits, or -1 when the
// lowest score is shared.
int best_split(const SplitValues& scores);

}  // namespace vesk2
