#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "vesk2/common/quartet.h"
#include "vesk2/common/quartet_weighting.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/tree/newick.h"
#include "vesk2/tree/tree.h"

namespace vesk2 {

// The tree with every internal node of one child replaced by that child, as
// a Newick text may write ((a,b)), so that each branch is one node; the
// lengths along such a chain add up.
NewickTree without_unary_nodes(const NewickTree& tree);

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
  std::vector<Quartet> quartets;       // each one's taxa ascending, as a QuartetSet holds them
};

// Per internal branch, how many quartets decide it, found without listing
// them.
std::vector<std::uint64_t> deciding_quartet_counts(const Tree& tree);

// Per internal branch, the most quartets that decide it and share no taxon:
// with one taxon from each side's subtrees, as many pairs as the smaller
// side can give, where a side of S taxa, at most M in one subtree, gives
// min(S / 2, S - M) pairs of two subtrees.
std::vector<std::uint64_t> independent_quartet_counts(const Tree& tree);

// Every quartet that decides each internal branch, or where more than
// `per_branch` decide one, that many of them drawn without repeats, the
// same for a seed on every platform.
DecidingQuartets deciding_quartets(const Tree& tree, std::optional<std::uint64_t> per_branch, std::uint64_t seed);

// Where a quartet of a tree's taxa stands in it, found in constant time
// from the common ancestors of neighbouring taxa in the written order.
class QuartetPlacer {
 public:
  struct Place {
    int shown = -1;   // index into kSplits of the split the tree shows, -1 where it leaves the quartet unresolved
    int branch = -1;  // the branch the quartet decides, an index into branches(), or -1 for none
    std::array<std::int8_t, 3> resolutions{};  // 1, 2, 3 as DecidingQuartets numbers them, as indices into kSplits
  };

  // `tree` without unary nodes.
  explicit QuartetPlacer(const Tree& tree);
  // As internal_branches gives them.
  const std::vector<Branch>& branches() const { return branches_; }
  // The splits numbered as kSplits numbers them for `quartet`'s order.
  Place place(const Quartet& quartet) const;

 private:
  std::uint64_t meeting(std::uint32_t first, std::uint32_t last) const;
  bool under_parent(int node, std::size_t position) const;

  std::vector<Branch> branches_;
  std::vector<int> branch_of_;                 // per node
  std::vector<int> parent_;                    // per node
  std::vector<std::uint32_t> branches_above_;  // per node
  std::vector<std::size_t> begin_, end_;       // per node, the stretch of written positions below it
  std::vector<std::uint32_t> position_;        // per taxon
  // Level k, entry i: of the common ancestors of the taxa at positions i
  // and i + 1 up to i + 2^k, the one nearest the root, as the edges above
  // it times 2^32 plus the node.
  std::vector<std::vector<std::uint64_t>> meetings_;
  std::vector<std::uint8_t> floor_log2_;
};

// What the rows of the quartets scored on a tree are for, in their order.
// The first `for_branches` rows count towards the branch each one decides,
// if any. The tree is weighed on a sample of quartets that does not depend
// on it: every row after those, and the rows among those that
// weighed_for_branches marks (all of them where it is empty).
struct SupportRows {
  std::uint64_t rows = 0;
  std::uint64_t for_branches = 0;
  std::vector<bool> weighed_for_branches;  // per row for the branches, whether it is of the sample; empty when all are
  std::uint64_t weighed = 0;               // the sample's size
  bool every_quartet = true;               // whether the sample is every quartet of the taxa

  bool weighs(std::uint64_t row) const {
    return row >= for_branches || weighed_for_branches.empty() || weighed_for_branches[row];
  }
};

// The quartets to score on a tree and what each is for. Without
// `per_branch` they are every quartet of the taxa, in order, each counting
// towards the branch it decides and weighing the tree. With it, first up to
// `per_branch` drawn among those that decide each branch (as
// deciding_quartets draws them), then those of a uniform sample of every
// quartet, of weighed_sample_size, that are not among them; the sample is
// the set that QuartetSet::random draws for that size and seed.
struct SupportQuartets {
  QuartetSet set;
  SupportRows rows;
};
SupportQuartets support_quartets(const Tree& tree, std::optional<std::uint64_t> per_branch, std::uint64_t seed);

// per_branch for each internal branch of a binary tree of `taxa`, up to
// every quartet of them.
std::uint64_t weighed_sample_size(std::size_t taxa, std::uint64_t per_branch);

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

// The local support of a branch, the probability that its resolution is
// the true one: with L_r the mean over the quartets that decide it of the
// log of their calibrated support for its resolution r (quartet_log_support),
// exp(e L_1) / (exp(e L_1) + exp(e L_2) + exp(e L_3)), the posterior of e
// independent quartets each of the mean evidence, from an even prior. 1/3
// for no quartet.
double local_support(const std::array<double, 3>& mean_log_support, double effective);

// The effective number e of local_support for a branch around which
// `independent` quartets share no taxon (independent_quartet_counts). They
// share their sites, and the tree was chosen from the same quartets, so e
// is fitted: twice their number was calibrated best in the simulation
// study (validation/local_support.py); once was under-confident between
// supports of 0.4 and 0.9 (0.46 true 0.73, 0.66 true 0.89, 0.85 true 0.98).
double effective_quartets(std::uint64_t independent);

// Sums, branch by branch, the log calibrated supports of the resolutions
// of the quartets that decide it.
class LocalSupportSums {
 public:
  explicit LocalSupportSums(std::size_t branches) : sums_(branches) {}
  // `log_support` in the order of kSplits.
  void add(const QuartetPlacer::Place& place, const SplitValues& log_support);
  // Per branch, its local_support with the effective_quartets of its
  // `independent` ones.
  std::vector<double> supports(const std::vector<std::uint64_t>& independent) const;

 private:
  struct Sum {
    std::uint64_t quartets = 0;
    std::array<double, 3> log_support{};
  };
  std::vector<Sum> sums_;
};

// Per internal branch of `tree` (as internal_branches gives them), its
// local_support from the quartets of `set`, whose log calibrated supports
// `log_supports` holds in the set's order.
std::vector<double> local_branch_supports(const Tree& tree, const QuartetSet& set,
                                          const std::vector<SplitValues>& log_supports);

// Takes the scored rows of a SupportQuartets' set, in its order.
class BranchSupportCount {
 public:
  BranchSupportCount(const QuartetPlacer& placer, const SupportRows& rows, QuartetWeighting weighting,
                     const ScoreReading& reading);
  void add(const ScoredQuartet& row);
  // Per branch, in order.
  std::vector<BranchSupport> support() const;
  const LocalSupportSums& local() const { return local_; }
  // The weight the assembly gives the split the tree shows, summed over
  // the sample: what it maximises, on quartets that any tree of the taxa
  // is weighed on alike.
  double tree_weight() const { return tree_weight_; }

 private:
  struct Tally {
    std::uint64_t quartets = 0;
    std::array<std::uint64_t, 3> best{};
    std::array<double, 3> weight{};
  };

  const QuartetPlacer& placer_;
  const SupportRows& rows_;
  QuartetWeighting weighting_;
  ScoreReading reading_;
  std::vector<Tally> tallies_;
  LocalSupportSums local_;
  std::uint64_t next_ = 0;
  double tree_weight_ = 0.0;
};

// Per branch, whether more of the rows that count towards it have
// resolution 1 as their single best split (`best`, an index into kSplits or
// -1 for a tie, for each row of `set`) than have resolution 2, and than 3.
std::vector<bool> branches_preferred(const QuartetPlacer& placer, const SupportRows& rows, const QuartetSet& set,
                                     const std::vector<std::int8_t>& best);

}  // namespace vesk2
