#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/counting/site_matrix.h"

namespace vesk2 {

// An alignment of n taxa, FASTA, PHYLIP or NEXUS, from which the pattern counts of
// any four of its sequences come.
class TaxonAlignment {
 public:
  TaxonAlignment(std::vector<std::string> names, std::string path, SiteMatrix matrix)
      : names_(std::move(names)), path_(std::move(path)), matrix_(std::move(matrix)) {}

  const std::vector<std::string>& names() const { return names_; }
  const std::string& path() const { return path_; }
  const SiteMatrix& matrix() const { return matrix_; }
  // Exactly the counts of those four records read alone, in the quartet's
  // order. Safe to call from several threads at once.
  PatternCounts counts(const Quartet& quartet) const { return matrix_.quartet_counts(quartet); }

 private:
  std::vector<std::string> names_;
  std::string path_;
  SiteMatrix matrix_;
};

// Reads the FASTA, relaxed PHYLIP or NEXUS file at `path`, plain, gzip or a
// pipe, telling them apart by content. Throws InputError like
// alignment_format, read_alignment, read_phylip and read_nexus, for fewer
// than four sequences or a repeated name, and, where the states are DNA, for
// a byte that is no DNA character, naming its record and column. Bytes after
// gzip data are warned of on `warnings`, if given.
TaxonAlignment read_taxon_alignment(const std::string& path, unsigned threads, std::ostream* warnings = nullptr,
                                    StateReading states = StateReading::kBytes);

}  // namespace vesk2
