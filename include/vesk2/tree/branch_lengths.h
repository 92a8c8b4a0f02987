#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "vesk2/tree/tree.h"

namespace vesk2 {

// The most taxa whose trees are given lengths: the fit's normal equations
// hold (2n - 3)^2 numbers and the distances cost n^2 / 2 pairs of sequences.
constexpr std::size_t kMostLengthTaxa = 1000;

// The lengths of a tree's branches fitted by ordinary least squares to
// distances of its taxa on its fixed topology, as minimum evolution fits
// them. A length below 0 is set to 0, as FastME does, without refitting.
struct BranchLengths {
  // Of each node's branch to its parent, indexed like tree.nodes; none for
  // the root and for a branch the distances do not determine (one that no
  // pair with a distance crosses, or one that trades length with another).
  // Below a root of two children its two edges are one branch, halved.
  std::vector<std::optional<double>> length;
  std::size_t pairs_left_out = 0;  // pairs whose distance is not finite
  std::size_t branches_without_length = 0;
};

// `distances` holds n x n by rows, n the tree's taxa; a pair whose distance
// is not finite is left out of the fit.
BranchLengths fit_branch_lengths(const Tree& tree, const std::vector<double>& distances);

}  // namespace vesk2
