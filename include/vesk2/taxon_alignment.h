#pragma once

#include <string>
#include <vector>

#include "vesk2/alignment_reader.h"
#include "vesk2/pattern_counter.h"

namespace vesk2 {

// An alignment of n taxa, FASTA or PHYLIP, from which the pattern counts of
// any four of its sequences come.
class TaxonAlignment {
 public:
  explicit TaxonAlignment(Alignment alignment) : alignment_(std::move(alignment)) {}

  const std::vector<std::string>& names() const { return alignment_.names; }
  const std::string& path() const { return alignment_.path; }
  // Exactly the counts of those four records read alone, in the quartet's order.
  PatternCounts counts(const Quartet& quartet) const { return count_patterns(alignment_, quartet); }

 private:
  Alignment alignment_;
};

// Reads the FASTA or relaxed PHYLIP file at `path`, plain, gzip or a pipe,
// telling the two apart by content. Throws InputError like read_alignment
// and read_phylip, and for fewer than four sequences or a repeated name.
TaxonAlignment read_taxon_alignment(const std::string& path, unsigned threads);

}  // namespace vesk2
