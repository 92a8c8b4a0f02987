#pragma once

#include "vesk2/quartets/quartet_scoring.h"
#include "vesk2/scoring/quartet_score.h"

namespace vesk2 {

// k in quartet_support's exp(-k N (s_i^2 - s_min^2)) for the score that
// `reading` asks for: how fast support falls as a split's score rises above
// the lowest, per site.
double support_sharpness(const ScoreReading& reading);

// The support of each split of a quartet scored `scores` (at least 0) over
// `sites` sites: exp(-k N (s_i^2 - s_min^2)) normalised over the three
// splits, N the sites, s_min the lowest score and k support_sharpness. Splits
// on the lowest score share alike; a score that is infinite or not a number
// gets 0, and where every score is one of them, or no site was counted, each
// split gets a third.
SplitValues quartet_support(const SplitValues& scores, double sites, const ScoreReading& reading);

}  // namespace vesk2
