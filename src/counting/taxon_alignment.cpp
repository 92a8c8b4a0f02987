#include "vesk2/counting/taxon_alignment.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "vesk2/alignment/alignment_format.h"
#include "vesk2/alignment/nexus_reader.h"
#include "vesk2/alignment/phylip_reader.h"
#include "vesk2/alignment/sequence_cursor.h"
#include "vesk2/alignment/vcf_reader.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/taxon_name.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/io/open_file.h"

namespace vesk2 {
namespace {

std::string read_bytes(const ByteSource& source, std::uint64_t limit) {
  std::string bytes(static_cast<std::size_t>(std::min(source.size(), limit)), '\0');
  bytes.resize(source.read_at(0, bytes.data(), bytes.size()));
  return bytes;
}

// Indexes the blocks of a file as they are read, before its format is
// known. The indexer's failure, at the first byte of a file that is not
// FASTA, waits for the start of the file to tell the format; so a failure of
// the reading itself, such as corrupt gzip data further on, is the one
// reported for a PHYLIP file. A file that starts as neither stops the reading
// once its start is in, or a stream such as /dev/zero would be held until
// memory runs out.
class PatientIndexer {
 public:
  explicit PatientIndexer(const std::string& path) : path_(path), index_(path) {}

  void feed(const char* data, std::size_t n) {
    if (start_.size() < kFormatBytes) {
      start_.append(data, std::min(n, kFormatBytes - start_.size()));
      if (start_.size() == kFormatBytes) alignment_format(start_, false, path_);
    }
    if (!failure_) {
      try {
        index_.feed(data, n);
      } catch (const InputError&) {
        failure_ = std::current_exception();
      }
    }
  }

  FastaIndexer& checked() {
    if (failure_) std::rethrow_exception(failure_);
    return index_;
  }

 private:
  const std::string& path_;
  FastaIndexer index_;
  std::exception_ptr failure_;
  std::string start_;
};

// The PHYLIP and NEXUS readers take the text in one piece; a stream's bytes, held in
// memory, are let go of once copied there.
std::string take_text(OpenedFile& file) {
  std::string text = read_bytes(*file.source, file.source->size());
  file.source.reset();
  return text;
}

// The line of each record's header, for a FASTA file; none for another format.
using HeaderLine = std::function<std::uint64_t(std::size_t record)>;

// The names as taxon_name writes them, checked: two that read as one name
// are one too many. `trimmed` tells that FASTA descriptions were dropped.
std::vector<std::string> checked_names(std::vector<std::string> names, const std::string& path, std::size_t fewest,
                                       const HeaderLine& header_line = {}, bool trimmed = false) {
  for (std::string& name : names) name = taxon_name(name);
  if (names.empty()) throw InputError(message::no_sequences(path));
  if (names.size() < fewest) throw InputError(message::too_few_sequences_for_quartets(path, names.size()));
  std::unordered_set<std::string> seen;
  for (std::size_t s = 0; s < names.size(); ++s) {
    if (seen.insert(names[s]).second) continue;
    if (!header_line) throw InputError(message::repeated_sequence_name(path, names[s]));
    throw InputError(message::repeated_fasta_name(path, header_line(s), names[s], trimmed));
  }
  return names;
}

// A FASTA header's name ends at its first white space, as most phylogenetics
// programs read it; returns how many headers had a description after it.
std::size_t drop_descriptions(std::vector<std::string>& names) {
  constexpr std::string_view kBlanks = " \t";  // other control bytes are refused as binary
  std::size_t dropped = 0;
  for (std::string& name : names) {
    const std::size_t end = name.find_first_of(kBlanks);
    if (end == std::string::npos) continue;
    if (name.find_first_not_of(kBlanks, end) != std::string::npos) ++dropped;
    name.resize(end);
  }
  return dropped;
}

// The first record, in file order, that shows a byte no DNA character is.
std::size_t first_non_dna_record(const SiteMatrix& matrix) {
  const std::vector<unsigned char>& alphabet = matrix.alphabet();
  for (std::size_t t = 0; t < matrix.taxa(); ++t) {
    for (std::size_t j = 0; j < matrix.unique_columns(); ++j) {
      if (dna_bases_of(alphabet[matrix.code(t, j)]) == kNotDna) return t;
    }
  }
  return matrix.taxa();
}

struct FoundByte {
  std::uint64_t column;  // from 0
  unsigned char byte;
};

FoundByte first_non_dna_byte(std::string_view sequence, std::uint64_t before) {
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    const auto byte = static_cast<unsigned char>(sequence[i]);
    if (dna_bases_of(byte) == kNotDna) return {before + i, byte};
  }
  return {before + sequence.size(), 0};
}

// A byte that is no DNA character is reported before the alignment is used
// any further: a DNA alignment that holds one is most likely not the file
// the user meant to give. `line_of(record, column)` is the line of that
// character where the format tells it (0 where not).
template <typename FindInRecord, typename LineOf>
void check_dna_characters(const SiteMatrix& matrix, const std::vector<std::string>& names, const std::string& path,
                          const FindInRecord& find_in_record, const LineOf& line_of) {
  if (is_dna_alphabet(matrix)) return;
  const std::size_t record = first_non_dna_record(matrix);
  const FoundByte found = find_in_record(record);
  throw InputError(message::not_a_dna_character(path, line_of(record, found.column), record + 1, names[record],
                                                found.column + 1, found.byte));
}

std::uint64_t no_line(std::size_t, std::uint64_t) { return 0; }

// The loci of the `sites` sites, `sets` being those of a NEXUS alignment (null
// for another format).
std::optional<Loci> loci_of_sites(const LociSource& source, std::uint64_t sites, const NexusSets* sets,
                                  const std::string& path) {
  if (!source.file.empty()) return read_loci_file(source.file, sites);
  if (source.charpartition.empty()) return std::nullopt;
  // read_taxon_alignment has refused a CHARPARTITION of any other format.
  return loci_of(find_charpartition(*sets, source.charpartition, path).loci, sites, path);
}

// What the matrix is to keep apart.
const std::vector<std::uint32_t>& sites_loci(const std::optional<Loci>& loci, BootstrapDraw draw) {
  static const std::vector<std::uint32_t> none;
  return loci && draw == BootstrapDraw::kLoci ? loci->locus_of_site : none;
}

// What a file read whole into memory gives besides its sequences: a NEXUS
// file's sets, a VCF's loci by CHROM and what its records were.
struct HeldExtras {
  std::optional<NexusSets> sets;
  std::optional<Loci> loci;
  std::optional<VariantCounts> variants;
};

// The sequences of a PHYLIP, NEXUS, VCF or BCF file, read whole into memory.
template <typename LineOf>
TaxonAlignment from_memory(std::vector<std::string> names, const std::vector<std::string>& sequences, HeldExtras extras,
                           const std::string& path, unsigned threads, StateReading states, const LociSource& source,
                           BootstrapDraw draw, std::size_t fewest, const LineOf& line_of) {
  names = checked_names(std::move(names), path, fewest);
  const NexusSets* sets = extras.sets ? &*extras.sets : nullptr;
  std::optional<Loci> loci =
      extras.loci ? std::move(extras.loci) : loci_of_sites(source, sequences[0].size(), sets, path);
  SiteMatrix matrix = SiteMatrix::from_sequences(sequences, names, path, {nullptr, threads}, sites_loci(loci, draw));
  if (states == StateReading::kDna) {
    check_dna_characters(
        matrix, names, path, [&](std::size_t record) { return first_non_dna_byte(sequences[record], 0); }, line_of);
  }
  return TaxonAlignment(std::move(names), path, std::move(matrix), std::move(extras.sets), std::move(loci),
                        extras.variants);
}

Alignment read_fasta(const OpenedFile& file, FastaIndexer& index, const std::string& path, unsigned threads) {
  try {
    return read_opened_alignment(file, index, path, {nullptr, nullptr, threads});
  } catch (const UnequalLengthError& error) {
    throw InputError(
        message::sequence_length_differs(error.path(), error.name(), error.length(), error.earlier_length()));
  }
}

FoundByte first_non_dna_byte(const Alignment& alignment, std::size_t record) {
  SequenceCursor cursor(*alignment.source, alignment.records[record]);
  std::uint64_t before = 0;
  for (std::string_view block = cursor.peek(); !block.empty(); block = cursor.peek()) {
    const FoundByte found = first_non_dna_byte(block, before);
    if (found.byte != 0) return found;
    before += block.size();
    cursor.advance(block.size());
  }
  return {before, 0};
}

// The line of a record's header, which ends where its sequence begins.
std::uint64_t header_line(const ByteSource& source, std::uint64_t data_begin) {
  std::uint64_t line = 1;
  std::string block(1 << 16, '\0');
  for (std::uint64_t at = 0; at + 1 < data_begin;) {
    const std::size_t n = source.read_at(at, block.data(), std::min<std::uint64_t>(block.size(), data_begin - 1 - at));
    if (n == 0) break;
    line += static_cast<std::uint64_t>(std::count(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n), '\n'));
    at += n;
  }
  return line;
}

// No -q file or species map could name a sequence of no name.
void check_no_empty_name(const std::vector<std::string>& names, const std::string& path, const HeaderLine& line_of) {
  for (std::size_t s = 0; s < names.size(); ++s) {
    if (names[s].empty()) throw InputError(message::empty_name(path, line_of(s)));
  }
}

// The sequences a file must hold at least, and where the FASTA headers whose
// descriptions were dropped are counted: a note of the file's own on the
// warnings, or, for a file of a set, a count that the set notes once.
struct FileCheck {
  std::size_t fewest = kTaxa;
  std::uint64_t* dropped = nullptr;
};

std::vector<std::string> fasta_names(const Alignment& alignment, const std::string& path, FastaNames reading,
                                     const FileCheck& check, std::ostream* warnings) {
  const HeaderLine line_of = [&](std::size_t record) {
    return header_line(*alignment.source, alignment.records[record].data_begin);
  };
  std::vector<std::string> names = alignment.names;
  const std::size_t dropped = reading == FastaNames::kFirstWord ? drop_descriptions(names) : 0;
  check_no_empty_name(names, path, line_of);
  names = checked_names(std::move(names), path, check.fewest, line_of, dropped != 0);
  if (check.dropped != nullptr) {
    *check.dropped += dropped;
  } else if (dropped != 0 && warnings != nullptr) {
    *warnings << message::descriptions_dropped(path, dropped) << std::flush;
  }
  return names;
}

TaxonAlignment from_fasta(const OpenedFile& file, FastaIndexer& index, const std::string& path, unsigned threads,
                          StateReading states, const LociSource& source, BootstrapDraw draw, FastaNames reading,
                          const FileCheck& check, std::ostream* warnings) {
  const Alignment alignment = read_fasta(file, index, path, threads);
  std::vector<std::string> names = fasta_names(alignment, path, reading, check, warnings);
  std::optional<Loci> loci = loci_of_sites(source, alignment.seq_length, nullptr, path);
  SiteMatrix matrix = SiteMatrix::from_alignment(alignment, {nullptr, threads}, sites_loci(loci, draw));
  if (states == StateReading::kDna) {
    check_dna_characters(
        matrix, names, path, [&](std::size_t record) { return first_non_dna_byte(alignment, record); }, no_line);
  }
  return TaxonAlignment(std::move(names), path, std::move(matrix), std::nullopt, std::move(loci));
}

// A gzip file is held in memory, as a stream is: the counting pass reads
// every record at once, too many to inflate each from a place of its own.
TaxonAlignment read_checked(const std::string& path, unsigned threads, std::ostream* warnings, StateReading states,
                            const LociSource& loci, BootstrapDraw draw, const HeldBytesCheck& check_held,
                            FastaNames fasta_names, const VcfReading& vcf, const FileCheck& check) {
  PatientIndexer index(path);
  std::uint64_t held = 0;  // only what is held in memory reaches the sink
  const auto hold = [&](const char* data, std::size_t n) {
    held += n;
    if (check_held) check_held(held);
    index.feed(data, n);
  };
  OpenedFile file = open_alignment_file(path, hold, nullptr, threads, GzipBytes::kInMemory);
  if (file.ignored_trailing_bytes && warnings != nullptr) {
    *warnings << message::gzip_trailing_bytes_warning(path) << std::flush;
  }
  const std::string start = read_bytes(*file.source, kFormatBytes);
  const AlignmentFormat format = alignment_format(start, start.size() == file.source->size(), path);
  if (format != AlignmentFormat::kNexus && !loci.charpartition.empty()) {
    throw InputError(message::partition_outside_nexus(path, "CHARPARTITION"));
  }
  const bool variants = format == AlignmentFormat::kVcf || format == AlignmentFormat::kBcf;
  if (!variants && vcf.loci_by_chromosome) throw InputError(message::vcf_option_outside_vcf(path, "--loci chromosome"));
  if (!variants && vcf.genotypes == GenotypeReading::kHaplotypes) {
    throw InputError(message::vcf_option_outside_vcf(path, "--genotypes haplotypes"));
  }
  // The text in one piece, then its rows, while the text is parsed; htslib
  // reads a copy of a VCF's or BCF's bytes.
  if (format != AlignmentFormat::kFasta && check_held) check_held((variants ? 3 : 2) * file.source->size());
  switch (format) {
    case AlignmentFormat::kPhylip: {
      PhylipAlignment phylip = read_phylip(take_text(file), path, check.fewest);
      return from_memory(std::move(phylip.names), phylip.sequences, {}, path, threads, states, loci, draw, check.fewest,
                         no_line);
    }
    case AlignmentFormat::kNexus: {
      NexusAlignment nexus = read_nexus(take_text(file), path);
      const auto line_of = [&](std::size_t row, std::uint64_t column) { return line_of_character(nexus, row, column); };
      return from_memory(std::move(nexus.names), nexus.sequences, {std::move(nexus.sets), std::nullopt, std::nullopt},
                         path, threads, states, loci, draw, check.fewest, line_of);
    }
    case AlignmentFormat::kVcf:
    case AlignmentFormat::kBcf: {
      VcfAlignment records = read_vcf(take_text(file), path, vcf);
      return from_memory(std::move(records.names), records.sequences,
                         {std::nullopt, std::move(records.loci), records.counts}, path, threads, states, loci, draw,
                         check.fewest, no_line);
    }
    case AlignmentFormat::kFasta:
      break;
  }
  return from_fasta(file, index.checked(), path, threads, states, loci, draw, fasta_names, check, warnings);
}

}  // namespace

TaxonAlignment read_taxon_alignment(const std::string& path, unsigned threads, std::ostream* warnings,
                                    StateReading states, const LociSource& loci, BootstrapDraw draw,
                                    const HeldBytesCheck& check_held, FastaNames fasta_names, const VcfReading& vcf) {
  return read_checked(path, threads, warnings, states, loci, draw, check_held, fasta_names, vcf, {});
}

TaxonAlignment read_locus_alignment(const std::string& path, unsigned threads, std::ostream* warnings,
                                    StateReading states, const HeldBytesCheck& check_held, FastaNames fasta_names,
                                    std::uint64_t& dropped_descriptions) {
  return read_checked(path, threads, warnings, states, {}, BootstrapDraw::kSites, check_held, fasta_names, {},
                      {1, &dropped_descriptions});
}

}  // namespace vesk2
