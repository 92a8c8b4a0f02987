#pragma once

#include <cstdint>
#include <vector>

#include "vesk2/quartets/quartet_set.h"
#include "vesk2/tree/tree.h"

namespace vesk2 {

// The tree with every internal branch that no quartet prefers contracted
// into a polytomy. A branch decides the quartets with one taxon in each of
// the subtrees around it (two on either side), and such a quartet prefers
// it when its best split, untied, is the branch's. `best` holds that split
// (an index into kSplits, -1 for a tie) for each quartet of `set`, in
// order. A branch that only ties choose is an arbitrary resolution.
Tree without_unpreferred_branches(const Tree& tree, const QuartetSet& set, const std::vector<std::int8_t>& best);

}  // namespace vesk2
