#include "vesk2/quartets/species_map.h"

#include <cstdint>
#include <map>
#include <unordered_map>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/taxon_name.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/io/list_file.h"

namespace vesk2 {
namespace {

struct MapLine {
  std::string species;
  std::uint64_t line;
};

// Names match as taxon_name writes them, for the sequences and the species.
std::unordered_map<std::string, MapLine> map_lines(std::string_view text, const std::string& path,
                                                   std::map<std::string, MapLine>& species_lines) {
  std::unordered_map<std::string, MapLine> lines;
  for_each_text_line(text, path, [&](std::uint64_t line, std::string_view line_text) {
    const std::vector<std::string> fields = names_of(cut_list_line(line_text, ""), path, line);
    if (fields.empty()) return;
    if (fields.size() != 2) throw InputError(message::species_line_fields(path, line));
    if (!lines.emplace(taxon_name(fields[0]), MapLine{fields[1], line}).second) {
      throw InputError(message::species_mapped_twice(path, line, fields[0]));
    }
    species_lines.emplace(taxon_name(fields[1]), MapLine{fields[1], line});
  });
  return lines;
}

}  // namespace

SpeciesMap parse_species_map(std::string_view text, const std::string& path,
                             const std::vector<std::string>& sequence_names, const std::string& alignment_path) {
  std::map<std::string, MapLine> species_lines;
  const std::unordered_map<std::string, MapLine> lines = map_lines(text, path, species_lines);
  SpeciesMap map;
  std::unordered_map<std::string, std::size_t> index_of_species;
  for (std::size_t s = 0; s < sequence_names.size(); ++s) {
    const auto found = lines.find(taxon_name(sequence_names[s]));
    if (found == lines.end())
      throw InputError(message::sequence_without_species(path, alignment_path, sequence_names[s]));
    const auto [place, added] = index_of_species.emplace(taxon_name(found->second.species), map.species.size());
    if (added) {
      map.species.push_back(found->second.species);
      map.sequences.emplace_back();
    }
    map.sequences[place->second].push_back(s);
  }
  std::uint64_t first_empty_line = 0;
  std::string first_empty;
  for (const auto& [species, first] : species_lines) {
    if (index_of_species.count(species) == 0 && (first_empty_line == 0 || first.line < first_empty_line)) {
      first_empty_line = first.line;
      first_empty = first.species;
    }
  }
  if (first_empty_line != 0) {
    throw InputError(message::species_without_sequence(path, first_empty_line, first_empty, alignment_path));
  }
  if (map.species.size() < kTaxa) throw InputError(message::too_few_species(path, map.species.size()));
  return map;
}

SpeciesMap read_species_map(const std::string& path, const std::vector<std::string>& sequence_names,
                            const std::string& alignment_path) {
  return parse_species_map(read_text_file(path), path, sequence_names, alignment_path);
}

}  // namespace vesk2
