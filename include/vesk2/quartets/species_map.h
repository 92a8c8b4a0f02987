#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2 {

// The species of an alignment's sequences.
struct SpeciesMap {
  std::vector<std::string> species;                 // in the order of their first sequence
  std::vector<std::vector<std::size_t>> sequences;  // of each species, by index, in alignment order
};

// Reads a map of two columns, sequence name and species name, separated by
// white space, `#` starting a comment, a name in quotes as cut_list_line
// reads it. Throws InputError naming `path` (and the line) for a malformed
// or repeated line, a quote fault, a sequence of the alignment left out, a
// species without any sequence of it, or fewer than four species.
SpeciesMap parse_species_map(std::string_view text, const std::string& path,
                             const std::vector<std::string>& sequence_names, const std::string& alignment_path);
SpeciesMap read_species_map(const std::string& path, const std::vector<std::string>& sequence_names,
                            const std::string& alignment_path);

}  // namespace vesk2
