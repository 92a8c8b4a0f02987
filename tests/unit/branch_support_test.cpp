#include "vesk2/tree/branch_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vesk2/scoring/quartet_score.h"
#include "vesk2/tree/newick.h"

namespace vesk2 {
namespace {

const std::vector<std::string> kNames = {"a", "b", "c", "d", "e", "f", "g", "h"};

Tree tree_of(const std::string& newick) { return without_unary_nodes(read_newick_trees(newick, kNames).at(0).tree); }

// Rooted on the branch abcd|efgh, so that its two edges below the root are one.
const char* const kWritten = "(((a,b),(c,d)),((e,f),(g,h)));";

std::vector<int> side_of(const Branch& branch) {
  std::vector<int> side;
  for (int t = 0; t < branch.split.taxon_count(); ++t) {
    if (branch.split.contains(t)) side.push_back(t);
  }
  return side;
}

std::vector<Quartet> quartets_of_branch(const DecidingQuartets& deciding, std::size_t b) {
  const std::uint64_t start = b == 0 ? 0 : deciding.ends[b - 1];
  return {deciding.quartets.begin() + static_cast<std::ptrdiff_t>(start),
          deciding.quartets.begin() + static_cast<std::ptrdiff_t>(deciding.ends[b])};
}

// Around ab: a | b near, then the sibling cd and the rest efgh far, so one
// of c, d and one of e..h; the root branch takes one of each cherry.
TEST(DecidingQuartets, OneTaxonFromEachSubtreeAroundTheBranch) {
  const DecidingQuartets deciding = deciding_quartets(tree_of(kWritten), std::nullopt, 1);
  ASSERT_EQ(deciding.branches.size(), 5u);
  const std::vector<std::vector<int>> sides = {{4, 5, 6, 7}, {2, 3, 4, 5, 6, 7}, {2, 3}, {4, 5}, {6, 7}};
  for (std::size_t b = 0; b < 5; ++b) EXPECT_EQ(side_of(deciding.branches[b]), sides[b]) << b;
  EXPECT_EQ(deciding.decided, (std::vector<std::uint64_t>{16, 8, 8, 8, 8}));
  EXPECT_EQ(deciding_quartet_counts(tree_of(kWritten)), deciding.decided);
  EXPECT_EQ(deciding.ends, (std::vector<std::uint64_t>{16, 24, 32, 40, 48}));
  std::set<Quartet> around_ab;
  for (const std::size_t x : {2, 3}) {
    for (const std::size_t y : {4, 5, 6, 7}) around_ab.insert({0, 1, x, y});
  }
  const std::vector<Quartet> listed = quartets_of_branch(deciding, 1);
  EXPECT_EQ(std::set<Quartet>(listed.begin(), listed.end()), around_ab);
  // a b c e: 1 ab|ce is split 0, 2 ac|be split 1, 3 ae|bc split 2; c d a e
  // (sorted a c d e): 1 cd|ae is split 2, 2 ca|de split 0, 3 ce|da split 1.
  const auto at = [&](const Quartet& q) {
    return deciding.resolutions[static_cast<std::size_t>(
        std::find(deciding.quartets.begin(), deciding.quartets.end(), q) - deciding.quartets.begin())];
  };
  EXPECT_EQ(at({0, 1, 2, 4}), (std::array<std::int8_t, 3>{0, 1, 2}));
  EXPECT_EQ(at({0, 2, 3, 4}), (std::array<std::int8_t, 3>{2, 0, 1}));
}

TEST(DecidingQuartets, TheSameBranchesRootedOrNot) {
  const auto by_split = [](const DecidingQuartets& deciding) {
    std::map<Bipartition, std::set<Quartet>> quartets;
    for (std::size_t b = 0; b < deciding.branches.size(); ++b) {
      const std::vector<Quartet> listed = quartets_of_branch(deciding, b);
      quartets[deciding.branches[b].split] = std::set<Quartet>(listed.begin(), listed.end());
    }
    return quartets;
  };
  const auto rooted = by_split(deciding_quartets(tree_of(kWritten), std::nullopt, 1));
  for (const char* other :
       {"((a,b),(c,d),((e,f),(g,h)));", "(a,b,((c,d),((e,f),(g,h))));", "((((a,b)),(c,d)),((e:1,f)0.5:2,(g,h))100);"}) {
    EXPECT_EQ(by_split(deciding_quartets(tree_of(other), std::nullopt, 1)), rooted) << other;
  }
}

TEST(DecidingQuartets, AFewDrawnFromEachBranchTheSameForASeed) {
  const Tree tree = tree_of(kWritten);
  const DecidingQuartets all = deciding_quartets(tree, std::nullopt, 1);
  const DecidingQuartets drawn = deciding_quartets(tree, 10, 7);
  EXPECT_EQ(drawn.ends, (std::vector<std::uint64_t>{10, 18, 26, 34, 42}));
  EXPECT_EQ(drawn.decided, all.decided);
  for (std::size_t b = 0; b < 5; ++b) {
    const std::vector<Quartet> every = quartets_of_branch(all, b), some = quartets_of_branch(drawn, b);
    const std::set<Quartet> every_set(every.begin(), every.end()), some_set(some.begin(), some.end());
    EXPECT_EQ(some_set.size(), some.size()) << b;
    EXPECT_TRUE(std::includes(every_set.begin(), every_set.end(), some_set.begin(), some_set.end())) << b;
  }
  EXPECT_EQ(deciding_quartets(tree, 10, 7).quartets, drawn.quartets);
  EXPECT_NE(deciding_quartets(tree, 10, 8).quartets, drawn.quartets);
}

// Scores as the tree (((a,c),(b,d)),((e,f),(g,h))) would give them: 1 for
// the split it shows, 3 for the others, so weights 0.6, 0.2 and 0.2.
ScoredQuartet scored_by_true_tree(const Quartet& q) {
  const std::vector<std::set<std::size_t>> clades = {{0, 2}, {1, 3}, {4, 5}, {6, 7}, {0, 1, 2, 3}};
  ScoredQuartet row{q, {3, 3, 3}, {}, 100, {}};
  for (std::size_t s = 0; s < 3; ++s) {
    const std::set<std::size_t> side = {q[static_cast<std::size_t>(kSplits[s].row_taxa[0])],
                                        q[static_cast<std::size_t>(kSplits[s].row_taxa[1])]};
    for (const auto& clade : clades) {
      std::set<std::size_t> inside;
      for (const std::size_t t : q) {
        if (clade.count(t)) inside.insert(t);
      }
      std::set<std::size_t> other(q.begin(), q.end());
      for (const std::size_t t : side) other.erase(t);
      if (inside == side || inside == other) row.scores[s] = 1;
    }
  }
  row.weights = split_weights(row.scores);
  return row;
}

// On the written tree, with b and c swapped in truth: around ab, a b c y
// shows ac|by (resolution 2) and a b d y shows bd|ay (3), one of those tied;
// around cd likewise; ef, gh and abcd|efgh agree with the truth.
TEST(BranchSupportCount, SharesAndWeightsAgainstAHandCount) {
  const DecidingQuartets deciding = deciding_quartets(tree_of(kWritten), std::nullopt, 1);
  BranchSupportCount count(deciding, QuartetWeighting::kAll);
  for (const Quartet& q : deciding.quartets) {
    ScoredQuartet row = scored_by_true_tree(q);
    if (q == Quartet{0, 1, 2, 4}) row.scores = {2, 2, 2}, row.weights = split_weights(row.scores);
    count.add(row);
  }
  const std::vector<BranchSupport> support = count.support();
  ASSERT_EQ(support.size(), 5u);
  const double third = 1.0 / 3.0;
  const struct {
    std::uint64_t quartets;
    std::array<double, 3> share, weight;
  } expected[] = {
      {16, {1, 0, 0}, {0.6, 0.2, 0.2}},
      {8,
       {0, 3.0 / 7, 4.0 / 7},
       {(7 * 0.2 + third) / 8, (3 * 0.6 + 4 * 0.2 + third) / 8, (4 * 0.6 + 3 * 0.2 + third) / 8}},
      {8, {0, 0.5, 0.5}, {0.2, 0.4, 0.4}},
      {8, {1, 0, 0}, {0.6, 0.2, 0.2}},
      {8, {1, 0, 0}, {0.6, 0.2, 0.2}},
  };
  for (std::size_t b = 0; b < 5; ++b) {
    SCOPED_TRACE(b);
    EXPECT_EQ(support[b].quartets, expected[b].quartets);
    for (std::size_t r = 0; r < 3; ++r) {
      EXPECT_NEAR(support[b].share[r], expected[b].share[r], 1e-12);
      EXPECT_NEAR(support[b].mean_weight[r], expected[b].weight[r], 1e-6);
    }
  }
  EXPECT_NEAR(count.tree_weight(), 16 * 0.6 + 7 * 0.2 + third + 8 * 0.2 + 2 * 8 * 0.6, 1e-5);
  std::vector<std::int8_t> best;
  for (const Quartet& q : deciding.quartets)
    best.push_back(static_cast<std::int8_t>(best_split(scored_by_true_tree(q).scores)));
  EXPECT_EQ(branches_preferred(deciding, best), (std::vector<bool>{true, false, false, true, true}));
}

// Under --quartet-weights best a quartet adds the branch's weight only where
// the branch's split is its best.
TEST(BranchSupportCount, TheTreeWeightAsTheAssemblyWeighsSplits) {
  const DecidingQuartets deciding = deciding_quartets(tree_of(kWritten), std::nullopt, 1);
  BranchSupportCount count(deciding, QuartetWeighting::kBest);
  for (const Quartet& q : deciding.quartets) count.add(scored_by_true_tree(q));
  EXPECT_NEAR(count.tree_weight(), (16 + 8 + 8) * 0.6, 1e-5);
  EXPECT_THROW(count.add(scored_by_true_tree({0, 1, 2, 4})), std::invalid_argument);
}

}  // namespace
}  // namespace vesk2
