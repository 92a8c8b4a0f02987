#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vesk2/common/quartet_weighting.h"
#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/tree/branch_support.h"
#include "vesk2/tree/neighbour_joining.h"
#include "vesk2/tree/tree.h"

namespace vesk2 {

// The quartets a branch is first judged on, unless told otherwise.
constexpr std::uint64_t kDefaultBranchQuartets = 16;
// The rounds of interchanges a search makes at most.
constexpr int kMostSearchRounds = 100;

struct SearchOptions {
  std::uint64_t branch_quartets = kDefaultBranchQuartets;
  QuartetWeighting weighting = QuartetWeighting::kAll;
  ScoreReading reading;  // for the calibrated support of kSupport
  std::uint64_t seed = 1;
  int most_rounds = kMostSearchRounds;
  ScoringThreads* threads = nullptr;  // none: the calling thread alone
  // Told how many quartets the cache is about to hold, before they are
  // scored; may throw to stop the search.
  std::function<void(std::uint64_t quartets)> check_cache;
};

struct SearchResult {
  // Binary, but for the branches that no quartet judging them prefers,
  // which are contracted.
  Tree tree;
  // The binary tree the search ended on, before that contraction.
  UnrootedTree binary;
  // Per internal branch of `tree`, as internal_branches gives them, what
  // the quartets that judged it say of it.
  std::vector<BranchSupport> support;
  // Every quartet scored, once, in lexicographic order.
  std::vector<ScoredQuartet> scored;
  int rounds = 0;  // with interchanges, the last one without any not counted
  bool stopped_at_cap = false;
  std::uint64_t interchanges = 0;
  // The tree's measure, the weight of the splits it shows summed over every
  // quartet scored, for the starting tree and the one the search ended on.
  double start_weight = 0.0;
  double end_weight = 0.0;
  bool kept_start = false;  // the end weighed less, so the start was kept
};

// The species tree of a search from the neighbour-joining tree of
// `distances` (n x n by rows; a distance that is not finite counts as twice
// the largest that is): each round judges every internal branch on quartets
// of one taxon from each of its four subtrees, first the
// options.branch_quartets of the taxa nearest to it, then, while the
// branch's choice between its split and its two interchanges is within
// noise, twice as many at a time, drawn across the subtrees, up to every
// quartet around it. An interchange is made where the mean of its paired
// gains over the branch's quartets exceeds twice its standard error; moves
// of branches whose nodes and neighbours are apart are made in one round,
// the largest gain first, and a split an interchange took out is never made
// again. A quartet with no usable site judges nothing. Each quartet is
// scored once, by `scoring`, the same for any threads.
SearchResult search_species_tree(std::size_t taxa, const std::vector<double>& distances, const QuartetScoring& scoring,
                                 const SearchOptions& options);

// The same search from the binary tree `start`, as a bootstrap replicate
// starts from the tree of the alignment itself.
SearchResult search_from_tree(const UnrootedTree& start, const QuartetScoring& scoring, const SearchOptions& options);

}  // namespace vesk2
