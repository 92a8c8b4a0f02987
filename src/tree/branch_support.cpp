#include "vesk2/tree/branch_support.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <utility>

#include "vesk2/common/random.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/quartet_support.h"
#include "vesk2/scoring/three_splits.h"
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

void add_quartet(DecidingQuartets& deciding, int a, int b, int c, int d) {
  Quartet quartet{static_cast<std::size_t>(a), static_cast<std::size_t>(b), static_cast<std::size_t>(c),
                  static_cast<std::size_t>(d)};
  std::sort(quartet.begin(), quartet.end());
  deciding.quartets.push_back(quartet);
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

NewickTree without_unary_nodes(const NewickTree& given) {
  const Tree& tree = given.tree;
  const auto of = [](const std::vector<std::optional<double>>& values, int node) {
    return static_cast<std::size_t>(node) < values.size() ? values[static_cast<std::size_t>(node)] : std::nullopt;
  };
  // The node a chain of single children ends in, and the chain's length.
  const auto through = [&](int node) {
    std::optional<double> length = of(given.length, node);
    while (tree.nodes[static_cast<std::size_t>(node)].taxon < 0 &&
           tree.nodes[static_cast<std::size_t>(node)].children.size() == 1) {
      node = tree.nodes[static_cast<std::size_t>(node)].children[0];
      if (const std::optional<double> more = of(given.length, node)) length = length.value_or(0.0) + *more;
    }
    return std::pair{node, length};
  };
  NewickTree result;
  result.tree.taxon_count = tree.taxon_count;
  const auto add_node = [&](const std::pair<int, std::optional<double>>& chain) {
    result.tree.nodes.emplace_back();
    result.tree.nodes.back().taxon = tree.nodes[static_cast<std::size_t>(chain.first)].taxon;
    result.support.push_back(of(given.support, chain.first));
    result.length.push_back(chain.second);
    return result.tree.nodes.size() - 1;
  };
  const auto root = through(0);
  std::vector<std::pair<int, std::size_t>> pending{{root.first, add_node(root)}};
  while (!pending.empty()) {
    const auto [old, index] = pending.back();
    pending.pop_back();
    for (const int child : tree.nodes[static_cast<std::size_t>(old)].children) {
      const auto chain = through(child);
      const std::size_t added = add_node(chain);
      result.tree.nodes[index].children.push_back(static_cast<int>(added));
      pending.push_back({chain.first, added});
    }
  }
  return result;
}

namespace {

std::vector<std::uint64_t> per_branch_around(const Tree& tree, const std::function<std::uint64_t(const Around&)>& of) {
  const LeafOrder order = leaf_order(tree);
  std::vector<std::uint64_t> values;
  for (const BranchSubtrees& subtrees : subtrees_of_branches(tree)) values.push_back(of(taxa_around(subtrees, order)));
  return values;
}

std::uint64_t disjoint_pairs(const Groups& groups) {
  std::uint64_t taxa = 0, largest = 0;
  for (const std::vector<int>& group : groups) {
    taxa += group.size();
    largest = std::max<std::uint64_t>(largest, group.size());
  }
  return std::min(taxa / 2, taxa - largest);
}

}  // namespace

std::vector<std::uint64_t> deciding_quartet_counts(const Tree& tree) {
  return per_branch_around(
      tree, [](const Around& around) { return GroupPairs(around.near).size() * GroupPairs(around.far).size(); });
}

std::vector<std::uint64_t> independent_quartet_counts(const Tree& tree) {
  return per_branch_around(
      tree, [](const Around& around) { return std::min(disjoint_pairs(around.near), disjoint_pairs(around.far)); });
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

namespace {

// The index into kSplits of the split that pairs the quartet's x-th taxon
// with its y-th: kSplits pairs the first with the second, third and fourth
// in turn.
std::int8_t split_pairing(int x, int y) {
  const int partner_of_first = x == 0 ? y : y == 0 ? x : 6 - x - y;
  return static_cast<std::int8_t>(partner_of_first - 1);
}

constexpr std::uint64_t kNodeBits = 0xffffffffu;

int node_of(std::uint64_t meeting) { return static_cast<int>(meeting & kNodeBits); }
std::uint64_t edges_above(std::uint64_t meeting) { return meeting >> 32; }

}  // namespace

// Two taxa meet at the node where the stretches below its children part
// them, so the meeting of any two is the highest of the meetings of the
// neighbours between them: a range minimum, by a sparse table.
QuartetPlacer::QuartetPlacer(const Tree& tree)
    : branches_(internal_branches(tree)),
      branch_of_(tree.nodes.size(), -1),
      parent_(tree.nodes.size(), -1),
      branches_above_(tree.nodes.size(), 0),
      position_(static_cast<std::size_t>(tree.taxon_count), 0) {
  for (std::size_t b = 0; b < branches_.size(); ++b)
    branch_of_[static_cast<std::size_t>(branches_[b].node)] = static_cast<int>(b);
  const LeafOrder order = leaf_order(tree);
  begin_ = order.begin;
  end_ = order.end;
  for (std::size_t p = 0; p < order.taxa.size(); ++p)
    position_[static_cast<std::size_t>(order.taxa[p])] = static_cast<std::uint32_t>(p);
  // The two edges below a root of two children are one branch, so the second weighs nothing.
  const std::vector<int>& root_children = tree.nodes[0].children;
  const int joined = root_children.size() == 2 ? root_children[1] : -1;
  std::vector<std::uint64_t> edges(tree.nodes.size(), 0);
  std::vector<std::uint64_t> neighbours(order.taxa.empty() ? 0 : order.taxa.size() - 1);
  std::vector<int> pending{0};
  while (!pending.empty()) {
    const auto node = static_cast<std::size_t>(pending.back());
    pending.pop_back();
    const std::vector<int>& children = tree.nodes[node].children;
    for (std::size_t c = 0; c < children.size(); ++c) {
      const auto child = static_cast<std::size_t>(children[c]);
      parent_[child] = static_cast<int>(node);
      edges[child] = edges[node] + 1;
      branches_above_[child] = branches_above_[node] + (children[c] == joined ? 0 : 1);
      if (c > 0) neighbours[order.begin[child] - 1] = (edges[node] << 32) | node;
      pending.push_back(children[c]);
    }
  }
  floor_log2_.assign(neighbours.size() + 1, 0);
  for (std::size_t length = 2; length < floor_log2_.size(); ++length) floor_log2_[length] = floor_log2_[length / 2] + 1;
  meetings_.push_back(std::move(neighbours));
  for (std::size_t span = 2; span <= meetings_[0].size(); span *= 2) {
    const std::vector<std::uint64_t>& below = meetings_.back();
    std::vector<std::uint64_t> level(meetings_[0].size() - span + 1);
    for (std::size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + span / 2]);
    meetings_.push_back(std::move(level));
  }
}

// The highest of the meetings of the neighbours from `first` to `last`.
std::uint64_t QuartetPlacer::meeting(std::uint32_t first, std::uint32_t last) const {
  const std::uint8_t level = floor_log2_[last - first];
  const std::vector<std::uint64_t>& spans = meetings_[level];
  return std::min(spans[first], spans[last - (std::uint32_t{1} << level)]);
}

bool QuartetPlacer::under_parent(int node, std::size_t position) const {
  const auto parent = static_cast<std::size_t>(parent_[static_cast<std::size_t>(node)]);
  return begin_[parent] <= position && position < end_[parent];
}

// In the written order a tree shows either the outer pairs or the ends and
// the middle pair of four taxa apart, never the first and third together.
// The split shown has the deeper meetings, and by how much deeper is the
// number of branches between its pairs.
QuartetPlacer::Place QuartetPlacer::place(const Quartet& quartet) const {
  std::array<int, 4> in_order{0, 1, 2, 3};
  std::array<std::uint32_t, 4> at{};
  for (std::size_t i = 0; i < 4; ++i) at[i] = position_[quartet[i]];
  std::sort(in_order.begin(), in_order.end(),
            [&](int x, int y) { return at[static_cast<std::size_t>(x)] < at[static_cast<std::size_t>(y)]; });
  const auto position = [&](std::size_t k) { return at[static_cast<std::size_t>(in_order[k])]; };
  const std::uint64_t first = meeting(position(0), position(1));
  const std::uint64_t middle = meeting(position(1), position(2));
  const std::uint64_t last = meeting(position(2), position(3));
  const std::uint64_t top = std::min({first, middle, last});
  const auto depth = [&](std::uint64_t meeting) {
    return static_cast<std::int64_t>(branches_above_[static_cast<std::size_t>(node_of(meeting))]);
  };
  const std::int64_t outer_pairs = depth(first) + depth(last), ends_and_middle = depth(top) + depth(middle);
  Place place;
  if (outer_pairs == ends_and_middle) return place;
  std::array<int, 4> sides{};  // near a, near b, far c, far d, in written order
  int node = -1;
  if (outer_pairs > ends_and_middle) {
    place.shown = split_pairing(in_order[0], in_order[1]);
    if (outer_pairs - ends_and_middle != 1) return place;
    // Below a root of two children the two pairs meet as high, and its first child names the branch.
    const bool first_near = edges_above(first) >= edges_above(last);
    node = node_of(first_near ? first : last);
    sides = first_near ? in_order : std::array<int, 4>{in_order[2], in_order[3], in_order[0], in_order[1]};
  } else {
    place.shown = split_pairing(in_order[0], in_order[3]);
    if (ends_and_middle - outer_pairs != 1) return place;
    node = node_of(middle);
    sides = {in_order[1], in_order[2], in_order[0], in_order[3]};
  }
  place.branch = branch_of_[static_cast<std::size_t>(node)];
  if (place.branch < 0) return place;
  // The far subtrees run from the parent's other children to the rest of the tree.
  if (!under_parent(node, at[static_cast<std::size_t>(sides[2])]) &&
      under_parent(node, at[static_cast<std::size_t>(sides[3])]))
    std::swap(sides[2], sides[3]);
  place.resolutions = {split_pairing(sides[0], sides[1]), split_pairing(sides[0], sides[2]),
                       split_pairing(sides[0], sides[3])};
  return place;
}

std::uint64_t weighed_sample_size(std::size_t taxa, std::uint64_t per_branch) {
  const std::uint64_t every = quartet_count(taxa);
  const std::uint64_t branches = taxa > 3 ? taxa - 3 : 0;
  if (branches == 0 || per_branch > every / branches) return every;
  return std::min(per_branch * branches, every);
}

namespace {

std::vector<Quartet> sorted(std::vector<Quartet> quartets) {
  std::sort(quartets.begin(), quartets.end());
  return quartets;
}

}  // namespace

SupportQuartets support_quartets(const Tree& tree, std::optional<std::uint64_t> per_branch, std::uint64_t seed) {
  const auto taxa = static_cast<std::size_t>(tree.taxon_count);
  const std::uint64_t every = quartet_count(taxa);
  if (!per_branch) return {QuartetSet::all(taxa), {every, every, {}, every, true}};
  std::vector<Quartet> quartets = deciding_quartets(tree, per_branch, seed).quartets;
  SupportRows rows;
  rows.for_branches = quartets.size();
  rows.weighed = weighed_sample_size(taxa, *per_branch);
  rows.every_quartet = rows.weighed == every;
  std::vector<Quartet> sample;
  QuartetSet::random(taxa, rows.weighed, seed).take(0, static_cast<std::size_t>(rows.weighed), sample);
  if (!rows.every_quartet) {
    const std::vector<Quartet> in_sample = sorted(sample);
    for (const Quartet& q : quartets)
      rows.weighed_for_branches.push_back(std::binary_search(in_sample.begin(), in_sample.end(), q));
  }
  const std::vector<Quartet> for_branches = sorted(quartets);
  for (const Quartet& q : sample) {
    if (!std::binary_search(for_branches.begin(), for_branches.end(), q)) quartets.push_back(q);
  }
  rows.rows = quartets.size();
  return {QuartetSet::listed(std::move(quartets)), std::move(rows)};
}

double local_support(const std::array<double, 3>& mean_log_support, double effective) {
  double others = 0.0;
  for (std::size_t r = 1; r < 3; ++r) others += std::exp(effective * (mean_log_support[r] - mean_log_support[0]));
  return 1.0 / (1.0 + others);
}

double effective_quartets(std::uint64_t independent) { return 2.0 * static_cast<double>(independent); }

void LocalSupportSums::add(const QuartetPlacer::Place& place, const SplitValues& log_support) {
  if (place.branch < 0) return;
  Sum& sum = sums_[static_cast<std::size_t>(place.branch)];
  ++sum.quartets;
  for (std::size_t r = 0; r < 3; ++r) sum.log_support[r] += log_support[static_cast<std::size_t>(place.resolutions[r])];
}

std::vector<double> LocalSupportSums::supports(const std::vector<std::uint64_t>& independent) const {
  std::vector<double> supports;
  for (std::size_t b = 0; b < sums_.size(); ++b) {
    const Sum& sum = sums_[b];
    if (sum.quartets == 0) {
      supports.push_back(1.0 / 3.0);
      continue;
    }
    std::array<double, 3> mean{};
    for (std::size_t r = 0; r < 3; ++r) mean[r] = sum.log_support[r] / static_cast<double>(sum.quartets);
    supports.push_back(local_support(mean, effective_quartets(independent[b])));
  }
  return supports;
}

std::vector<double> local_branch_supports(const Tree& tree, const QuartetSet& set,
                                          const std::vector<SplitValues>& log_supports) {
  constexpr std::size_t kChunk = 4096;
  const QuartetPlacer placer(tree);
  LocalSupportSums sums(placer.branches().size());
  std::vector<Quartet> quartets;
  for (std::uint64_t first = 0; first < log_supports.size(); first += kChunk) {
    set.take(first, kChunk, quartets);
    for (std::size_t i = 0; i < quartets.size(); ++i) {
      sums.add(placer.place(quartets[i]), log_supports[first + i]);
    }
  }
  return sums.supports(independent_quartet_counts(tree));
}

BranchSupportCount::BranchSupportCount(const QuartetPlacer& placer, const SupportRows& rows, QuartetWeighting weighting,
                                       const ScoreReading& reading)
    : placer_(placer),
      rows_(rows),
      weighting_(weighting),
      reading_(reading),
      tallies_(placer.branches().size()),
      local_(placer.branches().size()) {}

void BranchSupportCount::add(const ScoredQuartet& row) {
  if (next_ >= rows_.rows) throw std::invalid_argument("more rows than quartets scored on the tree");
  const std::uint64_t index = next_++;
  const QuartetPlacer::Place place = placer_.place(row.taxa);
  if (place.shown >= 0 && rows_.weighs(index)) {
    tree_weight_ += assembly_weights(row, weighting_, reading_)[static_cast<std::size_t>(place.shown)];
  }
  if (index >= rows_.for_branches || place.branch < 0) return;
  local_.add(place, quartet_log_support(row.scores, row.sites, reading_));
  Tally& tally = tallies_[static_cast<std::size_t>(place.branch)];
  ++tally.quartets;
  const int best = best_split(row.scores);
  for (std::size_t r = 0; r < 3; ++r) {
    const std::int8_t split = place.resolutions[r];
    tally.best[r] += best == split;
    if (std::isfinite(row.weights[static_cast<std::size_t>(split)]))
      tally.weight[r] += row.weights[static_cast<std::size_t>(split)];
  }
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

std::vector<bool> branches_preferred(const QuartetPlacer& placer, const SupportRows& rows, const QuartetSet& set,
                                     const std::vector<std::int8_t>& best) {
  constexpr std::uint64_t kChunk = 4096;
  std::vector<std::array<std::uint64_t, 3>> count(placer.branches().size());
  std::vector<Quartet> quartets;
  for (std::uint64_t first = 0; first < rows.for_branches; first += kChunk) {
    set.take(first, static_cast<std::size_t>(std::min(kChunk, rows.for_branches - first)), quartets);
    for (std::size_t i = 0; i < quartets.size(); ++i) {
      const QuartetPlacer::Place place = placer.place(quartets[i]);
      if (place.branch < 0) continue;
      for (std::size_t r = 0; r < 3; ++r)
        count[static_cast<std::size_t>(place.branch)][r] += best[first + i] == place.resolutions[r];
    }
  }
  std::vector<bool> preferred;
  for (const auto& c : count) preferred.push_back(c[0] > c[1] && c[0] > c[2]);
  return preferred;
}

}  // namespace vesk2
