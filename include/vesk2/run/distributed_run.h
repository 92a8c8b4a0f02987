#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/run/ranks.h"
#include "vesk2/run/run_checkpoint.h"
#include "vesk2/tree/replicates.h"

namespace vesk2 {

// The number of quartets that are sent between ranks, saved to a checkpoint
// and reported to progress in one go. It is fixed, so that a checkpoint
// resumes under any number of ranks.
constexpr std::uint64_t kQuartetsPerChunk = 1024;

// The scoring of a run and its bootstrap replicates, split over the ranks:
// chunk c of the quartets and replicate r go to rank c mod K and r mod K, and
// rank 0 takes the results in order. With a checkpoint (rank 0's; null
// elsewhere, or for none) what it holds is replayed instead of redone, and
// what is finished is saved as it comes. Every rank makes the same calls.
class DistributedRun {
 public:
  DistributedRun(Ranks& ranks, RunCheckpoint* checkpoint) : ranks_(ranks), checkpoint_(checkpoint) {}

  // On rank 0, `write` gets every row, in the set's order.
  void score(const QuartetSet& set, const QuartetScoring& scoring, const ScoringOptions& options,
             const std::function<void(const ScoredQuartet&)>& write);

  // On rank 0, the replicates' trees and the splits they chose for each
  // quartet, and `each` (if any) called with every replicate in order;
  // elsewhere an empty result.
  BootstrapResult bootstrap(const QuartetSet& set, std::size_t taxon_count, const ReweightedScoring& scoring,
                            const TaxonAlignment& alignment, const BootstrapOptions& options,
                            const std::function<void(const ReplicateResult&)>& each = {});

 private:
  bool first() const { return ranks_.rank() == 0; }
  int owner(std::uint64_t unit) const { return static_cast<int>(unit % static_cast<std::uint64_t>(ranks_.count())); }

  Ranks& ranks_;
  RunCheckpoint* checkpoint_;
};

}  // namespace vesk2
