#pragma once

#include <string>

#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/species_map.h"

namespace vesk2 {

// The species that the TAXPARTITION `name` of a NEXUS alignment's SETS block
// gives its sequences, each group a species (groups of one name, as
// taxon_name writes it, one species), ordered as a species map orders them:
// by their first sequence. Throws InputError naming the alignment for
// one that is not NEXUS, like find_taxpartition for a name it lacks, and at
// the partition's line for a sequence in two groups or in none, a group
// without a sequence, or fewer than four species.
SpeciesMap species_of_taxpartition(const TaxonAlignment& alignment, const std::string& name);

}  // namespace vesk2
