#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace vesk2 {

// A taxon's name as the outputs write it and as the inputs are matched: its
// blanks as underscores. Newick and NEXUS read an unquoted underscore as a
// blank, so `Homo_t1` reads back as the taxon `Homo t1` is, and FASTA,
// PHYLIP and NEXUS files of the same taxa give the same names.
inline std::string taxon_name(std::string_view name) {
  std::string written(name);
  std::replace(written.begin(), written.end(), ' ', '_');
  return written;
}

}  // namespace vesk2
