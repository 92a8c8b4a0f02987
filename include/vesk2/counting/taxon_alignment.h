#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "vesk2/alignment/loci.h"
#include "vesk2/alignment/nexus_reader.h"
#include "vesk2/alignment/vcf_reader.h"
#include "vesk2/common/bootstrap_draw.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/counting/site_matrix.h"

namespace vesk2 {

// An alignment of n taxa, FASTA, PHYLIP, NEXUS, VCF or BCF, from which the pattern counts of
// any four of its sequences come.
class TaxonAlignment {
 public:
  TaxonAlignment(std::vector<std::string> names, std::string path, SiteMatrix matrix,
                 std::optional<NexusSets> sets = std::nullopt, std::optional<Loci> loci = std::nullopt,
                 std::optional<VariantCounts> variants = std::nullopt)
      : names_(std::move(names)),
        path_(std::move(path)),
        matrix_(std::move(matrix)),
        sets_(std::move(sets)),
        loci_(std::move(loci)),
        variants_(variants) {}

  const std::vector<std::string>& names() const { return names_; }
  const std::string& path() const { return path_; }
  const SiteMatrix& matrix() const { return matrix_; }
  // The sets of a NEXUS file's SETS blocks; none for another format.
  const std::optional<NexusSets>& sets() const { return sets_; }
  // The loci of the sites, when they were asked for; the matrix keeps their
  // columns apart when the alignment was read for drawing loci.
  const std::optional<Loci>& loci() const { return loci_; }
  // What the records of a VCF or BCF file were; none for another format.
  const std::optional<VariantCounts>& variants() const { return variants_; }
  // Exactly the counts of those four records read alone, in the quartet's
  // order. Safe to call from several threads at once.
  PatternCounts counts(const Quartet& quartet) const { return matrix_.quartet_counts(quartet); }

 private:
  std::vector<std::string> names_;
  std::string path_;
  SiteMatrix matrix_;
  std::optional<NexusSets> sets_;
  std::optional<Loci> loci_;
  std::optional<VariantCounts> variants_;
};

// Where the loci of an alignment's sites come from, if anywhere.
struct LociSource {
  std::string file;           // a partition file, as read_loci_file reads it; none when empty
  std::string charpartition;  // a CHARPARTITION of the NEXUS alignment's SETS block; none when empty
};

// Told the bytes that reading the alignment holds at its peak so far, as they
// grow: the text of a stream or a gzip file, held in memory as it arrives,
// and for PHYLIP and NEXUS the text and its rows while they are parsed. It
// throws to stop the reading.
using HeldBytesCheck = std::function<void(std::uint64_t bytes)>;

// How a FASTA header gives its record's name.
enum class FastaNames {
  kFirstWord,  // up to the first white space; the rest is a description
  kWholeLine,
};

// Reads the FASTA, relaxed PHYLIP, NEXUS, VCF or BCF file at `path`, plain,
// gzip (bgzip) or a pipe, telling them apart by content. Throws InputError like
// alignment_format, read_alignment, read_phylip, read_nexus and read_vcf, for fewer
// than four sequences or a repeated name, and, where the states are DNA, for
// a byte that is no DNA character, naming its record and column. Bytes after
// gzip data are warned of on `warnings`, if given. The loci of `loci` are
// read once the number of sites is known, before the matrix is built; they
// throw InputError like read_loci_file, find_charpartition and loci_of, and
// for a CHARPARTITION asked of a file that is not NEXUS. With `draw` by loci
// the matrix keeps the columns of each locus apart; else the loci are read
// and checked alone, and the matrix is the same as without them.
// `check_held`, if given, is told the bytes held as they grow. A FASTA
// header gives its name as `fasta_names` says, with one note on `warnings`
// that counts the descriptions dropped; a repeated FASTA name is refused
// with the line of its second header. A VCF or BCF file is read as `vcf`
// says, its loci by CHROM taking the place of `loci`'s; `vcf` asking for
// loci by CHROM or for haplotypes of another format is refused.
TaxonAlignment read_taxon_alignment(const std::string& path, unsigned threads, std::ostream* warnings = nullptr,
                                    StateReading states = StateReading::kBytes, const LociSource& loci = {},
                                    BootstrapDraw draw = BootstrapDraw::kSites, const HeldBytesCheck& check_held = {},
                                    FastaNames fasta_names = FastaNames::kFirstWord, const VcfReading& vcf = {});

// One locus of a set of alignment files, read as read_taxon_alignment reads
// a file without loci, but of one sequence or more. The FASTA headers whose
// descriptions were dropped are added to `dropped_descriptions`, for the set
// to note once, rather than noted on `warnings`.
TaxonAlignment read_locus_alignment(const std::string& path, unsigned threads, std::ostream* warnings,
                                    StateReading states, const HeldBytesCheck& check_held, FastaNames fasta_names,
                                    std::uint64_t& dropped_descriptions);

}  // namespace vesk2
