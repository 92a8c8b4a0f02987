#pragma once

#include <cstddef>
#include <vector>

#include "vesk2/tree/tree.h"

namespace vesk2 {

// An unrooted tree as its nodes' neighbours: nodes 0 to n - 1 are the taxa,
// the others internal. Each link carries the length of its edge.
struct UnrootedTree {
  struct Link {
    int node;
    double length;
  };
  int taxon_count = 0;
  std::vector<std::vector<Link>> links;
};

// Saitou and Nei's neighbour joining of `distances` (n x n by rows, n >= 3),
// the lowest pair first on ties, so that equal distances give equal trees.
// A distance that is not finite counts as twice the largest that is (1 where
// none is); a length below 0 is set to 0.
UnrootedTree neighbour_joining(const std::vector<double>& distances, std::size_t taxa);

// The taxa on `to`'s side of the edge between `from` and `to`.
std::vector<int> taxa_beyond(const UnrootedTree& tree, int from, int to);

// The same tree, rooted and ordered as tree_from_bipartitions gives it.
Tree rooted_form(const UnrootedTree& tree);

}  // namespace vesk2
