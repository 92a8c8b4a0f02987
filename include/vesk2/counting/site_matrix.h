#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/common/progress.h"
#include "vesk2/common/simd_kernel.h"
#include "vesk2/counting/pattern_counter.h"

namespace vesk2 {

struct SiteMatrixPart;

// The columns of n sequences held in memory: every sequence coded once in one
// alphabet shared by all records, and identical columns merged into one
// unique column with a weight, the number of sites that show it. The pattern
// counts of any quartet come from it without reading the file again.
//
// Unique columns keep the order in which they first appear in the alignment,
// whatever the number of threads that built the matrix. Codes follow byte
// order, so a quartet's patterns come out of the codes already sorted. Each
// code takes a byte per taxon and unique column, stored a block of columns at
// a time with each taxon's codes side by side, so that a quartet streams four
// rows.
//
// Given the locus of each site, columns merge only within a locus: the same
// column in two loci stays two unique columns, one of each, so that the
// sites of a locus can be drawn apart from the others'.
class SiteMatrix {
 public:
  // Every record of `alignment`, read once. Throws InputError like
  // count_patterns: a changed file, a CR inside a line, a binary byte, or more
  // than kMaxCharacters different characters, naming the first record in
  // file order that shows the fault. `locus_of_site`, empty for none, gives
  // each site's locus; std::invalid_argument for another length.
  static SiteMatrix from_alignment(const Alignment& alignment, const CountOptions& options = {},
                                   const std::vector<std::uint32_t>& locus_of_site = {});
  // Sequences already in memory, all of one length, reported under `path`
  // with the names given (parallel to `sequences`). Throws like
  // from_alignment, and std::invalid_argument for sequences of unequal length.
  static SiteMatrix from_sequences(const std::vector<std::string>& sequences, const std::vector<std::string>& names,
                                   const std::string& path, const CountOptions& options = {},
                                   const std::vector<std::uint32_t>& locus_of_site = {});

  // The matrix of the taxa named `names` whose sites are those of `parts`,
  // one part after another, a taxon that a part lacks showing `absent` in
  // each of its sites: the matrix of the alignment that joins the parts
  // end to end. With `parts_apart`, each part's columns are kept apart as a
  // locus of its own. A part is let go of once its columns are in, and
  // `check_held`, if given, is then told the bytes held. Throws InputError
  // under `path` like from_alignment, for more than kMaxCharacters characters.
  static SiteMatrix joined(std::vector<SiteMatrixPart> parts, const std::vector<std::string>& names,
                           const std::string& path, unsigned char absent, bool parts_apart,
                           const std::function<void(std::uint64_t bytes)>& check_held = {});

  std::size_t taxa() const { return taxa_; }
  std::uint64_t sites() const { return sites_; }
  std::size_t unique_columns() const { return weights_.size(); }
  // Sites showing each unique column; they sum to sites().
  const std::vector<std::uint64_t>& weights() const { return weights_; }
  // The locus of each unique column, parallel to weights(); empty for a
  // matrix built without loci.
  const std::vector<std::uint32_t>& locus_of_column() const { return locus_of_column_; }
  // The bytes that the codes stand for, in code order (ascending bytes).
  const std::vector<unsigned char>& alphabet() const { return byte_of_code_; }
  // The code of taxon t in unique column j.
  unsigned char code(std::size_t t, std::size_t j) const;
  // How many cells, of every sequence at every site, hold each code;
  // parallel to alphabet().
  std::vector<std::uint64_t> cells_of_each_code() const;
  // The bytes its codes, weights and loci take.
  std::uint64_t held_bytes() const;

  // The quartet's pattern counts, exactly those count_patterns gives for the
  // same records of the file. Safe to call from several threads at once.
  PatternCounts quartet_counts(const Quartet& quartet, SimdKernel kernel = fastest_simd_kernel()) const;
  // The same with other weights for the unique columns (a bootstrap
  // replicate's, say), parallel to weights(). Columns of weight 0 add no
  // pattern. Throws std::invalid_argument for weights of another length.
  PatternCounts quartet_counts(const Quartet& quartet, const std::vector<std::uint64_t>& weights,
                               SimdKernel kernel = fastest_simd_kernel()) const;

  // Unique columns held in each block of storage.
  static constexpr std::size_t kBlockColumns = std::size_t{1} << 14;

 private:
  class Builder;

  // The codes of taxon t in block b: the block's columns, one byte each.
  const unsigned char* row(std::size_t block, std::size_t t) const;
  std::size_t block_columns(std::size_t block) const;
  PatternCounts count_direct(const Quartet& quartet, const std::uint64_t* weights, SimdKernel kernel) const;
  PatternCounts count_recoded(const Quartet& quartet, const std::uint64_t* weights, std::uint64_t codes) const;
  PatternCounts count_hashed(const Quartet& quartet, const std::uint64_t* weights) const;

  std::size_t taxa_ = 0;
  std::uint64_t sites_ = 0;
  std::vector<std::uint64_t> weights_;
  std::vector<std::uint32_t> locus_of_column_;
  std::vector<unsigned char> byte_of_code_;
  // Bit c set where the taxon shows code c somewhere.
  std::vector<std::uint64_t> codes_of_taxon_;
  // Block b holds unique columns from b * kBlockColumns on, taxon by taxon.
  std::vector<std::vector<unsigned char>> blocks_;
};

// A matrix of some of the taxa of a joined one, and the row of each of its
// taxa there.
struct SiteMatrixPart {
  SiteMatrix matrix;
  std::vector<std::size_t> rows;
};

}  // namespace vesk2
