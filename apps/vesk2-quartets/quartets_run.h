#pragma once

#include "quartets_options.h"
#include "vesk2/run/ranks.h"

namespace vesk2 {

// Runs vesk2-quartets on every rank: each reads the alignment and the taxa
// and draws the set, the scoring and the replicates are split over them, and
// rank 0 writes the outputs. Returns the exit status; a failure is reported
// once, on standard error.
int run_on_every_rank(const QuartetsOptions& options, Ranks& ranks);

}  // namespace vesk2
