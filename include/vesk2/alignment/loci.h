#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2/alignment/nexus_reader.h"

namespace vesk2 {

// The loci of an alignment's sites.
struct Loci {
  std::vector<std::string> names;
  std::vector<std::uint32_t> locus_of_site;  // of each site from the first, an index into names
};

// The loci that `sets` give to the `sites` sites of an alignment, in their
// order. Throws InputError naming `path`: at the line of the set, for a
// range past the last site or a site already in another locus (naming both
// and the site); for sites in no locus, how many and the first few; for no
// set at all.
Loci loci_of(const std::vector<CharacterSet>& sets, std::uint64_t sites, const std::string& path);

// The loci of a partition file: either lines as RAxML-NG and IQ-TREE write
// them, `MODEL, name = 1-500, 801-900\3` with any model, or a NEXUS file
// whose SETS block gives CHARSETs, the loci being those of its first
// CHARPARTITION if it has one, else one a CHARSET. '.' stands for the last
// of the `sites` sites. Throws InputError like loci_of, and naming the file
// and the line of a line that is not a partition.
Loci parse_loci(std::string_view text, const std::string& path, std::uint64_t sites);
Loci read_loci_file(const std::string& path, std::uint64_t sites);

}  // namespace vesk2
