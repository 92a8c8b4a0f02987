#include "vesk2/tree/branch_lengths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vesk2/counting/site_matrix.h"
#include "vesk2/scoring/pair_distances.h"
#include "vesk2/scoring/peer_scores.h"

namespace vesk2 {
namespace {

constexpr double kInfinite = std::numeric_limits<double>::infinity();

std::vector<int> taxa_below(const Tree& tree, int node) {
  const Tree::Node& here = tree.nodes[static_cast<std::size_t>(node)];
  if (here.taxon >= 0) return {here.taxon};
  std::vector<int> taxa;
  for (const int child : here.children) {
    const std::vector<int> below = taxa_below(tree, child);
    taxa.insert(taxa.end(), below.begin(), below.end());
  }
  return taxa;
}

// Each branch's length by its bipartition, the two halves below a root of
// two children added; -1 for a branch given none.
std::map<Bipartition, double> lengths_by_branch(const Tree& tree, const BranchLengths& fit) {
  std::map<Bipartition, double> lengths;
  for (std::size_t node = 1; node < tree.nodes.size(); ++node) {
    const Bipartition split(tree.taxon_count, taxa_below(tree, static_cast<int>(node)));
    const double length = fit.length[node] ? *fit.length[node] : -1.0;
    const auto [at, added] = lengths.emplace(split, length);
    if (!added && at->second >= 0.0) at->second += length;
  }
  return lengths;
}

// Distances by rows from the pairs given; the rest +inf.
std::vector<double> distance_matrix(int n, const std::map<std::pair<int, int>, double>& pairs) {
  std::vector<double> distances(static_cast<std::size_t>(n * n), kInfinite);
  for (int t = 0; t < n; ++t) distances[static_cast<std::size_t>(t * n + t)] = 0.0;
  for (const auto& [pair, d] : pairs) {
    distances[static_cast<std::size_t>(pair.first * n + pair.second)] = d;
    distances[static_cast<std::size_t>(pair.second * n + pair.first)] = d;
  }
  return distances;
}

Bipartition side(int n, std::vector<int> taxa) { return Bipartition(n, taxa); }

// ab|cd, distances off the additive ones (a 1, b 2, c 3, d 4, inner 5) in
// d(b, d) only. The least-squares lengths of a quartet (Rzhetsky and Nei
// 1992): inner (d_ac + d_ad + d_bc + d_bd) / 4 - (d_ab + d_cd) / 2, and
// pendant a d_ab / 2 + (d_ac + d_ad - d_bc - d_bd) / 4, the others alike.
// By hand: inner 41/4 - 5 = 5.25, a 1.5 - 0.75, b 1.5 + 0.75, c 3.5 - 0.75,
// d 3.5 + 0.75.
TEST(FitBranchLengths, QuartetByHand) {
  const std::vector<double> distances =
      distance_matrix(4, {{{0, 1}, 3}, {{2, 3}, 7}, {{0, 2}, 9}, {{0, 3}, 10}, {{1, 2}, 10}, {{1, 3}, 12}});
  const std::vector<Tree> shapes = {
      tree_from_bipartitions(4, {side(4, {2, 3})}),
      Tree{4, {{-1, {1, 2}}, {-1, {3, 4}}, {-1, {5, 6}}, {0, {}}, {1, {}}, {2, {}}, {3, {}}}}};
  for (const Tree& tree : shapes) {
    const BranchLengths fit = fit_branch_lengths(tree, distances);
    EXPECT_EQ(fit.pairs_left_out, 0u);
    EXPECT_EQ(fit.branches_without_length, 0u);
    const std::map<Bipartition, double> lengths = lengths_by_branch(tree, fit);
    const std::vector<std::pair<Bipartition, double>> expected = {{side(4, {0}), 0.75},
                                                                  {side(4, {1}), 2.25},
                                                                  {side(4, {2}), 2.75},
                                                                  {side(4, {3}), 4.25},
                                                                  {side(4, {2, 3}), 5.25}};
    for (const auto& [split, length] : expected) EXPECT_NEAR(lengths.at(split), length, 1e-12);
  }
}

TEST(FitBranchLengths, NegativeLengthsBecomeZero) {
  // Inner branch 4 - 10 = -6 by the formula above.
  const std::vector<double> distances =
      distance_matrix(4, {{{0, 1}, 10}, {{2, 3}, 10}, {{0, 2}, 4}, {{0, 3}, 4}, {{1, 2}, 4}, {{1, 3}, 4}});
  const Tree tree = tree_from_bipartitions(4, {side(4, {2, 3})});
  const std::map<Bipartition, double> lengths = lengths_by_branch(tree, fit_branch_lengths(tree, distances));
  EXPECT_EQ(lengths.at(side(4, {2, 3})), 0.0);
  EXPECT_NEAR(lengths.at(side(4, {0})), 5.0, 1e-12);
}

// ((a,b),c,(d,e)), lengths a 1, b 2, c 3, d 4, e 5, ab 6, de 7.
std::map<std::pair<int, int>, double> five_taxon_distances() {
  return {{{0, 1}, 3},  {{0, 2}, 10}, {{0, 3}, 18}, {{0, 4}, 19}, {{1, 2}, 11},
          {{1, 3}, 19}, {{1, 4}, 20}, {{2, 3}, 14}, {{2, 4}, 15}, {{3, 4}, 9}};
}

TEST(FitBranchLengths, PairsWithoutDistanceLeftOut) {
  const Tree tree = tree_from_bipartitions(5, {side(5, {0, 1}), side(5, {3, 4})});
  std::map<std::pair<int, int>, double> pairs = five_taxon_distances();
  pairs.erase({1, 3});
  const BranchLengths one_out = fit_branch_lengths(tree, distance_matrix(5, pairs));
  EXPECT_EQ(one_out.pairs_left_out, 1u);
  EXPECT_EQ(one_out.branches_without_length, 0u);
  const std::vector<double> truth = {1, 2, 3, 4, 5};
  std::map<Bipartition, double> lengths = lengths_by_branch(tree, one_out);
  for (int t = 0; t < 5; ++t) EXPECT_NEAR(lengths.at(side(5, {t})), truth[static_cast<std::size_t>(t)], 1e-9);
  EXPECT_NEAR(lengths.at(side(5, {0, 1})), 6.0, 1e-9);
  EXPECT_NEAR(lengths.at(side(5, {3, 4})), 7.0, 1e-9);

  // Without any distance to e, d's branch and the branch of d and e trade
  // length, and e's is unconstrained: those three get none.
  for (int t = 0; t < 4; ++t) pairs.erase({t, 4});
  const BranchLengths e_out = fit_branch_lengths(tree, distance_matrix(5, pairs));
  EXPECT_EQ(e_out.pairs_left_out, 5u);
  EXPECT_EQ(e_out.branches_without_length, 3u);
  lengths = lengths_by_branch(tree, e_out);
  for (const Bipartition& split : {side(5, {3}), side(5, {4}), side(5, {3, 4})}) EXPECT_EQ(lengths.at(split), -1.0);
  for (int t = 0; t < 3; ++t) EXPECT_NEAR(lengths.at(side(5, {t})), truth[static_cast<std::size_t>(t)], 1e-9);
  EXPECT_NEAR(lengths.at(side(5, {0, 1})), 6.0, 1e-9);
}

// Sequences evolved under Jukes-Cantor down a tree of known lengths; the
// paralinear distance is then the substitutions per site, and the fit
// recovers the lengths to within the sampling error (about 0.005 for the
// longest pair's distance at 10^5 sites).
TEST(FitBranchLengths, RecoversSimulatedLengths) {
  // ((a:0.05,b:0.2):0.1,c:0.15,(d:0.3,e:0.08):0.12), rooted at the node of c.
  const Tree tree = tree_from_bipartitions(5, {side(5, {0, 1}), side(5, {3, 4})});
  const std::map<Bipartition, double> truth = {{side(5, {0}), 0.05},   {side(5, {1}), 0.2},  {side(5, {2}), 0.15},
                                               {side(5, {3}), 0.3},    {side(5, {4}), 0.08}, {side(5, {0, 1}), 0.1},
                                               {side(5, {3, 4}), 0.12}};
  constexpr std::size_t kSites = 100000;
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<int> base(0, 3);
  std::uniform_real_distribution<double> uniform(0.0, 1.0);
  std::vector<std::string> sequences(tree.nodes.size());
  sequences[0].resize(kSites);
  for (char& letter : sequences[0]) letter = "ACGT"[base(random)];
  std::vector<int> pending = {0};
  while (!pending.empty()) {
    const int node = pending.back();
    pending.pop_back();
    for (const int child : tree.nodes[static_cast<std::size_t>(node)].children) {
      const double t = truth.at(Bipartition(5, taxa_below(tree, child)));
      const double change = 1.0 - std::exp(-4.0 * t / 3.0);  // chance of a fresh uniform base
      std::string& sequence = sequences[static_cast<std::size_t>(child)];
      sequence = sequences[static_cast<std::size_t>(node)];
      for (char& letter : sequence) {
        if (uniform(random) < change) letter = "ACGT"[base(random)];
      }
      pending.push_back(child);
    }
  }
  std::vector<std::string> leaves(5);
  for (const Tree::Node& node : tree.nodes) {
    if (node.taxon >= 0) leaves[static_cast<std::size_t>(node.taxon)] = sequences[&node - tree.nodes.data()];
  }
  const SiteMatrix matrix = SiteMatrix::from_sequences(leaves, {"a", "b", "c", "d", "e"}, "simulated.fa");
  const BranchLengths fit = fit_branch_lengths(tree, paralinear_distances(matrix, {}));
  EXPECT_EQ(fit.pairs_left_out, 0u);
  const std::map<Bipartition, double> lengths = lengths_by_branch(tree, fit);
  for (const auto& [split, length] : truth) EXPECT_NEAR(lengths.at(split), length, 0.015);
}

// A species pair's table is the sum of its sequences' pairs' tables, each
// counting the sites where both show a single base.
TEST(ParalinearDistances, PoolSpeciesPairsAndSkipUnknownBases) {
  const std::vector<std::string> sequences = {"ACGTACGTAA", "ACGTTCGNAC", "ACGAACGTCC", "RCGTACCTAA"};
  const SiteMatrix matrix = SiteMatrix::from_sequences(sequences, {"s1", "s2", "s3", "s4"}, "pooled.fa");
  const auto table_of = [&](std::vector<std::pair<int, int>> pairs) {
    PairCounts table{};
    for (const auto& [x, y] : pairs) {
      for (std::size_t j = 0; j < sequences[0].size(); ++j) {
        const std::size_t bx = std::string("ACGT").find(sequences[static_cast<std::size_t>(x)][j]);
        const std::size_t by = std::string("ACGT").find(sequences[static_cast<std::size_t>(y)][j]);
        if (bx != std::string::npos && by != std::string::npos) table[bx * 4 + by] += 1.0;
      }
    }
    return table;
  };
  const std::vector<double> pooled = paralinear_distances(matrix, {{0, 1}, {2, 3}});
  ASSERT_EQ(pooled.size(), 4u);
  EXPECT_EQ(pooled[0], 0.0);
  EXPECT_DOUBLE_EQ(pooled[1], paralinear_distance(table_of({{0, 2}, {0, 3}, {1, 2}, {1, 3}})));
  EXPECT_DOUBLE_EQ(pooled[2], pooled[1]);
  const std::vector<double> plain = paralinear_distances(matrix, {});
  ASSERT_EQ(plain.size(), 16u);
  EXPECT_DOUBLE_EQ(plain[1 * 4 + 3], paralinear_distance(table_of({{1, 3}})));
}

TEST(ParalinearDistances, UndefinedWithoutABaseOrWithASingularTable) {
  // s1 shows A and C against the same bases of s2, so their table is singular.
  const SiteMatrix matrix =
      SiteMatrix::from_sequences({"AAAACCGG", "ACGTACGT", "AACCGGTT", "ACGTACGT"}, {"s0", "s1", "s2", "s3"}, "t.fa");
  const std::vector<double> distances = paralinear_distances(matrix, {});
  EXPECT_EQ(distances[0 * 4 + 1], kInfinite);
  EXPECT_EQ(distances[1 * 4 + 2], kInfinite);
  EXPECT_NEAR(distances[1 * 4 + 3], 0.0, 1e-12);
}

}  // namespace
}  // namespace vesk2
