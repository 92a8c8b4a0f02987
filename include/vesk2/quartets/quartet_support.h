#pragma once

#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/scoring/three_splits.h"

namespace vesk2 {

// k in quartet_support for the score that `reading` asks for, fitted on
// simulated quartets so that a split given support p is the true one about a
// share p of the time: for Vesk2's score 2.10, 2.42 and 2.73 with 1, 2 and 3
// partitions; for svd 6.60 at rank 4 and 13.5 at rank 10, linear in the rank
// between and beyond them (no other rank was fitted); 3.88 for paralinear.
double support_sharpness(const ScoreReading& reading);

// The support of each split of a quartet scored `scores` (at least 0) over
// `sites` sites: exp(-k X_i) normalised over the three splits, where
// X_i = sqrt(N) (exp(-s_min) - exp(-s_i)), N the sites, s_min the lowest
// score and k support_sharpness. Splits on the lowest score share alike; a
// score that is infinite or not a number counts as infinite (exp(-s_i) = 0),
// and where every score is one of them, or no site was counted, each split
// gets a third.
SplitValues quartet_support(const SplitValues& scores, double sites, const ScoreReading& reading);

// The natural log of quartet_support, without its rounding to 0 of a split
// far from the lowest score.
SplitValues quartet_log_support(const SplitValues& scores, double sites, const ScoreReading& reading);

}  // namespace vesk2
