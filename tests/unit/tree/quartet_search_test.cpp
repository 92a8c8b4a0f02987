#include "vesk2/tree/quartet_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "vesk2/quartets/quartet_set.h"
#include "vesk2/tree/branch_support.h"
#include "vesk2/tree/neighbour_joining.h"

namespace vesk2 {
namespace {

// The caterpillar of taxa in `order`, every edge of length 1: a taxon's
// spine node is its place, but the two at each end share one.
std::vector<double> caterpillar_distances(const std::vector<int>& order) {
  const std::size_t n = order.size();
  std::vector<double> distances(n * n, 0.0);
  const auto spine = [n](std::size_t place) { return std::clamp<std::size_t>(place, 1, n - 2); };
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      const double apart = std::fabs(static_cast<double>(spine(i)) - static_cast<double>(spine(j)));
      distances[static_cast<std::size_t>(order[i]) * n + static_cast<std::size_t>(order[j])] = 2.0 + apart;
    }
  }
  return distances;
}

Tree caterpillar(const std::vector<int>& order) {
  std::vector<Bipartition> splits;
  for (std::size_t k = 2; k + 2 <= order.size(); ++k) {
    splits.emplace_back(static_cast<int>(order.size()), std::vector<int>(order.begin(), order.begin() + k));
  }
  return tree_from_bipartitions(static_cast<int>(order.size()), splits);
}

std::vector<int> in_order(int n) {
  std::vector<int> order(static_cast<std::size_t>(n));
  std::iota(order.begin(), order.end(), 0);
  return order;
}

// Scores as a perfect score would on `truth`: its split low, the others high;
// a tree of no branches leaves every quartet tied. Counts what it scores.
class TreeScoring : public QuartetScoring {
 public:
  explicit TreeScoring(const Tree& truth) : placer_(truth) {}
  std::unique_ptr<QuartetScorer> scorer() const override { return std::make_unique<Scorer>(*this); }
  std::uint64_t scored() const { return scored_; }

 private:
  struct Scorer : QuartetScorer {
    explicit Scorer(const TreeScoring& scoring) : of(scoring) {}
    QuartetScore score(const Quartet& quartet) override {
      ++of.scored_;
      const int shown = of.placer_.place(quartet).shown;
      QuartetScore scored{{1.0f, 1.0f, 1.0f}, 1000.0};
      if (shown >= 0) scored.scores[static_cast<std::size_t>(shown)] = 0.2f;
      return scored;
    }
    const TreeScoring& of;
  };
  QuartetPlacer placer_;
  mutable std::atomic<std::uint64_t> scored_{0};
};

TEST(NeighbourJoining, RecoversTheTreeAndLengthsOfAdditiveDistances) {
  const std::vector<int> order = {3, 0, 5, 1, 4, 2, 6};
  const UnrootedTree joined = neighbour_joining(caterpillar_distances(order), order.size());
  EXPECT_EQ(bipartitions(rooted_form(joined)), bipartitions(caterpillar(order)));
  for (std::size_t taxon = 0; taxon < order.size(); ++taxon) {
    ASSERT_EQ(joined.links[taxon].size(), 1u);
    EXPECT_NEAR(joined.links[taxon][0].length, 1.0, 1e-12);
  }
}

TEST(NeighbourJoining, ReadsDistancesThatAreNotFiniteAsLarge) {
  // a and b close, c and d close, every cross pair unknown: ab|cd.
  const double inf = INFINITY;
  const std::vector<double> distances = {0, 1, inf, inf, 1, 0, inf, inf, inf, inf, 0, 1, inf, inf, 1, 0};
  EXPECT_EQ(bipartitions(rooted_form(neighbour_joining(distances, 4))),
            std::vector<Bipartition>{Bipartition(4, {2, 3})});
}

TEST(QuartetSearch, InterchangesFromAWrongStartToTheTreeTheQuartetsShow) {
  const int n = 14;
  const Tree truth = caterpillar(in_order(n));
  TreeScoring scoring(truth);
  // Three pairs of neighbours swapped, each one interchange away.
  std::vector<int> start = in_order(n);
  std::swap(start[3], start[4]);
  std::swap(start[7], start[8]);
  std::swap(start[10], start[11]);
  SearchOptions options;
  options.branch_quartets = 16;
  const SearchResult result = search_species_tree(n, caterpillar_distances(start), scoring, options);
  EXPECT_EQ(bipartitions(result.tree), bipartitions(truth));
  EXPECT_GE(result.interchanges, 3u);
  EXPECT_FALSE(result.kept_start);
  EXPECT_GT(result.end_weight, result.start_weight);
  for (const BranchSupport& branch : result.support) {
    EXPECT_GT(branch.quartets, 0u);
    EXPECT_DOUBLE_EQ(branch.share[0], 1.0);
  }
  // Each quartet once, in lexicographic order, fewer than all of them.
  EXPECT_EQ(scoring.scored(), result.scored.size());
  EXPECT_TRUE(std::is_sorted(result.scored.begin(), result.scored.end(),
                             [](const ScoredQuartet& a, const ScoredQuartet& b) { return a.taxa < b.taxa; }));
  EXPECT_EQ(std::adjacent_find(result.scored.begin(), result.scored.end(),
                               [](const ScoredQuartet& a, const ScoredQuartet& b) { return a.taxa == b.taxa; }),
            result.scored.end());
  EXPECT_LT(result.scored.size(), quartet_count(n));
}

// A replicate's search from the tree a search ended on: the same tree, with
// no interchange left to make; and from the NJ tree, the search itself.
TEST(QuartetSearch, SearchesFromAGivenBinaryTree) {
  const int n = 12;
  const Tree truth = caterpillar(in_order(n));
  TreeScoring scoring(truth);
  std::vector<int> start = in_order(n);
  std::swap(start[3], start[4]);
  std::swap(start[7], start[8]);
  const std::vector<double> distances = caterpillar_distances(start);
  const SearchResult result = search_species_tree(n, distances, scoring, {});
  ASSERT_GT(result.interchanges, 0u);
  EXPECT_EQ(bipartitions(rooted_form(result.binary)), bipartitions(truth));
  const SearchResult again = search_from_tree(result.binary, scoring, {});
  EXPECT_EQ(again.interchanges, 0u);
  EXPECT_EQ(bipartitions(again.tree), bipartitions(result.tree));
  const SearchResult from_nj = search_from_tree(neighbour_joining(distances, n), scoring, {});
  EXPECT_EQ(from_nj.interchanges, result.interchanges);
  EXPECT_EQ(bipartitions(from_nj.tree), bipartitions(result.tree));
}

// Every pair of neighbours swapped: interchanges wanted side by side on
// neighbouring branches, of which a round may make only those apart.
TEST(QuartetSearch, KeepsATreeWhereNeighbouringBranchesWantToMove) {
  const int n = 20;
  const Tree truth = caterpillar(in_order(n));
  TreeScoring scoring(truth);
  std::vector<int> start = in_order(n);
  for (std::size_t i = 2; i + 3 < start.size(); i += 2) std::swap(start[i], start[i + 1]);
  SearchOptions options;
  options.branch_quartets = 16;
  const SearchResult result = search_species_tree(n, caterpillar_distances(start), scoring, options);
  EXPECT_EQ(bipartitions(result.tree), bipartitions(truth));
  EXPECT_GE(result.rounds, 2);
  EXPECT_FALSE(result.stopped_at_cap);
}

TEST(QuartetSearch, StaysAtAStartThatTheQuartetsShowScoringFewQuartets) {
  const int n = 30;
  const Tree truth = caterpillar(in_order(n));
  TreeScoring scoring(truth);
  SearchOptions options;
  options.branch_quartets = 16;
  const SearchResult result = search_species_tree(n, caterpillar_distances(in_order(n)), scoring, options);
  EXPECT_EQ(bipartitions(result.tree), bipartitions(truth));
  EXPECT_EQ(result.rounds, 0);
  // At most the nearest 16 of each of the 27 branches, or every quartet
  // around one where that is fewer than 32.
  EXPECT_LE(result.scored.size(), 27u * 31u);
}

TEST(QuartetSearch, QuartetsThatTellNothingTakeEveryQuartetAndLeaveAStar) {
  const int n = 8;
  TreeScoring scoring(tree_from_bipartitions(n, {}));
  const SearchResult result = search_species_tree(n, caterpillar_distances(in_order(n)), scoring, {});
  EXPECT_TRUE(bipartitions(result.tree).empty());
  EXPECT_EQ(result.interchanges, 0u);
  // Every quartet of one taxon from each subtree around each branch: around
  // {0,1} | {2} {3..7} 1 x 1 x 1 x 5, then 2 x 1 x 1 x 4, 3 x 1 x 1 x 3,
  // 4 x 1 x 1 x 2 and 5 x 1 x 1 x 1.
  EXPECT_EQ(result.scored.size(), 5u + 8u + 9u + 8u + 5u);
}

// The check hears what the cache is about to hold before it is scored, so
// that a search over its memory stops with no more scored than it allowed.
TEST(QuartetSearch, TellsTheCacheCheckItsSizeBeforeScoring) {
  const int n = 14;
  std::vector<int> start = in_order(n);
  std::swap(start[3], start[4]);
  std::vector<std::uint64_t> told;
  SearchOptions options;
  options.check_cache = [&told](std::uint64_t quartets) { told.push_back(quartets); };
  TreeScoring scoring(caterpillar(in_order(n)));
  const SearchResult result = search_species_tree(n, caterpillar_distances(start), scoring, options);
  ASSERT_FALSE(told.empty());
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_EQ(told.back(), result.scored.size());

  struct Over {};
  ASSERT_GE(told.size(), 2u);
  const std::uint64_t allowed = told.back() - 1;
  options.check_cache = [allowed](std::uint64_t quartets) {
    if (quartets > allowed) throw Over{};
  };
  TreeScoring stopped(caterpillar(in_order(n)));
  EXPECT_THROW(search_species_tree(n, caterpillar_distances(start), stopped, options), Over);
  EXPECT_EQ(stopped.scored(), told[told.size() - 2]);
}

TEST(QuartetSearch, IsTheSameForAnyThreads) {
  const int n = 16;
  const std::vector<int> truth_order = {0, 9, 2, 11, 4, 13, 6, 15, 8, 1, 10, 3, 12, 5, 14, 7};
  TreeScoring scoring(caterpillar(truth_order));
  std::vector<int> start = truth_order;
  std::swap(start[5], start[6]);
  const std::vector<double> distances = caterpillar_distances(start);
  SearchOptions options;
  options.branch_quartets = 8;
  const SearchResult alone = search_species_tree(n, distances, scoring, options);
  for (const unsigned threads : {2u, 3u}) {
    ScoringThreads pool(threads);
    options.threads = &pool;
    const SearchResult shared = search_species_tree(n, distances, scoring, options);
    EXPECT_EQ(bipartitions(shared.tree), bipartitions(alone.tree));
    ASSERT_EQ(shared.scored.size(), alone.scored.size());
    for (std::size_t i = 0; i < alone.scored.size(); ++i) EXPECT_EQ(shared.scored[i].taxa, alone.scored[i].taxa);
  }
  EXPECT_EQ(bipartitions(alone.tree), bipartitions(caterpillar(truth_order)));
}

}  // namespace
}  // namespace vesk2
