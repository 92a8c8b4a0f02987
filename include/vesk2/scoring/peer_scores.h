#pragma once

#include <array>

#include "vesk2/counting/dna_states.h"
#include "vesk2/scoring/three_splits.h"

namespace vesk2 {

// Each split's distance, in the Frobenius norm, from its 16 x 16 flattening
// of the raw counts to the nearest matrix of rank `rank` (1 to 16), divided
// by the flattening's norm: the square root of the sum of the squared
// singular values (dgesdd) past the first `rank`, 0 for no counts. Throws
// std::runtime_error("svd(): failed to converge") if LAPACK gives up.
SplitValues svd_split_scores(const DnaCounts& counts, int rank);

// Two sequences' counts of their pairs of bases: (x, y) at 4 x + y.
using PairCounts = std::array<double, kDnaStates * kDnaStates>;

// The paralinear (LogDet) distance (Lake 1994) of a 4 x 4 table of counts:
// -1/4 [ln det J - 1/2 (ln det D_x + ln det D_y)], J the table over its total
// and D_x, D_y its margins; +inf where det J <= 0 or a base is missing. Never
// negative: the singular values of D_x^-1/2 J D_y^-1/2 are at most 1.
double paralinear_distance(const PairCounts& table);

// The same for taxa x and y of the quartet, from their table of its counts.
double paralinear_distance(const DnaCounts& counts, int x, int y);

// The four-point condition on the paralinear distances: the score of split
// ab|cd is d(a, b) + d(c, d), +inf where either distance is.
SplitValues paralinear_split_scores(const DnaCounts& counts);

}  // namespace vesk2
