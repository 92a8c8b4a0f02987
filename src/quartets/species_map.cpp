#include "vesk2/quartets/species_map.h"

#include <cstdint>
#include <optional>
#include <ostream>
#include <unordered_map>
#include <unordered_set>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/taxon_name.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/io/list_file.h"

namespace vesk2 {
namespace {

// How a map file lays out its lines, told by its first line.
enum class MapForm {
  kColumns,  // sequence species, split by white space (a TSV too)
  kCsv,      // sequence,species
  kAstral,   // species:sequence,sequence,...
};

bool is_name(const ListPiece& piece) { return piece.separator == '\0'; }

bool csv_shape(const ListLine& line) {
  const std::vector<ListPiece>& p = line.pieces;
  return p.size() == 3 && is_name(p[0]) && p[1].separator == ',' && is_name(p[2]);
}

bool astral_shape(const ListLine& line) {
  const std::vector<ListPiece>& p = line.pieces;
  if (p.size() < 3 || p.size() % 2 == 0 || !is_name(p[0]) || p[1].separator != ':') return false;
  for (std::size_t i = 2; i < p.size(); i += 2) {
    if (!is_name(p[i]) || (i + 1 < p.size() && p[i + 1].separator != ',')) return false;
  }
  return true;
}

MapForm form_of(const ListLine& first) {
  if (astral_shape(first)) return MapForm::kAstral;
  if (csv_shape(first)) return MapForm::kCsv;
  return MapForm::kColumns;
}

std::string_view separators_of(MapForm form) {
  switch (form) {
    case MapForm::kAstral:
      return ":,";
    case MapForm::kCsv:
      return ",";
    case MapForm::kColumns:
      break;
  }
  return "";
}

struct MapLine {
  std::string sequence;
  std::string species;
  std::uint64_t line;
};

// The sequence and species pairs of a line of `form`, in the order the line gives them.
std::vector<MapLine> pairs_of(const ListLine& cut, MapForm form, const std::string& path, std::uint64_t line) {
  const std::vector<std::string> names = names_of(cut, path, line);
  std::vector<MapLine> pairs;
  if (names.empty()) return pairs;
  if (form == MapForm::kAstral) {
    if (!astral_shape(cut)) throw InputError(message::astral_species_line(path, line));
    for (std::size_t i = 1; i < names.size(); ++i) pairs.push_back({names[i], names[0], line});
    return pairs;
  }
  if (names.size() != 2 || (form == MapForm::kCsv && !csv_shape(cut))) {
    throw InputError(message::species_line_fields(path, line, form == MapForm::kCsv));
  }
  pairs.push_back({names[0], names[1], line});
  return pairs;
}

// Every pair of the map in file order, each sequence once.
std::vector<MapLine> map_lines(std::string_view text, const std::string& path) {
  std::vector<MapLine> lines;
  std::unordered_set<std::string> sequences;  // as taxon_name writes them, as sequences and species match
  std::optional<MapForm> form;
  for_each_text_line(text, path, [&](std::uint64_t line, std::string_view line_text) {
    if (!form) {
      const ListLine first = cut_list_line(line_text, ":,");
      if (first.fault == QuoteFault::kNone && first.pieces.empty()) return;
      form = form_of(first);
    }
    for (MapLine& pair : pairs_of(cut_list_line(line_text, separators_of(*form)), *form, path, line)) {
      if (!sequences.insert(taxon_name(pair.sequence)).second) {
        throw InputError(message::species_mapped_twice(path, line, pair.sequence));
      }
      lines.push_back(std::move(pair));
    }
  });
  return lines;
}

// The names of the map's sequences that the alignment lacks, and of the
// species left with none, each in the order the map first gives it.
struct Unmatched {
  std::vector<std::string> sequences;
  std::vector<std::string> species;
};

Unmatched unmatched(const std::vector<MapLine>& lines, const std::unordered_set<std::string>& in_alignment,
                    const std::unordered_map<std::string, std::size_t>& index_of_species) {
  Unmatched found;
  std::unordered_set<std::string> dropped;
  for (const MapLine& line : lines) {
    if (in_alignment.count(taxon_name(line.sequence)) != 0) continue;
    found.sequences.push_back(line.sequence);
    const std::string species = taxon_name(line.species);
    if (index_of_species.count(species) == 0 && dropped.insert(species).second) found.species.push_back(line.species);
  }
  return found;
}

}  // namespace

SpeciesMap parse_species_map(std::string_view text, const std::string& path,
                             const std::vector<std::string>& sequence_names, const std::string& alignment_path,
                             std::ostream* warnings) {
  const std::vector<MapLine> lines = map_lines(text, path);
  std::unordered_map<std::string, const MapLine*> line_of_sequence;
  for (const MapLine& line : lines) line_of_sequence.emplace(taxon_name(line.sequence), &line);
  SpeciesMap map;
  std::unordered_map<std::string, std::size_t> index_of_species;
  std::unordered_set<std::string> in_alignment;
  for (std::size_t s = 0; s < sequence_names.size(); ++s) {
    in_alignment.insert(taxon_name(sequence_names[s]));
    const auto found = line_of_sequence.find(taxon_name(sequence_names[s]));
    if (found == line_of_sequence.end())
      throw InputError(message::sequence_without_species(path, alignment_path, sequence_names[s]));
    const auto [place, added] = index_of_species.emplace(taxon_name(found->second->species), map.species.size());
    if (added) {
      map.species.push_back(found->second->species);
      map.sequences.emplace_back();
    }
    map.sequences[place->second].push_back(s);
  }
  const Unmatched left_out = unmatched(lines, in_alignment, index_of_species);
  if (!left_out.sequences.empty() && warnings != nullptr) {
    *warnings << message::sequences_not_in_alignment(path, alignment_path, left_out.sequences, left_out.species)
              << std::flush;
  }
  if (map.species.size() < kTaxa) throw InputError(message::too_few_species(path, map.species.size()));
  return map;
}

SpeciesMap read_species_map(const std::string& path, const std::vector<std::string>& sequence_names,
                            const std::string& alignment_path, std::ostream* warnings) {
  return parse_species_map(read_text_file(path), path, sequence_names, alignment_path, warnings);
}

}  // namespace vesk2
