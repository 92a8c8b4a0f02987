#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vesk2/common/bootstrap_draw.h"
#include "vesk2/common/quartet_weighting.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/tree/species_tree.h"

namespace vesk2 {

struct BootstrapOptions {
  std::uint64_t replicates = 0;
  std::uint64_t seed = 1;
  QuartetWeighting weighting = QuartetWeighting::kAll;
  ScoringOptions scoring;
  bool trees = true;  // false: the replicates only rescore, for the support of each quartet
  // By loci, a replicate draws the alignment's loci, then the sites of each
  // (locus_bootstrap_weights); the alignment must have been read for it.
  BootstrapDraw draw = BootstrapDraw::kSites;
  ScoreReading reading = {};  // what kSupport's support is calibrated for
};

// For each quartet of a set, in its order, how many replicates chose each of
// its splits as best (best_split), and how many found their lowest score
// shared (-1). Three counts are kept for each quartet, of 16 bits while the
// replicates fit in them; the ties are the replicates added less the three.
class SplitChoices {
 public:
  static constexpr std::uint64_t kMostNarrowReplicates = 65535;

  SplitChoices() = default;
  // Room for up to `replicates` replicates of `quartets` quartets.
  SplitChoices(std::uint64_t quartets, std::uint64_t replicates);

  // One replicate's best split of each quartet, one a quartet.
  void add(const std::vector<std::int8_t>& best);
  std::uint64_t quartets() const { return (narrow_.size() + wide_.size()) / 3; }
  std::uint64_t replicates() const { return replicates_; }
  // The replicates whose best split of quartet q is `split`, or for -1 whose
  // lowest score is shared.
  std::uint64_t chose(std::uint64_t q, int split) const;
  // Each split's share of the replicates, a replicate whose lowest score is
  // shared counting a third toward each: which splits shared it is not kept.
  SplitValues shares(std::uint64_t q) const;

 private:
  std::vector<std::uint16_t> narrow_;
  std::vector<std::uint32_t> wide_;
  std::uint64_t replicates_ = 0;
};

struct BootstrapResult {
  std::vector<Tree> trees;  // one a replicate, in order
  SplitChoices choices;
};

struct ReplicateResult {
  Tree tree;                      // none when options.trees is false
  std::vector<std::int8_t> best;  // best_split of each quartet of the set, in its order
};

// The weights of the alignment's unique columns in replicate r (from 0),
// drawn with bootstrap_weights(weights, seed, r), or by loci as options.draw
// says. Throws std::invalid_argument for a draw by loci of an alignment not
// read for it.
std::vector<std::uint64_t> replicate_weights(const TaxonAlignment& alignment, std::uint64_t r,
                                             const BootstrapOptions& options);

// Replicate r draws its weights with replicate_weights, rescores every
// quartet of `set` with them and assembles its tree with `seed`. The result depends on the seed and r alone, not on the
// number of threads. The caller has made sure every taxon is covered. Throws std::invalid_argument for a draw by loci
// of an alignment not read for it.
ReplicateResult score_replicate(const QuartetSet& set, std::size_t taxon_count, const ReweightedScoring& scoring,
                                const TaxonAlignment& alignment, std::uint64_t r, const BootstrapOptions& options);

}  // namespace vesk2
