#pragma once

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "flattening.h"

namespace vesk2 {

// The three unrooted topologies of four taxa, in report order: 12|34, 13|24, 14|23.
extern const std::array<Split, 3> kSplits;

using SplitValues = std::array<float, 3>;

// Score of each split of kSplits, in order.
SplitValues score_splits(const PatternCounts& counts, int partitions);

// Inverse scores normalised to sum 1. Splits scoring exactly 0 share the
// whole weight equally (the inverse of 0 would make every weight NaN).
SplitValues split_weights(const SplitValues& scores);

// The report: taxon names, topologies, scores and weights, each line flushed.
void write_report(std::ostream& out, const std::vector<std::string>& names, const SplitValues& scores,
                  const SplitValues& weights);

}  // namespace vesk2
