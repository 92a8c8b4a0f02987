#pragma once

#include <cstdint>
#include <vector>

#include "vesk2/common/quartet_weighting.h"
#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/tree/max_cut.h"
#include "vesk2/tree/tree.h"

namespace vesk2 {

// The most taxa a tree is assembled for (taxa are held in 16 bits).
constexpr std::size_t kMostTreeTaxa = 65536;

// The weights the assembly gives the three splits of a scored quartet (in
// the order of kSplits) under `weighting`: 0 where it leaves a split out.
// The support of kSupport is quartet_support's for scores read as `reading`.
SplitValues assembly_weights(const ScoredQuartet& row, QuartetWeighting weighting, const ScoreReading& reading);

// The weighted splits of scored quartets, as the assembly reads them.
class AssemblyQuartets {
 public:
  AssemblyQuartets(QuartetWeighting weighting, const ScoreReading& reading)
      : weighting_(weighting), reading_(reading) {}
  void add(const ScoredQuartet& row);
  // Room for the splits of `rows` quartets: three each when all feed the
  // assembly, one (ties aside) when the best does.
  void reserve(std::uint64_t rows);
  const std::vector<WeightedQuartet>& quartets() const { return quartets_; }
  std::vector<WeightedQuartet> release() { return std::move(quartets_); }

 private:
  void add_split(const ScoredQuartet& row, int split, float weight);

  QuartetWeighting weighting_;
  ScoreReading reading_;
  std::vector<WeightedQuartet> quartets_;
};

// The one place where a species tree is made from scored quartets, for a
// run and for each of its bootstrap replicates alike: the weighted quartet
// max-cut of their splits, with every branch that no quartet prefers
// contracted, since such a branch is an arbitrary resolution.
class SpeciesTreeBuilder {
 public:
  SpeciesTreeBuilder(std::size_t taxon_count, QuartetWeighting weighting, const ScoreReading& reading,
                     std::uint64_t seed);
  // Room for `rows` quartets, so that a large set is held without regrowing.
  void reserve(std::uint64_t rows) { quartets_.reserve(rows); }
  void add(const ScoredQuartet& row) { quartets_.add(row); }
  // The taxa in no quartet of positive weight, which the assembly cannot place.
  std::vector<int> uncovered_taxa() const;
  // The tree of the quartets added, which are the quartets of `set` in its
  // order; `best` holds each one's best_split. The assembly's steps are told
  // to `progress`, if given. Call once: it hands the splits held over to the
  // assembly.
  Tree build(const QuartetSet& set, const std::vector<std::int8_t>& best, AssemblyProgress* progress = nullptr);

 private:
  int taxon_count_;
  std::uint64_t seed_;
  AssemblyQuartets quartets_;
};

}  // namespace vesk2
