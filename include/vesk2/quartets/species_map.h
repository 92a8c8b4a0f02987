#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2 {

// The species of an alignment's sequences.
struct SpeciesMap {
  std::vector<std::string> species;                 // in the order of their first sequence
  std::vector<std::vector<std::size_t>> sequences;  // of each species, by index, in alignment order
};

// Reads a map in the form its first line shows: two columns, sequence name
// and species name, split by white space (so a TSV too) or by one comma, or
// ASTRAL's `species:sequence,sequence,...`, one species a line. `#` starts a
// comment, and a name in quotes is read as cut_list_line reads it. The
// sequences the alignment lacks are left out, as are the species left with
// none, with one warning on `warnings`, if given, that counts them: one map
// may serve several alignments. Throws InputError naming `path` (and the
// line) for a malformed line, a sequence mapped twice, a quote fault, a
// sequence of the alignment left out, or fewer than four species.
SpeciesMap parse_species_map(std::string_view text, const std::string& path,
                             const std::vector<std::string>& sequence_names, const std::string& alignment_path,
                             std::ostream* warnings = nullptr);
SpeciesMap read_species_map(const std::string& path, const std::vector<std::string>& sequence_names,
                            const std::string& alignment_path, std::ostream* warnings = nullptr);

}  // namespace vesk2
