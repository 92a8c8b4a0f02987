#include "vesk2/tree/species_tree.h"

#include <algorithm>
#include <cmath>

#include "vesk2/quartets/quartet_support.h"
#include "vesk2/scoring/three_splits.h"
#include "vesk2/tree/preferred_branches.h"

namespace vesk2 {

// A split of no weight pulls nothing, and one of no finite weight (a score
// that is not a number) tells nothing either.
SplitValues assembly_weights(const ScoredQuartet& row, QuartetWeighting weighting, const ScoreReading& reading) {
  SplitValues given =
      weighting == QuartetWeighting::kSupport ? quartet_support(row.scores, row.sites, reading) : row.weights;
  if (weighting == QuartetWeighting::kBest) {
    const int best = best_split(row.scores);
    const float low = std::min({row.scores[0], row.scores[1], row.scores[2]});
    const int tied = (row.scores[0] == low) + (row.scores[1] == low) + (row.scores[2] == low);
    for (std::size_t s = 0; s < 3; ++s) {
      if (best >= 0) {
        given[s] = static_cast<int>(s) == best ? given[s] : 0.0f;
      } else {
        given[s] = row.scores[s] == low ? given[s] / static_cast<float>(tied) : 0.0f;
      }
    }
  }
  for (float& weight : given) weight = weight > 0.0f && std::isfinite(weight) ? weight : 0.0f;
  return given;
}

void AssemblyQuartets::add(const ScoredQuartet& row) {
  const SplitValues weights = assembly_weights(row, weighting_, reading_);
  for (int s = 0; s < 3; ++s) {
    if (weights[static_cast<std::size_t>(s)] > 0.0f) add_split(row, s, weights[static_cast<std::size_t>(s)]);
  }
}

void AssemblyQuartets::reserve(std::uint64_t rows) {
  quartets_.reserve(static_cast<std::size_t>(weighting_ == QuartetWeighting::kBest ? rows : 3 * rows));
}

void AssemblyQuartets::add_split(const ScoredQuartet& row, int split, float weight) {
  const Split& sides = kSplits[static_cast<std::size_t>(split)];
  const auto taxon = [&](int place) { return static_cast<std::uint16_t>(row.taxa[static_cast<std::size_t>(place)]); };
  quartets_.push_back(
      {{taxon(sides.row_taxa[0]), taxon(sides.row_taxa[1]), taxon(sides.col_taxa[0]), taxon(sides.col_taxa[1])},
       weight});
}

SpeciesTreeBuilder::SpeciesTreeBuilder(std::size_t taxon_count, QuartetWeighting weighting, const ScoreReading& reading,
                                       std::uint64_t seed)
    : taxon_count_(static_cast<int>(taxon_count)), seed_(seed), quartets_(weighting, reading) {}

std::vector<int> SpeciesTreeBuilder::uncovered_taxa() const {
  return vesk2::uncovered_taxa(quartets_.quartets(), taxon_count_);
}

Tree SpeciesTreeBuilder::build(const QuartetSet& set, const std::vector<std::int8_t>& best,
                               AssemblyProgress* progress) {
  const Tree assembled = assemble_tree(quartets_.release(), taxon_count_, seed_, progress);
  return without_unpreferred_branches(assembled, set, best);
}

}  // namespace vesk2
