#include "vesk2/tree/branch_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vesk2/quartets/quartet_set.h"
#include "vesk2/scoring/three_splits.h"
#include "vesk2/tree/newick.h"

namespace vesk2 {
namespace {

const std::vector<std::string> kNames = {"a", "b", "c", "d", "e", "f", "g", "h"};

Tree tree_of(const std::string& newick) { return without_unary_nodes(read_newick_trees(newick, kNames).at(0)).tree; }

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
}

TEST(WithoutUnaryNodes, TheLengthsOfAChainAddUp) {
  const NewickTree tree = without_unary_nodes(
      read_newick_trees("((((a:0.5)):0.25,b)90:1,(c,((d)x:2)),(e,f,g,h):3):4;", kNames, InnerLabels::kAny).at(0));
  EXPECT_EQ(write_newick(tree.tree, kNames, tree.support, tree.length), "((a:0.75,b)90:1,(c,d:2),(e,f,g,h):3);\n");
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

std::vector<Quartet> every_quartet() {
  std::vector<Quartet> quartets;
  QuartetSet::all(kNames.size()).take(0, 70, quartets);
  return quartets;
}

std::vector<std::set<int>> taxa_below(const Tree& tree) {
  std::vector<std::set<int>> below(tree.nodes.size());
  const std::function<void(int)> fill = [&](int node) {
    const Tree::Node& n = tree.nodes[static_cast<std::size_t>(node)];
    if (n.taxon >= 0) below[static_cast<std::size_t>(node)].insert(n.taxon);
    for (const int child : n.children) {
      fill(child);
      below[static_cast<std::size_t>(node)].insert(below[static_cast<std::size_t>(child)].begin(),
                                                   below[static_cast<std::size_t>(child)].end());
    }
  };
  fill(0);
  return below;
}

// The split of kSplits that pairs taxa x and y of q.
int split_of(const Quartet& q, int x, int y) {
  for (int s = 0; s < 3; ++s) {
    const std::set<int> side = {static_cast<int>(q[static_cast<std::size_t>(kSplits[s].row_taxa[0])]),
                                static_cast<int>(q[static_cast<std::size_t>(kSplits[s].row_taxa[1])])};
    std::set<int> other(q.begin(), q.end());
    for (const int t : side) other.erase(t);
    if (side == std::set<int>{x, y} || other == std::set<int>{x, y}) return s;
  }
  return -1;
}

// The place of every quartet of eight taxa, found the long way: a split is
// shown where some clade holds one of its pairs and nothing else of the
// four, and a quartet decides a branch when its taxa lie in two near and
// two far subtrees around it.
std::map<Quartet, QuartetPlacer::Place> places_by_subtrees(const Tree& tree) {
  const std::vector<std::set<int>> below = taxa_below(tree);
  std::map<Quartet, QuartetPlacer::Place> places;
  for (const Quartet& q : every_quartet()) {
    QuartetPlacer::Place& place = places[q];
    for (const std::set<int>& clade : below) {
      std::vector<int> inside;
      for (const std::size_t t : q) {
        if (clade.count(static_cast<int>(t))) inside.push_back(static_cast<int>(t));
      }
      if (inside.size() == 2) place.shown = split_of(q, inside[0], inside[1]);
    }
  }
  std::set<int> everyone;
  for (int t = 0; t < 8; ++t) everyone.insert(t);
  const std::vector<BranchSubtrees> branches = subtrees_of_branches(tree);
  for (std::size_t b = 0; b < branches.size(); ++b) {
    std::vector<std::set<int>> near, far;
    for (const int child : branches[b].near) near.push_back(below[static_cast<std::size_t>(child)]);
    for (const int sibling : branches[b].far) far.push_back(below[static_cast<std::size_t>(sibling)]);
    if (branches[b].outside >= 0) {
      std::set<int> rest = everyone;
      for (const int t : below[static_cast<std::size_t>(branches[b].outside)]) rest.erase(t);
      far.push_back(rest);
    }
    for (const Quartet& q : every_quartet()) {
      std::map<std::size_t, int> near_taxa, far_taxa;  // by group
      for (const std::size_t t : q) {
        for (std::size_t g = 0; g < near.size(); ++g) {
          if (near[g].count(static_cast<int>(t))) near_taxa[g] = static_cast<int>(t);
        }
        for (std::size_t g = 0; g < far.size(); ++g) {
          if (far[g].count(static_cast<int>(t))) far_taxa[g] = static_cast<int>(t);
        }
      }
      if (near_taxa.size() != 2 || far_taxa.size() != 2) continue;
      const int a = near_taxa.begin()->second, b_ = near_taxa.rbegin()->second;
      const int c = far_taxa.begin()->second, d = far_taxa.rbegin()->second;
      QuartetPlacer::Place& place = places[q];
      place.branch = static_cast<int>(b);
      place.resolutions = {static_cast<std::int8_t>(split_of(q, a, b_)), static_cast<std::int8_t>(split_of(q, a, c)),
                           static_cast<std::int8_t>(split_of(q, a, d))};
    }
  }
  return places;
}

// Rooted on a branch, on a node of three, at a leaf, with polytomies, with
// a chain of one child, and in an order unlike the taxa's.
const char* const kShapes[] = {
    "(((a,b),(c,d)),((e,f),(g,h)));",
    "((a,b),(c,d),((e,f),(g,h)));",
    "(a,(b,(c,(d,(e,(f,(g,h)))))));",
    "((a,(b,(c,d))),((e,f),g),h);",
    "((a,b,c),(d,e),(f,g,h));",
    "((a,b,c,d),(e,f,g,h));",
    "(a,b,c,d,e,f,g,h);",
    "((((a,b)),(c,d)),((e,f),(g,h)));",
    "((h,(c,a)),((e,b),(g,(d,f))));",
    "(((g,(d,f)),(e,b)),(h,(c,a)));",
};

TEST(QuartetPlacer, AsTheSubtreesAroundEachBranchSay) {
  for (const char* shape : kShapes) {
    SCOPED_TRACE(shape);
    const Tree tree = tree_of(shape);
    const QuartetPlacer placer(tree);
    EXPECT_EQ(placer.branches().size(), internal_branches(tree).size());
    std::map<int, std::set<Quartet>> deciding_by_placer;
    for (const auto& [q, expected] : places_by_subtrees(tree)) {
      const QuartetPlacer::Place place = placer.place(q);
      EXPECT_EQ(place.shown, expected.shown) << q[0] << q[1] << q[2] << q[3];
      EXPECT_EQ(place.branch, expected.branch) << q[0] << q[1] << q[2] << q[3];
      if (place.branch >= 0) {
        EXPECT_EQ(place.resolutions, expected.resolutions) << q[0] << q[1] << q[2] << q[3];
        EXPECT_EQ(place.resolutions[0], place.shown);
        deciding_by_placer[place.branch].insert(q);
      }
    }
    const DecidingQuartets deciding = deciding_quartets(tree, std::nullopt, 1);
    for (std::size_t b = 0; b < deciding.branches.size(); ++b) {
      const std::vector<Quartet> listed = quartets_of_branch(deciding, b);
      EXPECT_EQ(deciding_by_placer[static_cast<int>(b)], std::set<Quartet>(listed.begin(), listed.end())) << b;
    }
  }
}

// a b c e: 1 ab|ce is split 0, 2 ac|be split 1, 3 ae|bc split 2; c d a e
// (sorted a c d e): 1 cd|ae is split 2, 2 ca|de split 0, 3 ce|da split 1.
// a c e g decides abcd|efgh; a b e g is ab|eg, two branches apart; a b c d at a node of four is no
// split at all.
TEST(QuartetPlacer, AFewByHand) {
  const QuartetPlacer placer(tree_of(kWritten));
  const struct {
    Quartet q;
    int shown, branch;
    std::array<std::int8_t, 3> resolutions;
  } cases[] = {
      {{0, 1, 2, 4}, 0, 1, {0, 1, 2}},
      {{0, 2, 3, 4}, 2, 2, {2, 0, 1}},
      {{0, 2, 4, 6}, 0, 0, {0, 1, 2}},
      {{0, 1, 4, 6}, 0, -1, {}},
  };
  for (const auto& c : cases) {
    const QuartetPlacer::Place place = placer.place(c.q);
    EXPECT_EQ(place.shown, c.shown) << c.q[3];
    EXPECT_EQ(place.branch, c.branch) << c.q[3];
    if (c.branch >= 0) {
      EXPECT_EQ(place.resolutions, c.resolutions) << c.q[3];
    }
  }
  EXPECT_EQ(QuartetPlacer(tree_of("((a,b,c,d),(e,f,g,h));")).place({0, 1, 2, 3}).shown, -1);
}

TEST(SupportQuartets, EveryQuartetForTheBranchesAndTheWeight) {
  const SupportQuartets all = support_quartets(tree_of(kWritten), std::nullopt, 1);
  std::vector<Quartet> taken;
  all.set.take(0, 100, taken);
  EXPECT_EQ(taken, every_quartet());
  EXPECT_EQ(all.rows.rows, 70u);
  EXPECT_EQ(all.rows.for_branches, 70u);
  EXPECT_EQ(all.rows.weighed, 70u);
  EXPECT_TRUE(all.rows.every_quartet);
  for (std::uint64_t r = 0; r < 70; ++r) EXPECT_TRUE(all.rows.weighs(r));
}

TEST(SupportQuartets, TheWeighedSampleIsTheSameForAnyTreeOfTheTaxa) {
  std::set<Quartet> sample;
  {
    std::vector<Quartet> drawn;
    QuartetSet::random(8, 10, 5).take(0, 10, drawn);
    sample.insert(drawn.begin(), drawn.end());
  }
  for (const char* shape : {kWritten, "((a,c),(b,d),((e,g),(f,h)));", "(a,b,c,d,e,f,g,h);"}) {
    SCOPED_TRACE(shape);
    const Tree tree = tree_of(shape);
    const SupportQuartets drawn = support_quartets(tree, 2, 5);
    std::vector<Quartet> rows;
    drawn.set.take(0, 1000, rows);
    ASSERT_EQ(rows.size(), drawn.rows.rows);
    EXPECT_EQ(std::set<Quartet>(rows.begin(), rows.end()).size(), rows.size());
    const std::vector<Quartet> for_branches = deciding_quartets(tree, 2, 5).quartets;
    EXPECT_EQ(drawn.rows.for_branches, for_branches.size());
    EXPECT_TRUE(std::equal(for_branches.begin(), for_branches.end(), rows.begin()));
    std::set<Quartet> weighed;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (drawn.rows.weighs(r)) weighed.insert(rows[r]);
    }
    EXPECT_EQ(weighed, sample);
    EXPECT_EQ(drawn.rows.weighed, 10u);
    EXPECT_FALSE(drawn.rows.every_quartet);
  }
  const SupportQuartets every = support_quartets(tree_of(kWritten), 14, 5);
  EXPECT_EQ(every.rows.weighed, 70u);
  EXPECT_TRUE(every.rows.every_quartet);
  EXPECT_EQ(every.rows.rows, 70u);
}

TEST(SupportQuartets, TheSampleIsNForEachBranchOfABinaryTree) {
  const struct {
    std::size_t taxa;
    std::uint64_t per_branch, size;
  } cases[] = {
      {8, 2, 10}, {8, 13, 65}, {8, 14, 70}, {8, 1000, 70}, {4, 3, 1}, {3, 5, 0}, {100, ~std::uint64_t{0}, 3921225},
  };
  for (const auto& c : cases) EXPECT_EQ(weighed_sample_size(c.taxa, c.per_branch), c.size) << c.taxa;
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

// The deciding quartets alone, each weighing the tree.
SupportRows rows_of(const std::vector<Quartet>& quartets) {
  return {quartets.size(), quartets.size(), {}, quartets.size(), false};
}

ScoredQuartet with_a_tie(const Quartet& q) {
  ScoredQuartet row = scored_by_true_tree(q);
  if (q == Quartet{0, 1, 2, 4}) row.scores = {2, 2, 2}, row.weights = split_weights(row.scores);
  return row;
}

// On the written tree, with b and c swapped in truth: around ab, a b c y
// shows ac|by (resolution 2) and a b d y shows bd|ay (3), one of those tied;
// around cd likewise; ef, gh and abcd|efgh agree with the truth. Of the 22
// quartets that decide no branch a b c d shows ab|cd against the truth's
// ac|bd, weight 0.2, and the 21 others, a cherry with two taxa of the other
// side, the truth's split, 0.6.
TEST(BranchSupportCount, SharesAndWeightsAgainstAHandCount) {
  const Tree tree = tree_of(kWritten);
  const QuartetPlacer placer(tree);
  const std::vector<Quartet> deciding = deciding_quartets(tree, std::nullopt, 1).quartets;
  const SupportRows deciding_rows = rows_of(deciding);
  const SupportQuartets all = support_quartets(tree, std::nullopt, 1);
  BranchSupportCount on_deciding(placer, deciding_rows, QuartetWeighting::kAll, {});
  for (const Quartet& q : deciding) on_deciding.add(with_a_tie(q));
  BranchSupportCount on_all(placer, all.rows, QuartetWeighting::kAll, {});
  for (const Quartet& q : every_quartet()) on_all.add(with_a_tie(q));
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
  for (const BranchSupportCount* count : {&on_deciding, &on_all}) {
    const std::vector<BranchSupport> support = count->support();
    ASSERT_EQ(support.size(), 5u);
    for (std::size_t b = 0; b < 5; ++b) {
      SCOPED_TRACE(b);
      EXPECT_EQ(support[b].quartets, expected[b].quartets);
      for (std::size_t r = 0; r < 3; ++r) {
        EXPECT_NEAR(support[b].share[r], expected[b].share[r], 1e-12);
        EXPECT_NEAR(support[b].mean_weight[r], expected[b].weight[r], 1e-6);
      }
    }
  }
  const double on_branches = 16 * 0.6 + 7 * 0.2 + third + 8 * 0.2 + 2 * 8 * 0.6;
  EXPECT_NEAR(on_deciding.tree_weight(), on_branches, 1e-5);
  EXPECT_NEAR(on_all.tree_weight(), on_branches + 0.2 + 21 * 0.6, 1e-5);
  std::vector<std::int8_t> best;
  for (const Quartet& q : every_quartet())
    best.push_back(static_cast<std::int8_t>(best_split(scored_by_true_tree(q).scores)));
  const std::vector<bool> preferred = {true, false, false, true, true};
  EXPECT_EQ(branches_preferred(placer, all.rows, all.set, best), preferred);
  std::vector<std::int8_t> best_deciding;
  for (const Quartet& q : deciding)
    best_deciding.push_back(static_cast<std::int8_t>(best_split(scored_by_true_tree(q).scores)));
  EXPECT_EQ(branches_preferred(placer, deciding_rows, QuartetSet::listed(deciding), best_deciding), preferred);
}

// Under --quartet-weights best a quartet adds the split's weight only where
// the split is its best; a quartet the tree leaves unresolved adds nothing.
TEST(BranchSupportCount, TheTreeWeightAsTheAssemblyWeighsSplits) {
  const struct {
    const char* tree;
    double weight;
  } cases[] = {
      {kWritten, (16 + 8 + 8 + 21) * 0.6},
      {"(((a,c),(b,d)),((e,f),(g,h)));", 70 * 0.6},
      {"((a,b,c,d),(e,f,g,h));", 36 * 0.6},  // the 36 with two taxa of each side
      {"(a,b,c,d,e,f,g,h);", 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree);
    const Tree tree = tree_of(c.tree);
    const QuartetPlacer placer(tree);
    const SupportQuartets all = support_quartets(tree, std::nullopt, 1);
    BranchSupportCount count(placer, all.rows, QuartetWeighting::kBest, {});
    for (const Quartet& q : every_quartet()) count.add(scored_by_true_tree(q));
    EXPECT_NEAR(count.tree_weight(), c.weight, 1e-5);
    EXPECT_THROW(count.add(scored_by_true_tree({0, 1, 2, 4})), std::invalid_argument);
  }
}

// Only the sample weighs, and only the quartets drawn for the branches count
// towards them.
TEST(BranchSupportCount, ADrawnSampleWeighsTheTree) {
  const Tree tree = tree_of(kWritten);
  const QuartetPlacer placer(tree);
  const SupportQuartets drawn = support_quartets(tree, 2, 5);
  std::vector<Quartet> rows;
  drawn.set.take(0, 1000, rows);
  BranchSupportCount count(placer, drawn.rows, QuartetWeighting::kAll, {});
  for (const Quartet& q : rows) count.add(scored_by_true_tree(q));
  std::vector<Quartet> sample;
  QuartetSet::random(8, 10, 5).take(0, 10, sample);
  const std::map<Quartet, QuartetPlacer::Place> places = places_by_subtrees(tree);
  double weight = 0.0;
  for (const Quartet& q : sample) {
    const int shown = places.at(q).shown;
    if (shown >= 0) weight += scored_by_true_tree(q).weights[static_cast<std::size_t>(shown)];
  }
  EXPECT_NEAR(count.tree_weight(), weight, 1e-5);
  for (const BranchSupport& branch : count.support()) EXPECT_EQ(branch.quartets, 2u);
}

}  // namespace
}  // namespace vesk2

namespace vesk2 {
namespace {

// Two taxa of each side that share none with another such quartet: as
// many as the smaller side's pairs of two subtrees. A side of singletons
// gives half its taxa; a side whose largest subtree holds more than half
// gives the rest.
TEST(IndependentQuartetCounts, TheQuartetsOfTheBranchThatShareNoTaxon) {
  const struct {
    const char* tree;
    std::vector<std::uint64_t> counts;
  } cases[] = {
      {kWritten, {2, 1, 1, 1, 1}},
      {"(a,(b,(c,(d,(e,(f,(g,h)))))));", {1, 1, 1, 1, 1}},
      {"((a,b,c,d),((e,f),(g,h)));", {2, 1, 1}},
      {"((a,b,c),(d,e,f,g,h));", {1}},
      {"((a,b),(c,d),(e,f,g,h));", {1, 1, 2}},
      {"(a,b,c,d,e,f,g,h);", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tree);
    EXPECT_EQ(independent_quartet_counts(tree_of(c.tree)), c.counts);
  }
}

// exp(e L_1) over the sum of the three, by hand; e is twice the quartets
// that share no taxon.
TEST(LocalSupport, ThePosteriorOfIndependentQuartetsWithTheMeanEvidence) {
  const double l9 = std::log(0.9), l05 = std::log(0.05), l2 = std::log(0.2), l4 = std::log(0.4);
  const struct {
    std::array<double, 3> mean_log;
    double effective, support;
  } cases[] = {
      {{l9, l05, l05}, 1, 0.9},         {{l9, l05, l05}, 2, 0.81 / 0.815}, {{l2, l4, l4}, 1, 0.2},
      {{l2, l4, l4}, 3, 0.008 / 0.136}, {{l4, l2, l4}, 2, 0.16 / 0.36},    {{l4, l4, l4}, 7, 1.0 / 3},
      {{l9, l05, l05}, 0, 1.0 / 3},     {{0, -1000, -1000}, 5, 1.0},       {{-1000, 0, -1000}, 1, 0.0},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(local_support(c.mean_log, c.effective), c.support, 1e-12) << c.mean_log[0] << " " << c.effective;
  }
}

// Every quartet supports its splits 12|34, 13|24 and 14|23 as 0.7, 0.2 and
// 0.1. In the order the quartets' taxa sort, the branch's split is the
// first, 12|34, around abcd|efgh (2 quartets independent, 4 effective), ab
// and gh (1, 2), and the last, 14|23, around cd and ef (1, 2):
// 0.7^4 / (0.7^4 + 0.2^4 + 0.1^4) = 0.2401 / 0.2418, 0.49 / 0.54, and
// 0.01 / 0.54 for cd and ef.
// A branch no quartet of the set decides gets a third.
TEST(LocalSupport, OfEachBranchFromTheLogSupportsOfTheSetsRows) {
  const Tree tree = tree_of(kWritten);
  const std::vector<Quartet> every = every_quartet();
  const SplitValues logs = {static_cast<float>(std::log(0.7)), static_cast<float>(std::log(0.2)),
                            static_cast<float>(std::log(0.1))};
  const std::vector<double> supports =
      local_branch_supports(tree, QuartetSet::listed(every), std::vector<SplitValues>(every.size(), logs));
  const std::vector<double> expected = {0.2401 / 0.2418, 0.49 / 0.54, 0.01 / 0.54, 0.01 / 0.54, 0.49 / 0.54};
  ASSERT_EQ(supports.size(), expected.size());
  for (std::size_t b = 0; b < expected.size(); ++b) EXPECT_NEAR(supports[b], expected[b], 1e-6) << b;
  const std::vector<Quartet> of_ab = {{0, 1, 2, 4}};
  const std::vector<double> one = local_branch_supports(tree, QuartetSet::listed(of_ab), {logs});
  EXPECT_NEAR(one[1], 0.49 / 0.54, 1e-6);
  EXPECT_NEAR(one[0], 1.0 / 3, 1e-12);
}

}  // namespace
}  // namespace vesk2
