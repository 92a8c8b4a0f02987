#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vesk2/common/quartet.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/quartets/species_map.h"

namespace vesk2 {

// The taxa of a run's rows, sequences or species, and the counts of any
// four, under the alignment's column weights or a replicate's. The scoring
// refers to the alignment, which must outlive it.
struct Taxa {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> index_of;  // names a quartet file may use
  std::vector<std::vector<std::size_t>> sequences;        // of each species; none for plain sequences
  double pooled = 1.0;                                    // quartets of sequences in one of taxa
  ReweightedScoring scoring;
};

// Every sequence a taxon of its own.
Taxa sequences_as_taxa(const TaxonAlignment& alignment, const ScoreReading& reading);

// The species of `map` as the taxa, each quartet's counts pooled over its
// species' sequences. A quartet file may name a species, or one of its
// sequences for it, but not a name of both a species and a sequence of
// another species (kNameOfTwoTaxa).
Taxa species_as_taxa(const TaxonAlignment& alignment, std::shared_ptr<const SpeciesMap> map,
                     const ScoreReading& reading);

// The mean, over every four of the groups, of the product of their sizes:
// the quartets of sequences that one quartet of species pools.
double mean_pooled_quartets(const std::vector<std::size_t>& group_sizes);

}  // namespace vesk2
