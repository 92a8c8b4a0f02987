#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vesk2/common/quartet.h"
#include "vesk2/common/quartet_weighting.h"
#include "vesk2/quartets/set_scorer.h"
#include "vesk2/tree/tree.h"

namespace vesk2 {

// The tree with every internal node of one child replaced by that child, as
// a Newick text may write ((a,b)), so that each branch is one node.
Tree without_unary_nodes(const Tree& tree);

// The quartets that decide the internal branches of a tree, branch by
// branch. Around a branch lie its near subtrees, those below the node that
// names it, as written, and its far subtrees: the parent's other children
// as written, then, unless the parent is the root, the rest of the tree
// (below a root of two children, the other child's children). A quartet
// decides the branch when two of its taxa, a and b, lie in two near
// subtrees and the other two, c and d, in two far ones, a in an earlier
// subtree than b and c than d. Its resolutions are numbered 1 for the
// branch's, ab|cd, 2 for ac|bd and 3 for ad|bc.
struct DecidingQuartets {
  std::vector<Branch> branches;        // as internal_branches gives them
  std::vector<std::uint64_t> decided;  // per branch: all the quartets that decide it
  std::vector<std::uint64_t> ends;     // per branch: where its quartets end
  // Each one's taxa ascending, as a QuartetSet holds them; free to be moved
  // into one, since what counts the scored rows reads the rest alone.
  std::vector<Quartet> quartets;
  std::vector<std::array<std::int8_t, 3>> resolutions;  // per quartet: resolution 1, 2, 3 as indices into kSplits
};

// Per internal branch, how many quartets decide it, found without listing
// them.
std::vector<std::uint64_t> deciding_quartet_counts(const Tree& tree);

// Every quartet that decides each internal branch, or where more than
// `per_branch` decide one, that many of them drawn without repeats, the
// same for a seed on every platform.
DecidingQuartets deciding_quartets(const Tree& tree, std::optional<std::uint64_t> per_branch, std::uint64_t seed);

// What the quartets scored for a branch say of it. A quartet whose best
// score is tied counts towards no resolution, so the shares are of the
// quartets with a single best split (all 0 where none has one); the mean
// weights are over every quartet scored, a weight that is not a number
// counting 0.
struct BranchSupport {
  std::uint64_t quartets = 0;
  std::array<double, 3> share{};  // q1, q2, q3: of resolutions 1, 2, 3
  std::array<double, 3> mean_weight{};
};

// Takes the scored rows of a DecidingQuartets' quartets, in their order.
class BranchSupportCount {
 public:
  BranchSupportCount(const DecidingQuartets& deciding, QuartetWeighting weighting);
  void add(const ScoredQuartet& row);
  std::uint64_t rows() const { return next_; }
  // Per branch, in order.
  std::vector<BranchSupport> support() const;
  // The weight the assembly gives the splits the tree shows, summed over
  // the rows: what it maximises, so that trees compare on one set.
  double tree_weight() const { return tree_weight_; }

 private:
  struct Tally {
    std::uint64_t quartets = 0;
    std::array<std::uint64_t, 3> best{};
    std::array<double, 3> weight{};
  };

  const DecidingQuartets& deciding_;
  QuartetWeighting weighting_;
  std::vector<Tally> tallies_;
  std::uint64_t next_ = 0;
  std::size_t branch_ = 0;
  double tree_weight_ = 0.0;
};

// Per branch, whether more of its quartets have resolution 1 as their
// single best split (`best`, an index into kSplits or -1 for a tie, for
// each of deciding.quartets) than have resolution 2, and than have 3.
std::vector<bool> branches_preferred(const DecidingQuartets& deciding, const std::vector<std::int8_t>& best);

}  // namespace vesk2
