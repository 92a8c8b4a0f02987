#include "vesk2/quartets/taxa.h"

#include <utility>

#include "vesk2/common/taxon_name.h"
#include "vesk2/quartets/quartet_set.h"

namespace vesk2 {
namespace {

// A name that already belongs to another taxon stands for neither of them,
// so that a quartet file cannot use it for either.
void add_name(std::unordered_map<std::string, std::size_t>& index_of, const std::string& name, std::size_t taxon) {
  const auto [place, added] = index_of.emplace(name, taxon);
  if (!added && place->second != taxon) place->second = kNameOfTwoTaxa;
}

// Plain sequences are groups of one.
std::vector<std::vector<std::size_t>> single_sequences(std::size_t count) {
  std::vector<std::vector<std::size_t>> groups(count);
  for (std::size_t s = 0; s < count; ++s) groups[s] = {s};
  return groups;
}

}  // namespace

Taxa sequences_as_taxa(const TaxonAlignment& alignment, const ScoreReading& reading) {
  Taxa taxa;
  for (const std::string& name : alignment.names()) taxa.names.push_back(taxon_name(name));
  for (std::size_t s = 0; s < taxa.names.size(); ++s) taxa.index_of.emplace(taxa.names[s], s);
  taxa.scoring = quartet_scoring(alignment.matrix(), single_sequences(taxa.names.size()), reading);
  return taxa;
}

Taxa species_as_taxa(const TaxonAlignment& alignment, std::shared_ptr<const SpeciesMap> map,
                     const ScoreReading& reading) {
  Taxa taxa;
  for (const std::string& species : map->species) taxa.names.push_back(taxon_name(species));
  taxa.sequences = map->sequences;
  std::vector<std::size_t> sizes;
  for (const auto& sequences : map->sequences) sizes.push_back(sequences.size());
  taxa.pooled = mean_pooled_quartets(sizes);
  for (std::size_t s = 0; s < map->species.size(); ++s) {
    add_name(taxa.index_of, taxa.names[s], s);
    for (const std::size_t sequence : map->sequences[s])
      add_name(taxa.index_of, taxon_name(alignment.names()[sequence]), s);
  }
  taxa.scoring = quartet_scoring(alignment.matrix(), map->sequences, reading);
  return taxa;
}

// The elementary symmetric sums e_0..e_4 of the sizes, e_4 over C(groups, 4).
double mean_pooled_quartets(const std::vector<std::size_t>& group_sizes) {
  double sums[5] = {1, 0, 0, 0, 0};
  double choices[5] = {1, 0, 0, 0, 0};
  for (const std::size_t size : group_sizes) {
    for (int k = 4; k > 0; --k) {
      sums[k] += sums[k - 1] * static_cast<double>(size);
      choices[k] += choices[k - 1];
    }
  }
  return choices[4] > 0 ? sums[4] / choices[4] : 1.0;
}

}  // namespace vesk2
