#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "vesk2/tree/max_cut.h"

namespace vesk2 {

void PrintTo(const Bipartition& split, std::ostream* out) {
  *out << '{';
  for (int taxon = 0; taxon < split.taxon_count(); ++taxon) {
    if (split.contains(taxon)) *out << ' ' << taxon;
  }
  *out << " }";
}

namespace {

// A rooted binary tree built by joins, kept as parents: nodes 0..n-1 are the
// taxa, each join adds the next node.
struct JoinedTree {
  int taxon_count;
  std::vector<int> parent;
  std::vector<std::vector<int>> taxa_below;
};

enum class Shape { kCaterpillar, kBalanced, kRandom };

JoinedTree joined_tree(Shape shape, int taxon_count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> label(taxon_count);
  for (int i = 0; i < taxon_count; ++i) label[i] = i;
  std::shuffle(label.begin(), label.end(), random);
  JoinedTree tree{taxon_count, std::vector<int>(taxon_count, -1), {}};
  std::vector<int> clusters;
  for (int i = 0; i < taxon_count; ++i) {
    tree.taxa_below.push_back({i});
    clusters.push_back(i);
  }
  std::sort(clusters.begin(), clusters.end(), [&](int a, int b) { return label[a] < label[b]; });
  auto join = [&](std::size_t first, std::size_t second) {
    const int node = static_cast<int>(tree.parent.size());
    tree.parent.push_back(-1);
    tree.parent[clusters[first]] = tree.parent[clusters[second]] = node;
    std::vector<int> below = tree.taxa_below[clusters[first]];
    below.insert(below.end(), tree.taxa_below[clusters[second]].begin(), tree.taxa_below[clusters[second]].end());
    tree.taxa_below.push_back(below);
    clusters[std::min(first, second)] = node;
    clusters.erase(clusters.begin() + std::max(first, second));
  };
  while (clusters.size() > 1) {
    if (shape == Shape::kCaterpillar) {
      join(0, 1);
    } else if (shape == Shape::kBalanced) {
      for (std::size_t k = 0; k + 1 < clusters.size(); ++k) join(k, k + 1);
    } else {
      const std::size_t first = random() % clusters.size();
      std::size_t second = random() % (clusters.size() - 1);
      join(first, second + (second >= first));
    }
  }
  return tree;
}

std::vector<Bipartition> expected_bipartitions(const JoinedTree& tree) {
  std::set<Bipartition> splits;
  for (std::size_t node = tree.taxon_count; node < tree.parent.size(); ++node) {
    const Bipartition split(tree.taxon_count, tree.taxa_below[node]);
    if (!split.is_trivial()) splits.insert(split);
  }
  return {splits.begin(), splits.end()};
}

// Edges between two nodes: the true pairing of four taxa is the one of least
// total path length.
int path_length(const JoinedTree& tree, int a, int b) {
  std::vector<int> up_from_a;
  for (int node = a; node >= 0; node = tree.parent[node]) up_from_a.push_back(node);
  int steps_b = 0;
  for (int node = b;; node = tree.parent[node], ++steps_b) {
    const auto found = std::find(up_from_a.begin(), up_from_a.end(), node);
    if (found != up_from_a.end()) return steps_b + static_cast<int>(found - up_from_a.begin());
  }
}

using Pairing = std::array<int, 4>;

std::array<Pairing, 3> pairings(int a, int b, int c, int d) { return {{{a, b, c, d}, {a, c, b, d}, {a, d, b, c}}}; }

int true_pairing(const JoinedTree& tree, const std::array<Pairing, 3>& options) {
  int best = 0, best_length = 1 << 30;
  for (int p = 0; p < 3; ++p) {
    const auto& q = options[p];
    const int length = path_length(tree, q[0], q[1]) + path_length(tree, q[2], q[3]);
    if (length < best_length) best = p, best_length = length;
  }
  return best;
}

WeightedQuartet quartet(const Pairing& taxa, float weight) {
  return {{static_cast<std::uint16_t>(taxa[0]), static_cast<std::uint16_t>(taxa[1]),
           static_cast<std::uint16_t>(taxa[2]), static_cast<std::uint16_t>(taxa[3])},
          weight};
}

// Every quartet of the tree, each through `feed` with its three pairings and
// the index of the true one.
template <typename Feed>
void for_each_quartet(const JoinedTree& tree, Feed feed) {
  const int n = tree.taxon_count;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b)
      for (int c = b + 1; c < n; ++c)
        for (int d = c + 1; d < n; ++d) {
          const auto options = pairings(a, b, c, d);
          feed(options, true_pairing(tree, options));
        }
}

std::vector<WeightedQuartet> true_quartets(const JoinedTree& tree) {
  std::vector<WeightedQuartet> quartets;
  for_each_quartet(tree, [&](const auto& options, int truth) { quartets.push_back(quartet(options[truth], 1.0f)); });
  return quartets;
}

const char* shape_name(Shape shape) {
  return shape == Shape::kCaterpillar ? "caterpillar" : shape == Shape::kBalanced ? "balanced" : "random";
}

const Shape kShapes[] = {Shape::kCaterpillar, Shape::kBalanced, Shape::kRandom};

TEST(AssembleTree, AllQuartetsOfATreeGiveItBack) {
  for (const Shape shape : kShapes) {
    for (int n = 4; n <= 12; ++n) {
      SCOPED_TRACE(std::string(shape_name(shape)) + " of " + std::to_string(n));
      const JoinedTree truth = joined_tree(shape, n, 100 + n);
      const Tree tree = assemble_tree(true_quartets(truth), n, 7);
      EXPECT_EQ(bipartitions(tree), expected_bipartitions(truth));
    }
  }
}

TEST(AssembleTree, SurvivesAMinorityOfWrongQuartetsAndPartialSets) {
  constexpr int kTaxa = 20;
  struct Case {
    const char* label;
    double wrong_share;
    double kept_share;
  };
  const Case cases[] = {
      {"10% wrong", 0.10, 1.0},
      {"40% of the quartets", 0.0, 0.40},
      {"30% of the quartets, 5% of them wrong", 0.05, 0.30},
  };
  for (const auto& c : cases) {
    for (const Shape shape : kShapes) {
      SCOPED_TRACE(std::string(c.label) + ", " + shape_name(shape));
      const JoinedTree truth = joined_tree(shape, kTaxa, 5);
      std::mt19937 random(11);
      std::uniform_real_distribution<double> unit(0, 1);
      std::vector<WeightedQuartet> quartets;
      for_each_quartet(truth, [&](const auto& options, int correct) {
        if (unit(random) >= c.kept_share) return;
        const int chosen = unit(random) < c.wrong_share ? (correct + 1 + random() % 2) % 3 : correct;
        quartets.push_back(quartet(options[chosen], 1.0f));
      });
      EXPECT_EQ(bipartitions(assemble_tree(quartets, kTaxa, 3)), expected_bipartitions(truth));
    }
  }
}

TEST(AssembleTree, WeighsAllThreeSplitsAndTies) {
  constexpr int kTaxa = 16;
  const JoinedTree truth = joined_tree(Shape::kRandom, kTaxa, 21);
  std::vector<WeightedQuartet> all_three, with_ties;
  int count = 0;
  for_each_quartet(truth, [&](const auto& options, int correct) {
    for (int p = 0; p < 3; ++p) all_three.push_back(quartet(options[p], p == correct ? 0.5f : 0.25f));
    if (++count % 4 == 0) {
      with_ties.push_back(quartet(options[correct], 0.5f));
      with_ties.push_back(quartet(options[(correct + 1) % 3], 0.5f));
    } else {
      with_ties.push_back(quartet(options[correct], 1.0f));
    }
  });
  EXPECT_EQ(bipartitions(assemble_tree(all_three, kTaxa, 1)), expected_bipartitions(truth));
  EXPECT_EQ(bipartitions(assemble_tree(with_ties, kTaxa, 1)), expected_bipartitions(truth));
}

TEST(AssembleTree, AnEvenTieOfFourTaxaGivesOneOfTheTiedSplitsForEverySeed) {
  const std::vector<WeightedQuartet> tie = {quartet({0, 1, 2, 3}, 0.5f), quartet({0, 2, 1, 3}, 0.5f)};
  const std::vector<Bipartition> first = {Bipartition(4, {0, 1})}, second = {Bipartition(4, {0, 2})};
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    const auto splits = bipartitions(assemble_tree(tie, 4, seed));
    EXPECT_TRUE(splits == first || splits == second);
    EXPECT_EQ(bipartitions(assemble_tree(tie, 4, seed)), splits);
  }
}

TEST(AssembleTree, RejectsWhatItCannotAssemble) {
  const float nan = std::nanf("");
  struct Case {
    const char* label;
    int taxon_count;
    std::vector<WeightedQuartet> quartets;
  };
  const std::vector<Case> cases = {
      {"three taxa", 3, {quartet({0, 1, 2, 0}, 1)}},
      {"taxon out of range", 4, {quartet({0, 1, 2, 4}, 1)}},
      {"taxon twice", 4, {quartet({0, 1, 1, 3}, 1)}},
      {"negative weight", 4, {quartet({0, 1, 2, 3}, -0.5f)}},
      {"weight not a number", 4, {quartet({0, 1, 2, 3}, nan)}},
      {"uncovered taxon", 5, {quartet({0, 1, 2, 3}, 1)}},
      {"covered by no weight", 5, {quartet({0, 1, 2, 3}, 1), quartet({0, 1, 2, 4}, 0)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_THROW(assemble_tree(c.quartets, c.taxon_count, 1), std::invalid_argument);
  }
  EXPECT_EQ(uncovered_taxa({quartet({0, 2, 3, 5}, 1), quartet({0, 1, 2, 4}, 0)}, 7), (std::vector<int>{1, 4, 6}));
}

TEST(AssembleTree, SameSeedSameTree) {
  constexpr int kTaxa = 30;
  const JoinedTree truth = joined_tree(Shape::kRandom, kTaxa, 8);
  std::mt19937 random(2);
  std::vector<WeightedQuartet> quartets;
  for_each_quartet(truth, [&](const auto& options, int) {
    if (random() % 10 == 0) quartets.push_back(quartet(options[random() % 3], 1.0f));
  });
  const Tree first = assemble_tree(quartets, kTaxa, 42);
  const Tree again = assemble_tree(quartets, kTaxa, 42);
  EXPECT_EQ(bipartitions(first), bipartitions(again));
  EXPECT_EQ(bipartitions(first).size(), static_cast<std::size_t>(kTaxa - 3));
}

Tree tree_of(int taxon_count, const std::vector<std::vector<int>>& sides) {
  std::vector<Bipartition> splits;
  for (const auto& side : sides) splits.emplace_back(taxon_count, side);
  return tree_from_bipartitions(taxon_count, splits);
}

TEST(SupportOf, ShareOfReplicatesHoldingEachBranch) {
  const Tree tree = tree_of(6, {{0, 1}, {2, 3}, {4, 5}});
  // ((0,1),(2,3),(4,5)) again, as ((0,1),((2,3),(4,5))): two edges below the root make one branch.
  Tree rerooted;
  rerooted.taxon_count = 6;
  rerooted.nodes.resize(11);
  const std::vector<std::vector<int>> children = {{1, 2}, {5, 6}, {3, 4}, {7, 8}, {9, 10}};
  for (std::size_t node = 0; node < children.size(); ++node) rerooted.nodes[node].children = children[node];
  for (int taxon = 0; taxon < 6; ++taxon) rerooted.nodes[5 + taxon].taxon = taxon;
  const std::vector<Tree> replicates = {
      tree,
      tree_of(6, {{0, 1}, {2, 4}, {3, 5}}),
      tree_of(6, {{0, 2}, {1, 3}, {4, 5}}),
      rerooted,
  };
  const auto support = support_of(tree, replicates);
  std::vector<std::pair<Bipartition, double>> found;
  for (const auto& branch : internal_branches(tree)) {
    ASSERT_TRUE(support[branch.node].has_value());
    found.emplace_back(branch.split, *support[branch.node]);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::pair<Bipartition, double>> expected = {
      {Bipartition(6, {0, 1}), 75.0}, {Bipartition(6, {2, 3}), 50.0}, {Bipartition(6, {4, 5}), 75.0}};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(found, expected);
  std::size_t labelled = 0;
  for (const auto& value : support) labelled += value.has_value();
  EXPECT_EQ(labelled, 3u);
}

}  // namespace
}  // namespace vesk2
