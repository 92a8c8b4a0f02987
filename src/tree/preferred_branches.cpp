#include "vesk2/tree/preferred_branches.h"

#include <algorithm>
#include <utility>

#include "vesk2/scoring/three_splits.h"

namespace vesk2 {
namespace {

constexpr std::size_t kQuartetsAtATime = 4096;

// Which taxa lie below a node, as a range of the leaves in preorder.
class LeafRanges {
 public:
  explicit LeafRanges(const Tree& tree)
      : begin_(tree.nodes.size()), end_(tree.nodes.size()), rank_(static_cast<std::size_t>(tree.taxon_count)) {
    int next = 0;
    visit(tree, 0, next);
  }
  bool below(int node, std::size_t taxon) const {
    const int rank = rank_[taxon];
    return begin_[static_cast<std::size_t>(node)] <= rank && rank < end_[static_cast<std::size_t>(node)];
  }

 private:
  void visit(const Tree& tree, int node, int& next) {
    const Tree::Node& current = tree.nodes[static_cast<std::size_t>(node)];
    begin_[static_cast<std::size_t>(node)] = next;
    if (current.taxon >= 0) rank_[static_cast<std::size_t>(current.taxon)] = next++;
    for (const int child : current.children) visit(tree, child, next);
    end_[static_cast<std::size_t>(node)] = next;
  }

  std::vector<int> begin_, end_, rank_;
};

// The subtree on either side that holds the taxon, or -1.
int near_subtree(const LeafRanges& leaves, const BranchSubtrees& branch, std::size_t taxon) {
  for (std::size_t i = 0; i < branch.near.size(); ++i) {
    if (leaves.below(branch.near[i], taxon)) return static_cast<int>(i);
  }
  return -1;
}

int far_subtree(const LeafRanges& leaves, const BranchSubtrees& branch, std::size_t taxon) {
  for (std::size_t i = 0; i < branch.far.size(); ++i) {
    if (leaves.below(branch.far[i], taxon)) return static_cast<int>(i);
  }
  if (branch.outside >= 0 && !leaves.below(branch.outside, taxon)) return static_cast<int>(branch.far.size());
  return -1;
}

// Whether the pairs x, y and z, w fall one in each subtree around the
// branch, each pair on one side.
bool decides(const LeafRanges& leaves, const BranchSubtrees& branch, std::size_t x, std::size_t y, std::size_t z,
             std::size_t w) {
  const auto apart = [](int a, int b) { return a >= 0 && b >= 0 && a != b; };
  const int near_x = near_subtree(leaves, branch, x), near_y = near_subtree(leaves, branch, y);
  if (apart(near_x, near_y)) return apart(far_subtree(leaves, branch, z), far_subtree(leaves, branch, w));
  const int near_z = near_subtree(leaves, branch, z), near_w = near_subtree(leaves, branch, w);
  return apart(near_z, near_w) && apart(far_subtree(leaves, branch, x), far_subtree(leaves, branch, y));
}

bool prefers(const LeafRanges& leaves, const BranchSubtrees& branch, const Quartet& quartet, int best) {
  const Split& split = kSplits[static_cast<std::size_t>(best)];
  const auto taxon = [&](const std::vector<int>& side, std::size_t i) {
    return quartet[static_cast<std::size_t>(side[i])];
  };
  return decides(leaves, branch, taxon(split.row_taxa, 0), taxon(split.row_taxa, 1), taxon(split.col_taxa, 0),
                 taxon(split.col_taxa, 1));
}

}  // namespace

Tree without_unpreferred_branches(const Tree& tree, const QuartetSet& set, const std::vector<std::int8_t>& best) {
  const LeafRanges leaves(tree);
  std::vector<BranchSubtrees> unpreferred = subtrees_of_branches(tree);
  std::vector<Bipartition> preferred;
  std::vector<Quartet> quartets;
  for (std::uint64_t first = 0; first < set.size() && !unpreferred.empty(); first += kQuartetsAtATime) {
    set.take(first, kQuartetsAtATime, quartets);
    for (std::size_t i = 0; i < quartets.size() && !unpreferred.empty(); ++i) {
      const int split = best[static_cast<std::size_t>(first) + i];
      if (split < 0) continue;
      const auto now_preferred = std::partition(unpreferred.begin(), unpreferred.end(), [&](const BranchSubtrees& b) {
        return !prefers(leaves, b, quartets[i], split);
      });
      for (auto it = now_preferred; it != unpreferred.end(); ++it) preferred.push_back(std::move(it->split));
      unpreferred.erase(now_preferred, unpreferred.end());
    }
  }
  if (unpreferred.empty()) return tree;
  return tree_from_bipartitions(tree.taxon_count, std::move(preferred));
}

}  // namespace vesk2
