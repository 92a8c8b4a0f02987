#include "vesk2/tree/preferred_branches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vesk2::Bipartition;

// ((0,1),(2,3),(4,5)): three branches, each deciding the quartets of its
// two taxa with one of each other pair.
vesk2::Tree three_cherries() {
  return vesk2::tree_from_bipartitions(6, {Bipartition(6, {0, 1}), Bipartition(6, {2, 3}), Bipartition(6, {4, 5})});
}

std::vector<Bipartition> kept(const vesk2::Tree& tree, const std::vector<vesk2::Quartet>& quartets,
                              const std::vector<std::int8_t>& best) {
  return vesk2::bipartitions(vesk2::without_unpreferred_branches(tree, vesk2::QuartetSet::listed(quartets), best));
}

TEST(PreferredBranches, OnlyABranchThatADecidedQuartetPrefersStays) {
  const vesk2::Tree tree = three_cherries();
  const Bipartition zero_one(6, {0, 1}), two_three(6, {2, 3}), four_five(6, {4, 5});
  const struct {
    std::string what;
    std::vector<vesk2::Quartet> quartets;
    std::vector<std::int8_t> best;  // 0: 12|34, 1: 13|24, 2: 14|23, -1: a tie
    std::vector<Bipartition> kept;
  } cases[] = {
      {"every quartet a tie", {{0, 1, 2, 4}, {2, 3, 0, 4}, {4, 5, 0, 2}}, {-1, -1, -1}, {}},
      {"01|24 prefers 01", {{0, 1, 2, 4}}, {0}, {zero_one}},
      {"02|14 is not the branch's split", {{0, 1, 2, 4}}, {1}, {}},
      // 01|23 agrees with the tree, but 2 and 3 sit in one subtree of the
      // branch 01, and 0 and 1 in one of the branch 23.
      {"01|23 decides no branch", {{0, 1, 2, 3}}, {0}, {}},
      {"the pairs in any order", {{2, 4, 5, 0}}, {2}, {four_five}},
      {"one quartet for each", {{0, 1, 2, 4}, {0, 2, 3, 5}, {1, 3, 4, 5}}, {0, 2, 0}, {zero_one, two_three, four_five}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bipartition> expected = c.kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(kept(tree, c.quartets, c.best), expected);
  }
}

// Rooted on an edge, as a Newick tree of two clades is: 01|23 is one branch
// running through the root.
TEST(PreferredBranches, ABranchThroughARootOfTwoChildren) {
  vesk2::Tree tree;
  tree.taxon_count = 4;
  tree.nodes = {{-1, {1, 2}}, {-1, {3, 4}}, {-1, {5, 6}}, {0, {}}, {1, {}}, {2, {}}, {3, {}}};
  EXPECT_EQ(kept(tree, {{0, 1, 2, 3}}, {0}), std::vector<Bipartition>{Bipartition(4, {2, 3})});
  EXPECT_EQ(kept(tree, {{0, 2, 1, 3}}, {0}), std::vector<Bipartition>{});
}

}  // namespace
