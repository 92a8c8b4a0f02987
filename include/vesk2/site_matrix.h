#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vesk2/alignment_reader.h"
#include "vesk2/pattern_counter.h"
#include "vesk2/progress.h"

namespace vesk2 {

// The columns of n sequences held in memory: every sequence coded once in one
// alphabet shared by all records, and identical columns merged into one
// unique column with a weight, the number of sites that show it. The pattern
// counts of any quartet come from it without reading the file again.
class SiteMatrix {
 public:
  // Every record of `alignment`, read once. Throws InputError like
  // count_patterns: a changed file, a CR inside a line, a binary byte, or more
  // than kMaxCharacters different characters, naming the first record in
  // file order that shows the fault.
  static SiteMatrix from_alignment(const Alignment& alignment, const CountOptions& options = {});
  // Sequences already in memory, all of one length, reported under `path`
  // with the names given (parallel to `sequences`).
  static SiteMatrix from_sequences(const std::vector<std::string>& sequences, const std::vector<std::string>& names,
                                   const std::string& path);

  std::size_t taxa() const;
  std::uint64_t sites() const;
  std::size_t unique_columns() const;
  // Sites showing each unique column; they sum to sites().
  const std::vector<std::uint64_t>& weights() const;

  // The quartet's pattern counts, exactly those count_patterns gives for the
  // same records of the file.
  PatternCounts quartet_counts(const Quartet& quartet) const;
  // The same with other weights for the unique columns (a bootstrap
  // replicate's, say), parallel to weights().
  PatternCounts quartet_counts(const Quartet& quartet, const std::vector<std::uint64_t>& weights) const;
};

}  // namespace vesk2
