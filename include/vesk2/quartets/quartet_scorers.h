#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vesk2/common/quartet.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/scoring/three_splits.h"

namespace vesk2 {

// What a split of a quartet of DNA states is scored by: Vesk2's score
// (score_dna_splits), the rank-`rank` tail of the raw flattening
// (svd_split_scores) or the four-point condition on paralinear distances
// (paralinear_split_scores). Other states are scored by Vesk2's alone.
enum class ScoreKind { kVesk2, kSvd, kParalinear };

struct ScoreReading {
  StateReading states = StateReading::kDna;
  AmbiguityReading ambiguity = AmbiguityReading::kSkip;
  int partitions = 1;
  // Scores every quartet through the general singular value decomposition,
  // as Vesk2 scores four sequences, rather than through the fixed-size
  // kernel. This applies to Vesk2's score only: the others are exact anyway.
  bool exact = false;
  ScoreKind score = ScoreKind::kVesk2;
  int rank = 4;  // of kSvd
};

struct QuartetScore {
  SplitValues scores;
  double sites;  // the columns, or their summed weight, the counts hold
};

// Scores quartets on one thread, keeping what consecutive quartets share.
class QuartetScorer {
 public:
  virtual ~QuartetScorer() = default;
  virtual QuartetScore score(const Quartet& quartet) = 0;
};

// The scoring of quartets under one weighting of the alignment's columns:
// made ready once, then one scorer for each thread.
class QuartetScoring {
 public:
  virtual ~QuartetScoring() = default;
  virtual std::unique_ptr<QuartetScorer> scorer() const = 0;
};

// The scoring of quartets under the alignment's column weights or a
// replicate's, parallel to the matrix's weights().
using ReweightedScoring = std::function<std::unique_ptr<QuartetScoring>(const std::vector<std::uint64_t>& weights)>;

// The pattern counts of a quartet of taxa. Called from several threads at once.
using QuartetCounts = std::function<PatternCounts(const Quartet&)>;

// Each quartet's `counts` scored as Vesk2 scores four sequences.
std::unique_ptr<QuartetScoring> counts_scoring(QuartetCounts counts, int partitions);

// Calls visit(sequences) for each choice of one sequence from each of the
// quartet's four groups.
template <typename Visit>
void for_each_pooled_quartet(const std::vector<std::vector<std::size_t>>& groups, const Quartet& quartet,
                             Visit&& visit) {
  for (const std::size_t a : groups[quartet[0]]) {
    for (const std::size_t b : groups[quartet[1]]) {
      for (const std::size_t c : groups[quartet[2]]) {
        for (const std::size_t d : groups[quartet[3]]) visit(Quartet{a, b, c, d});
      }
    }
  }
}

// The counts of a quartet of groups (the sequences of four species): the sum
// over every choice of one sequence from each group of that choice's counts.
PatternCounts pooled_counts(const QuartetCounts& counts, const std::vector<std::vector<std::size_t>>& groups,
                            const Quartet& quartet);

// The scoring of quartets of groups of the matrix's sequences (a group of
// one each for plain sequences), under any column weights. The counter is
// chosen here, once for the run; what does not depend on the weights is
// built once. The matrix must outlive the scoring.
//
//   states  ambiguity   groups          counts from
//   bytes   (none)      any             each choice of sequences' byte patterns, pooled
//   dna     distribute  any             each column, codes shared among their bases
//   dna     skip        all of one      the sequences' bit planes (DnaPlanes)
//   dna     skip        some of more    each species' count of each base (SpeciesDnaCounts)
ReweightedScoring quartet_scoring(const SiteMatrix& matrix, std::vector<std::vector<std::size_t>> groups,
                                  const ScoreReading& reading);

}  // namespace vesk2
