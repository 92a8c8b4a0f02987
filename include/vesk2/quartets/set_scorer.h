#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/taxa.h"
#include "vesk2/scoring/quartet_score.h"

namespace vesk2 {

struct ScoredQuartet {
  Quartet taxa;
  SplitValues scores;
  SplitValues weights;
};

// How far scoring has got, told from the calling thread.
class ScoringProgress {
 public:
  virtual ~ScoringProgress() = default;
  virtual void scored(std::uint64_t done, std::uint64_t total) = 0;
};

struct ScoringOptions {
  int partitions = 1;
  unsigned threads = 1;  // 1: no thread is started
  ScoringProgress* progress = nullptr;
};

// Scores every quartet of `set` as Vesk2 scores four sequences, on up to
// `threads` threads, and hands the results to `write` on the calling thread,
// in the set's order, whatever the number of threads.
void score_quartets(const QuartetSet& set, const QuartetCounts& counts, const ScoringOptions& options,
                    const std::function<void(const ScoredQuartet&)>& write);
// The same for the `count` quartets of `set` from `first` on.
void score_quartets(const QuartetSet& set, std::uint64_t first, std::uint64_t count, const QuartetCounts& counts,
                    const ScoringOptions& options, const std::function<void(const ScoredQuartet&)>& write);

}  // namespace vesk2
