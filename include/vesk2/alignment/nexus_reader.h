#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2/alignment/site_range.h"

namespace vesk2 {

// A CHARSET, or a locus of a CHARPARTITION or a partition file.
struct CharacterSet {
  std::string name;
  std::vector<SiteRange> ranges;  // as written, charsets named in it resolved
  std::uint64_t line = 0;         // where it is defined, for messages
};

// A TAXSET, or a group of a TAXPARTITION.
struct TaxonSet {
  std::string name;
  std::vector<std::size_t> taxa;  // indices into the file's taxa, ascending, each once
  std::uint64_t line = 0;
};

struct TaxonPartition {
  std::string name;
  std::vector<TaxonSet> groups;
  std::uint64_t line = 0;
};

struct CharacterPartition {
  std::string name;
  std::vector<CharacterSet> loci;
  std::uint64_t line = 0;
};

// What the SETS blocks of a NEXUS file define, in file order.
struct NexusSets {
  std::vector<TaxonSet> taxsets;
  std::vector<CharacterSet> charsets;
  std::vector<TaxonPartition> taxpartitions;
  std::vector<CharacterPartition> charpartitions;
};

// Where a stretch of a MATRIX row starts: its first column (from 0) and its line.
struct RowLine {
  std::uint64_t column = 0;
  std::uint64_t line = 0;
};

// The DNA matrix of a NEXUS file with its sets. Taxa are in the order of the
// TAXA block if there is one, else of the MATRIX rows; sets index them so.
struct NexusAlignment {
  std::vector<std::string> names;
  std::vector<std::string> sequences;           // parallel to names, resolved: no MATCHCHAR, MISSING as '?', GAP as '-'
  std::vector<std::vector<RowLine>> row_lines;  // parallel to names: each line of the row, in column order
  NexusSets sets;
};

// The line of the file that holds `column` (from 0) of the row `row`.
std::uint64_t line_of_character(const NexusAlignment& alignment, std::size_t row, std::uint64_t column);

// Whether the text's first token, after a UTF-8 byte-order mark and white
// space, is #NEXUS in any case.
bool looks_like_nexus(std::string_view text);

// Reads the DATA or CHARACTERS block of a NEXUS file (DATATYPE=DNA, RNA or
// NUCLEOTIDE; sequential or interleaved), the TAXA block that names its taxa,
// if any, and its SETS blocks; other blocks are skipped. Bare names read
// underscores as blanks; [comments] nest. Throws InputError naming `path`
// and the line of the fault.
NexusAlignment read_nexus(std::string_view text, const std::string& path);

// The sets of a NEXUS file that need not hold a matrix, such as a partition
// file; `sites` is the number of the last site, which '.' stands for.
NexusSets read_nexus_sets(std::string_view text, const std::string& path, std::uint64_t sites);

// The partition of that name, in any case. Throws InputError naming `path`
// and listing the partitions the file has when none is.
const TaxonPartition& find_taxpartition(const NexusSets& sets, const std::string& name, const std::string& path);
const CharacterPartition& find_charpartition(const NexusSets& sets, const std::string& name, const std::string& path);

}  // namespace vesk2
