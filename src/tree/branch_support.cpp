#include "vesk2/tree/branch_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

#include "vesk2/common/random.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/scoring/quartet_score.h"
#include "vesk2/tree/replicates.h"

namespace vesk2 {
namespace {

// The taxa in written order, and those below each node as a stretch of them.
struct LeafOrder {
  std::vector<int> taxa;
  std::vector<std::size_t> begin, end;

  std::vector<int> below(int node) const {
    return {taxa.begin() + static_cast<std::ptrdiff_t>(begin[static_cast<std::size_t>(node)]),
            taxa.begin() + static_cast<std::ptrdiff_t>(end[static_cast<std::size_t>(node)])};
  }
  std::vector<int> outside(int node) const {
    std::vector<int> rest(taxa.begin(),
                          taxa.begin() + static_cast<std::ptrdiff_t>(begin[static_cast<std::size_t>(node)]));
    rest.insert(rest.end(), taxa.begin() + static_cast<std::ptrdiff_t>(end[static_cast<std::size_t>(node)]),
                taxa.end());
    return rest;
  }
};

// Without recursion, since a caterpillar of many taxa is as deep as it is wide.
LeafOrder leaf_order(const Tree& tree) {
  LeafOrder order{{}, std::vector<std::size_t>(tree.nodes.size()), std::vector<std::size_t>(tree.nodes.size())};
  std::vector<std::pair<int, bool>> pending{{0, false}};
  while (!pending.empty()) {
    const auto [node, left] = pending.back();
    pending.pop_back();
    const Tree::Node& current = tree.nodes[static_cast<std::size_t>(node)];
    if (left) {
      order.end[static_cast<std::size_t>(node)] = order.taxa.size();
      continue;
    }
    order.begin[static_cast<std::size_t>(node)] = order.taxa.size();
    if (current.taxon >= 0) order.taxa.push_back(current.taxon);
    pending.push_back({node, true});
    for (auto it = current.children.rbegin(); it != current.children.rend(); ++it) pending.push_back({*it, false});
  }
  return order;
}

using Groups = std::vector<std::vector<int>>;

struct Around {
  Groups near, far;
};

Around taxa_around(const BranchSubtrees& subtrees, const LeafOrder& order) {
  Around around;
  for (const int child : subtrees.near) around.near.push_back(order.below(child));
  for (const int sibling : subtrees.far) around.far.push_back(order.below(sibling));
  if (subtrees.outside >= 0) around.far.push_back(order.outside(subtrees.outside));
  return around;
}

// The pairs of taxa of two different groups, the earlier group's first,
// each found by its rank.
class GroupPairs {
 public:
  explicit GroupPairs(const Groups& groups) : groups_(groups) {
    for (std::size_t i = 0; i < groups.size(); ++i) {
      for (std::size_t j = i + 1; j < groups.size(); ++j) {
        const std::uint64_t pairs = std::uint64_t{groups[i].size()} * groups[j].size();
        if (pairs == 0) continue;
        total_ += pairs;
        stretches_.push_back({i, j, total_});
      }
    }
  }

  std::uint64_t size() const { return total_; }

  std::pair<int, int> operator[](std::uint64_t rank) const {
    const auto stretch = std::upper_bound(stretches_.begin(), stretches_.end(), rank,
                                          [](std::uint64_t r, const Stretch& s) { return r < s.end; });
    const std::vector<int>& first = groups_[stretch->first];
    const std::vector<int>& second = groups_[stretch->second];
    const std::uint64_t within = rank - (stretch->end - std::uint64_t{first.size()} * second.size());
    return {first[static_cast<std::size_t>(within / second.size())],
            second[static_cast<std::size_t>(within % second.size())]};
  }

 private:
  struct Stretch {
    std::size_t first, second;
    std::uint64_t end;
  };
  const Groups& groups_;
  std::vector<Stretch> stretches_;
  std::uint64_t total_ = 0;
};

// The index into kSplits of the split of `quartet` that pairs x with y:
// kSplits pairs the first taxon with the second, third and fourth in turn.
std::int8_t split_pairing(const Quartet& quartet, int x, int y) {
  const auto place = [&](int taxon) {
    return static_cast<int>(std::find(quartet.begin(), quartet.end(), static_cast<std::size_t>(taxon)) -
                            quartet.begin());
  };
  const int px = place(x), py = place(y);
  const int partner_of_first = px == 0 ? py : py == 0 ? px : 6 - px - py;
  return static_cast<std::int8_t>(partner_of_first - 1);
}

void add_quartet(DecidingQuartets& deciding, int a, int b, int c, int d) {
  Quartet quartet{static_cast<std::size_t>(a), static_cast<std::size_t>(b), static_cast<std::size_t>(c),
                  static_cast<std::size_t>(d)};
  std::sort(quartet.begin(), quartet.end());
  deciding.quartets.push_back(quartet);
  deciding.resolutions.push_back(
      {split_pairing(quartet, a, b), split_pairing(quartet, a, c), split_pairing(quartet, a, d)});
}

// Every rank below `total`, or `wanted` of them drawn with `seed`, in order.
void for_each_chosen_rank(std::uint64_t total, std::optional<std::uint64_t> wanted, std::uint64_t seed,
                          const std::function<void(std::uint64_t)>& visit) {
  if (!wanted || *wanted >= total) {
    for (std::uint64_t r = 0; r < total; ++r) visit(r);
    return;
  }
  std::vector<std::uint64_t> drawn = distinct_sample(total, *wanted, seed);
  std::sort(drawn.begin(), drawn.end());
  for (const std::uint64_t r : drawn) visit(r);
}

}  // namespace

Tree without_unary_nodes(const Tree& tree) {
  const auto through = [&](int node) {
    while (tree.nodes[static_cast<std::size_t>(node)].taxon < 0 &&
           tree.nodes[static_cast<std::size_t>(node)].children.size() == 1)
      node = tree.nodes[static_cast<std::size_t>(node)].children[0];
    return node;
  };
  Tree result;
  result.taxon_count = tree.taxon_count;
  result.nodes.emplace_back();
  std::vector<std::pair<int, std::size_t>> pending{{through(0), 0}};
  while (!pending.empty()) {
    const auto [old, index] = pending.back();
    pending.pop_back();
    result.nodes[index].taxon = tree.nodes[static_cast<std::size_t>(old)].taxon;
    for (const int child : tree.nodes[static_cast<std::size_t>(old)].children) {
      result.nodes[index].children.push_back(static_cast<int>(result.nodes.size()));
      pending.push_back({through(child), result.nodes.size()});
      result.nodes.emplace_back();
    }
  }
  return result;
}

std::vector<std::uint64_t> deciding_quartet_counts(const Tree& tree) {
  const LeafOrder order = leaf_order(tree);
  std::vector<std::uint64_t> counts;
  for (const BranchSubtrees& subtrees : subtrees_of_branches(tree)) {
    const Around around = taxa_around(subtrees, order);
    counts.push_back(GroupPairs(around.near).size() * GroupPairs(around.far).size());
  }
  return counts;
}

DecidingQuartets deciding_quartets(const Tree& tree, std::optional<std::uint64_t> per_branch, std::uint64_t seed) {
  DecidingQuartets deciding;
  const LeafOrder order = leaf_order(tree);
  std::uint64_t seeds = seed;
  for (const BranchSubtrees& subtrees : subtrees_of_branches(tree)) {
    deciding.branches.push_back({subtrees.node, subtrees.split});
    const Around around = taxa_around(subtrees, order);
    const GroupPairs near(around.near), far(around.far);
    const std::uint64_t total = near.size() * far.size();
    deciding.decided.push_back(total);
    for_each_chosen_rank(total, per_branch, splitmix64(seeds), [&](std::uint64_t rank) {
      const auto [a, b] = near[rank / far.size()];
      const auto [c, d] = far[rank % far.size()];
      add_quartet(deciding, a, b, c, d);
    });
    deciding.ends.push_back(deciding.quartets.size());
  }
  return deciding;
}

BranchSupportCount::BranchSupportCount(const DecidingQuartets& deciding, QuartetWeighting weighting)
    : deciding_(deciding), weighting_(weighting), tallies_(deciding.branches.size()) {}

void BranchSupportCount::add(const ScoredQuartet& row) {
  if (deciding_.ends.empty() || next_ >= deciding_.ends.back())
    throw std::invalid_argument("more rows than deciding quartets");
  while (next_ >= deciding_.ends[branch_]) ++branch_;
  const std::array<std::int8_t, 3>& resolution = deciding_.resolutions[static_cast<std::size_t>(next_++)];
  Tally& tally = tallies_[branch_];
  ++tally.quartets;
  const int best = best_split(row.scores);
  for (std::size_t r = 0; r < 3; ++r) {
    const std::size_t split = static_cast<std::size_t>(resolution[r]);
    tally.best[r] += best == resolution[r];
    if (std::isfinite(row.weights[split])) tally.weight[r] += row.weights[split];
  }
  tree_weight_ += assembly_weight(row, resolution[0], weighting_);
}

std::vector<BranchSupport> BranchSupportCount::support() const {
  std::vector<BranchSupport> supports;
  for (const Tally& tally : tallies_) {
    BranchSupport support;
    support.quartets = tally.quartets;
    const std::uint64_t untied = tally.best[0] + tally.best[1] + tally.best[2];
    for (std::size_t r = 0; r < 3; ++r) {
      if (untied > 0) support.share[r] = static_cast<double>(tally.best[r]) / static_cast<double>(untied);
      if (tally.quartets > 0) support.mean_weight[r] = tally.weight[r] / static_cast<double>(tally.quartets);
    }
    supports.push_back(support);
  }
  return supports;
}

std::vector<bool> branches_preferred(const DecidingQuartets& deciding, const std::vector<std::int8_t>& best) {
  std::vector<bool> preferred;
  std::uint64_t start = 0;
  for (const std::uint64_t end : deciding.ends) {
    std::array<std::uint64_t, 3> count{};
    for (std::uint64_t i = start; i < end; ++i) {
      for (std::size_t r = 0; r < 3; ++r)
        count[r] += best[static_cast<std::size_t>(i)] == deciding.resolutions[static_cast<std::size_t>(i)][r];
    }
    preferred.push_back(count[0] > count[1] && count[0] > count[2]);
    start = end;
  }
  return preferred;
}

}  // namespace vesk2
