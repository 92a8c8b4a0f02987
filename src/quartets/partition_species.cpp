#include "vesk2/quartets/partition_species.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/taxon_name.h"
#include "vesk2/counting/pattern_counter.h"

namespace vesk2 {
namespace {

constexpr std::size_t kNoGroup = std::numeric_limits<std::size_t>::max();

std::vector<std::size_t> group_of_sequences(const TaxonPartition& partition,
                                            const std::vector<std::string>& sequence_names, const std::string& path) {
  std::vector<std::size_t> group_of(sequence_names.size(), kNoGroup);
  for (std::size_t g = 0; g < partition.groups.size(); ++g) {
    const TaxonSet& group = partition.groups[g];
    if (group.taxa.empty()) {
      throw InputError(message::taxpartition_group_empty(path, group.line, partition.name, group.name));
    }
    for (const std::size_t sequence : group.taxa) {
      if (group_of[sequence] != kNoGroup) {
        throw InputError(message::taxpartition_sequence_twice(path, group.line, partition.name,
                                                              sequence_names[sequence],
                                                              partition.groups[group_of[sequence]].name, group.name));
      }
      group_of[sequence] = g;
    }
  }
  const auto left_out = std::find(group_of.begin(), group_of.end(), kNoGroup);
  if (left_out != group_of.end()) {
    throw InputError(message::taxpartition_sequence_left_out(
        path, partition.line, partition.name, sequence_names[static_cast<std::size_t>(left_out - group_of.begin())]));
  }
  return group_of;
}

}  // namespace

SpeciesMap species_of_taxpartition(const TaxonAlignment& alignment, const std::string& name) {
  const std::string& path = alignment.path();
  if (!alignment.sets()) throw InputError(message::partition_outside_nexus(path, "TAXPARTITION"));
  const TaxonPartition& partition = find_taxpartition(*alignment.sets(), name, path);
  const std::vector<std::size_t> group_of = group_of_sequences(partition, alignment.names(), path);
  // Groups of one name are one species, as they are in a species map.
  SpeciesMap map;
  std::unordered_map<std::string, std::size_t> species_of_name;
  for (std::size_t s = 0; s < group_of.size(); ++s) {
    const std::string& species = partition.groups[group_of[s]].name;
    const auto [place, added] = species_of_name.emplace(taxon_name(species), map.species.size());
    if (added) {
      map.species.push_back(species);
      map.sequences.emplace_back();
    }
    map.sequences[place->second].push_back(s);
  }
  if (map.species.size() < kTaxa) {
    throw InputError(message::taxpartition_too_few_species(path, partition.line, partition.name, map.species.size()));
  }
  return map;
}

}  // namespace vesk2
