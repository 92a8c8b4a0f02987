#include "vesk2/common/messages.h"

#include <cstring>

#include "vesk2/common/text_bytes.h"

namespace vesk2::message {
namespace {

std::string hex_byte(unsigned c) {
  const char* digits = "0123456789abcdef";
  return std::string("0x") + digits[(c >> 4) & 15] + digits[c & 15];
}

std::string printable(const std::string& text) {
  std::string shown;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    shown += is_ascii_control(byte) ? "\\x" + hex_byte(byte).substr(2) : std::string(1, c);
  }
  return shown;
}

// A text from a user's file, which may be anything up to a whole line: its
// start, and its length where it is cut; `kind` says what it is.
std::string cut_short(const std::string& text, const std::string& kind) {
  constexpr std::size_t kShown = 100;
  if (text.size() <= kShown) return printable(text);
  return printable(text.substr(0, kShown)) + "... (" + kind + " of " + std::to_string(text.size()) + " bytes)";
}

std::string header_word(const std::string& word) { return cut_short(word, "a word"); }

std::string at_line(const std::string& path, std::uint64_t line) {
  return "error: " + path + ", line " + std::to_string(line) + ": ";
}

}  // namespace

std::string listed_name(const std::string& name) { return cut_short(name, "a name"); }

std::string cannot_open(const std::string& path) { return "cannot open file " + path + "\n"; }

std::string cannot_read(const std::string& path, const std::string& reason) {
  return "error: cannot read file " + path + ": " + reason + "\n";
}

std::string cannot_read(const std::string& path, int error_number) {
  return cannot_read(path, std::strerror(error_number));
}

std::string gzip_ends_early(const std::string& path) { return cannot_read(path, "its gzip data ends too early"); }

std::string gzip_corrupt(const std::string& path, const std::string& reason) {
  return cannot_read(path, "corrupt gzip data (" + reason + ")");
}

std::string changed_while_read(const std::string& path) {
  return cannot_read(path, "it changed while it was being read");
}

std::string not_fasta() { return "error: not a FASTA file \n"; }

std::string looks_like(const std::string& path, const std::string& kind) {
  return "error: " + path + " looks like " + kind + ", not a FASTA file\n";
}

std::string looks_binary(const std::string& path) { return "error: " + path + " looks binary, not a FASTA file\n"; }

std::string binary_byte_in_sequence(const std::string& path, const std::string& name, unsigned byte) {
  return "error: " + path + " looks binary: sequence " + name + " holds the byte " + hex_byte(byte) + "\n";
}

std::string not_a_dna_character(const std::string& path, std::uint64_t line, std::uint64_t record,
                                const std::string& name, std::uint64_t column, unsigned char byte) {
  return (line == 0 ? "error: " + path + ": " : at_line(path, line)) + "record " + std::to_string(record) + " (" +
         printable(name) + "), column " + std::to_string(column) + ": '" +
         printable(std::string(1, static_cast<char>(byte))) +
         "' is not a DNA character (A, C, G, T, U, an IUPAC code, N, ?, - or .); --states bytes scores every byte "
         "as a state of its own\n";
}

std::string binary_byte_in_name(const std::string& path, std::uint64_t record, unsigned byte) {
  return "error: " + path + " looks binary: the name of record " + std::to_string(record) + " holds the byte " +
         hex_byte(byte) + "\n";
}

std::string carriage_return_in_line(const std::string& path) {
  return "error: " + path + " has a carriage return inside a line: lines must end in LF or CRLF, not CR alone\n";
}

std::string carriage_return_in_sequence(const std::string& path, const std::string& name) {
  return "error: " + path + " has a carriage return inside a line of sequence " + name +
         ": lines must end in LF or CRLF, not CR alone\n";
}

std::string too_many_characters(const std::string& path, std::uint64_t found, std::uint64_t most) {
  return "error: " + path + " has " + std::to_string(found) +
         " different characters in its sequences; a DNA alignment has at most " + std::to_string(most) + "\n";
}

std::string unequal_length(const std::string& name) { return "sequence " + name + " doesn't have same length \n"; }

std::string sequence_length_differs(const std::string& path, const std::string& name, std::uint64_t length,
                                    std::uint64_t earlier_length) {
  return "error: " + path + ": sequence " + printable(name) + " has " + std::to_string(length) + " sites, not the " +
         std::to_string(earlier_length) + " of the sequences before it\n";
}

std::string repeated_fasta_name(const std::string& path, std::uint64_t line, const std::string& name, bool trimmed) {
  return at_line(path, line) + "a second sequence named " + printable(name) +
         "; names must be unique, since they name the table's rows" +
         (trimmed ? " (a name ends at the header's first blank; --full-names keeps whole headers)" : "") + "\n";
}

std::string descriptions_dropped(const std::string& path, std::uint64_t headers) {
  return "note: " + path + ": " + std::to_string(headers) + (headers == 1 ? " header has" : " headers have") +
         " a description after the name, left out of it (--full-names keeps whole headers)\n";
}

std::string descriptions_dropped_in_files(const std::string& path, std::uint64_t headers, std::uint64_t files) {
  return "note: " + path + ": " + std::to_string(headers) + (headers == 1 ? " header" : " headers") + " of " +
         std::to_string(files) + (files == 1 ? " file" : " files") + (headers == 1 ? " has" : " have") +
         " a description after the name, left out of it (--full-names keeps whole headers)\n";
}

std::string repeated_name_warning(const std::string& name) {
  return "Warning - found 2+ sequences with same name " + name + "\n";
}

std::string gzip_trailing_bytes_warning(const std::string& path) {
  return "Warning - " + path + " has bytes after its gzip data; they are ignored\n";
}

std::string unknown_simd_kernel(const std::string& setting) {
  return "error: VESK2_SIMD=" + setting + " names no kernel; it may be portable, avx2 or avx512\n";
}

std::string simd_kernel_cannot_run(const std::string& kernel) {
  return "error: VESK2_SIMD=" + kernel + " asks for a kernel that this CPU or this build cannot run\n";
}

std::string too_few_sequences_for_quartets(const std::string& path, std::uint64_t found) {
  return "error: " + path + " holds " + std::to_string(found) + " sequence" + (found == 1 ? "" : "s") +
         "; at least four are needed\n";
}

std::string repeated_sequence_name(const std::string& path, const std::string& name) {
  return "error: " + path + " has two sequences named " + printable(name) +
         "; names must be unique, since they name the table's rows\n";
}

std::string empty_name(const std::string& path, std::uint64_t line) {
  return at_line(path, line) +
         "a sequence has an empty name; every name must hold something, since names stand "
         "for the sequences in the table and in -q files\n";
}

std::string no_sequences(const std::string& path) { return "error: " + path + " holds no sequence\n"; }

std::string alignment_list_two_names(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "a line names one alignment file; put a name with blanks in single quotes\n";
}

std::string alignment_list_empty_name(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "an empty file name ('')\n";
}

std::string alignment_listed_twice(const std::string& path, std::uint64_t line, const std::string& file,
                                   std::uint64_t first_line) {
  return at_line(path, line) + printable(file) + " is listed again, after line " + std::to_string(first_line) +
         "; each file is one locus\n";
}

std::string alignment_list_empty(const std::string& path) {
  return "error: " + path + " names no alignment file; it lists one a line\n";
}

std::string alignment_folder_empty(const std::string& path) {
  return "error: the folder " + path + " holds no alignment file (names starting with '.' are left out)\n";
}

std::string listed_alignment_missing(const std::string& path, std::uint64_t line, const std::string& file,
                                     const std::string& reason) {
  return at_line(path, line) + "cannot open " + printable(file) + ": " + reason + "\n";
}

std::string blank_line_before_fasta_header(const std::string& path) {
  return at_line(path, 1) + "the first line is blank; a FASTA file starts with its first header line, '>' and a name\n";
}

std::string neither_fasta_nor_phylip(const std::string& path, std::uint64_t line) {
  return at_line(path, line) +
         "the file is neither FASTA, which starts with a header line ('>' and a name), nor PHYLIP, which starts with "
         "the numbers of sequences and of sites, nor NEXUS, which starts with #NEXUS\n";
}

std::string alignment_empty(const std::string& path, std::uint64_t bytes) {
  return "error: " + path + (bytes == 0 ? " is empty\n" : " holds nothing but white space\n");
}

std::string phylip_header_lacks(const std::string& path, std::uint64_t line, const std::string& count) {
  return at_line(path, line) + "the PHYLIP header gives no number of " + count +
         "; it must be two whole numbers, of sequences and of sites\n";
}

std::string phylip_header_not_whole(const std::string& path, std::uint64_t line, const std::string& count,
                                    const std::string& word) {
  return at_line(path, line) + "the number of " + count +
         " in the PHYLIP header must be a whole number in digits alone, not " + header_word(word) + "\n";
}

std::string phylip_header_too_large(const std::string& path, std::uint64_t line, const std::string& count,
                                    const std::string& word) {
  return at_line(path, line) + "the number of " + count + " in the PHYLIP header, " + header_word(word) +
         ", is too large\n";
}

std::string phylip_header_extra(const std::string& path, std::uint64_t line, const std::string& word) {
  return at_line(path, line) +
         "the PHYLIP header holds more than two whole numbers, of sequences and of sites: " + header_word(word) +
         " follows them\n";
}

std::string phylip_binary_byte(const std::string& path, std::uint64_t line, unsigned byte) {
  return at_line(path, line) + "the PHYLIP file holds the byte " + hex_byte(byte) + "\n";
}

std::string phylip_carriage_return(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "a carriage return inside the line: lines must end in LF or CRLF, not CR alone\n";
}

std::string phylip_sequence_too_long(const std::string& path, std::uint64_t line, const std::string& name,
                                     std::uint64_t sites) {
  return at_line(path, line) + "sequence " + printable(name) + " has more than the " + std::to_string(sites) +
         " sites the header gives\n";
}

std::string phylip_line_too_short(const std::string& path, std::uint64_t line, const std::string& name,
                                  std::uint64_t found, std::uint64_t sites) {
  return at_line(path, line) + "sequence " + printable(name) + " has " + std::to_string(found) +
         " sites on its line, not the " + std::to_string(sites) +
         " the header gives, and the lines after it do not make up the rest\n";
}

std::string phylip_sequence_too_short(const std::string& path, std::uint64_t line, const std::string& name,
                                      std::uint64_t found, std::uint64_t sites) {
  return at_line(path, line) + "sequence " + printable(name) + " has " + std::to_string(found) + " sites, not the " +
         std::to_string(sites) + " the header gives\n";
}

std::string phylip_too_few_records(const std::string& path, std::uint64_t line, std::uint64_t found,
                                   std::uint64_t expected) {
  return at_line(path, line) + "the file ends after " + std::to_string(found) + " sequences; the header gives " +
         std::to_string(expected) + "\n";
}

std::string phylip_extra_line(const std::string& path, std::uint64_t line, std::uint64_t expected) {
  return at_line(path, line) + "more lines than the " + std::to_string(expected) + " sequences the header gives\n";
}

std::string phylip_block_lines(const std::string& path, std::uint64_t line, std::uint64_t first_line,
                               std::uint64_t found, std::uint64_t sequences) {
  return at_line(path, line) + "the block that starts at line " + std::to_string(first_line) + " holds " +
         std::to_string(found) + (found == 1 ? " line" : " lines") + ", not one for each of the " +
         std::to_string(sequences) + " sequences\n";
}

std::string phylip_row_renamed(const std::string& path, std::uint64_t line, std::uint64_t row, const std::string& found,
                               const std::string& name) {
  return at_line(path, line) + "row " + std::to_string(row) + " of this block is named " + listed_name(found) +
         ", but row " + std::to_string(row) + " of the first block is " + printable(name) + "\n";
}

std::string list_binary_byte(const std::string& path, std::uint64_t line, unsigned byte) {
  return at_line(path, line) + "the file holds the byte " + hex_byte(byte) + ", not text\n";
}

std::string list_quote_not_closed(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "a name in quotes has no closing quote\n";
}

std::string list_text_after_quote(const std::string& path, std::uint64_t line) {
  return at_line(path, line) +
         "a name in quotes goes on after its closing quote (a quote inside a quoted name is written twice)\n";
}

std::string species_line_fields(const std::string& path, std::uint64_t line, bool comma) {
  return at_line(path, line) + "expected a sequence name and a species name" + (comma ? ", split by a comma" : "") +
         "\n";
}

std::string astral_species_line(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "expected a species name, a colon, and its sequence names split by commas\n";
}

std::string species_mapped_twice(const std::string& path, std::uint64_t line, const std::string& sequence) {
  return at_line(path, line) + "sequence " + listed_name(sequence) + " is mapped a second time\n";
}

std::string sequence_without_species(const std::string& map_path, const std::string& alignment_path,
                                     const std::string& sequence) {
  return "error: " + map_path + " gives no species for sequence " + printable(sequence) + " of " + alignment_path +
         "\n";
}

namespace {

// The first few of `names`, for a message that counts them all.
std::string first_names(const std::vector<std::string>& names) {
  constexpr std::size_t kNamed = 3;
  std::string listed;
  for (std::size_t i = 0; i < names.size() && i < kNamed; ++i) listed += (i == 0 ? "" : ", ") + listed_name(names[i]);
  return listed + (names.size() > kNamed ? ", ..." : "");
}

std::string counted(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string sequences_not_in_alignment(const std::string& map_path, const std::string& alignment_path,
                                       const std::vector<std::string>& sequences,
                                       const std::vector<std::string>& species) {
  const bool one = sequences.size() == 1;
  std::string text = "warning: " + map_path + ": " + counted(sequences.size(), "sequence", "sequences") +
                     " of the map " + (one ? "is" : "are") + " not in " + alignment_path + " (" +
                     first_names(sequences) + ") and " + (one ? "is" : "are") + " left out";
  if (!species.empty()) {
    text += "; so " + std::string(species.size() == 1 ? "is " : "are ") +
            counted(species.size(), "species", "species") + " left with no sequence (" + first_names(species) + ")";
  }
  return text + "\n";
}

std::string too_few_species(const std::string& map_path, std::uint64_t found) {
  return "error: " + map_path + " gives " + std::to_string(found) + " species; at least four are needed\n";
}

std::string quartet_line_fields(const std::string& path, std::uint64_t line, std::uint64_t found) {
  return at_line(path, line) + "a quartet is four names, not " + std::to_string(found) + "\n";
}

std::string quartet_unknown_name(const std::string& path, std::uint64_t line, const std::string& name) {
  return at_line(path, line) + listed_name(name) + " is neither a sequence nor a species\n";
}

std::string quartet_repeated_name(const std::string& path, std::uint64_t line, const std::string& name) {
  return at_line(path, line) + listed_name(name) + " appears twice in one quartet\n";
}

std::string quartet_name_of_two_taxa(const std::string& path, std::uint64_t line, const std::string& name) {
  return at_line(path, line) + listed_name(name) + " is both a species and a sequence of another species\n";
}

std::string quartet_file_empty(const std::string& path) { return "error: " + path + " holds no quartet\n"; }

std::string too_many_sampled(std::uint64_t requested, std::uint64_t available) {
  return "error: random:" + std::to_string(requested) + " asks for more quartets than the " +
         std::to_string(available) + " there are\n";
}

std::string too_many_taxa_for_quartets(std::uint64_t taxa) {
  return "error: " + std::to_string(taxa) + " taxa have more quartets than can be counted\n";
}

std::string nexus_comment_not_closed(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "a comment opened here with '[' is never closed with ']'\n";
}

std::string nexus_quote_not_closed(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "a name in quotes opened here has no closing quote\n";
}

std::string nexus_expected(const std::string& path, std::uint64_t line, const std::string& expected,
                           const std::string& found) {
  return at_line(path, line) + "expected " + expected + ", not " +
         (found.empty() ? std::string("the end of the file") : cut_short(found, "a word")) + "\n";
}

std::string nexus_block_not_ended(const std::string& path, std::uint64_t line, const std::string& block) {
  return at_line(path, line) + "the " + printable(block) + " block that starts here has no END;\n";
}

std::string nexus_no_characters(const std::string& path) {
  return "error: " + path + " is a NEXUS file without a DATA or CHARACTERS block, so it holds no alignment\n";
}

std::string nexus_second_characters(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "a second DATA or CHARACTERS block; vesk2-quartets reads one alignment a file\n";
}

std::string nexus_not_dna(const std::string& path, std::uint64_t line, const std::string& datatype) {
  return at_line(path, line) + "DATATYPE=" + cut_short(datatype, "a word") +
         ": vesk2-quartets reads DNA (DATATYPE=DNA, RNA or NUCLEOTIDE)\n";
}

std::string nexus_not_read(const std::string& path, std::uint64_t line, const std::string& what) {
  return at_line(path, line) + what + " is not read; write the MATRIX as one row a taxon, each led by its name\n";
}

std::string nexus_no_dimensions(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "the MATRIX comes without a DIMENSIONS command before it giving NTAX and NCHAR\n";
}

std::string nexus_no_matrix(const std::string& path, std::uint64_t line, const std::string& block) {
  return at_line(path, line) + "the " + block + " block ends without a MATRIX\n";
}

std::string nexus_ntax_differs(const std::string& path, std::uint64_t line, std::uint64_t found,
                               std::uint64_t taxa_block) {
  return at_line(path, line) + "NTAX=" + std::to_string(found) +
         ", but the TAXA block gives NTAX=" + std::to_string(taxa_block) + "\n";
}

std::string nexus_label_count(const std::string& path, std::uint64_t line, std::uint64_t found, std::uint64_t ntax) {
  return at_line(path, line) + "TAXLABELS gives " + std::to_string(found) + (found == 1 ? " name" : " names") +
         ", not the NTAX=" + std::to_string(ntax) + " of DIMENSIONS\n";
}

std::string nexus_row_count(const std::string& path, std::uint64_t line, std::uint64_t found, std::uint64_t ntax) {
  return at_line(path, line) + "the MATRIX ends after " + std::to_string(found) + (found == 1 ? " row" : " rows") +
         ", not the NTAX=" + std::to_string(ntax) + " of DIMENSIONS\n";
}

std::string nexus_extra_row(const std::string& path, std::uint64_t line, const std::string& name, std::uint64_t ntax) {
  return at_line(path, line) + "row " + listed_name(name) + " is one more than the NTAX=" + std::to_string(ntax) +
         " of DIMENSIONS\n";
}

std::string nexus_row_not_a_taxon(const std::string& path, std::uint64_t line, const std::string& name) {
  return at_line(path, line) + "row " + listed_name(name) + " is not a taxon of the TAXA block\n";
}

std::string nexus_row_too_long(const std::string& path, std::uint64_t line, const std::string& name,
                               std::uint64_t nchar) {
  return at_line(path, line) + "row " + printable(name) + " has more than the NCHAR=" + std::to_string(nchar) +
         " characters of DIMENSIONS\n";
}

std::string nexus_line_too_short(const std::string& path, std::uint64_t line, const std::string& name,
                                 std::uint64_t found, std::uint64_t nchar) {
  return at_line(path, line) + "row " + printable(name) + " has " + std::to_string(found) +
         " characters on its line, not the NCHAR=" + std::to_string(nchar) +
         " of DIMENSIONS, and the lines after it do not make up the rest\n";
}

std::string nexus_row_too_short(const std::string& path, std::uint64_t line, const std::string& name,
                                std::uint64_t found, std::uint64_t nchar) {
  return at_line(path, line) + "row " + printable(name) + " has " + std::to_string(found) +
         " characters, not the NCHAR=" + std::to_string(nchar) + " of DIMENSIONS\n";
}

std::string nexus_repeated_name(const std::string& path, std::uint64_t line, const std::string& name) {
  return at_line(path, line) + "taxon " + listed_name(name) +
         " is named a second time; names must be unique, since they name the table's rows\n";
}

std::string nexus_matchchar_in_first_row(const std::string& path, std::uint64_t line, char matchchar) {
  return at_line(path, line) + "the first row holds the MATCHCHAR " + printable(std::string(1, matchchar)) +
         ", which stands for the first row's character\n";
}

std::string nexus_undeclared_dot(const std::string& path, std::uint64_t line, const std::string& name) {
  return at_line(path, line) + "row " + printable(name) +
         " holds a '.', but FORMAT declares it neither MATCHCHAR, GAP nor MISSING\n";
}

std::string nexus_unknown_set_member(const std::string& path, std::uint64_t line, const std::string& name,
                                     const std::string& kind, const std::string& sets) {
  return at_line(path, line) + listed_name(name) + " is neither a " + kind + " nor a " + sets + " defined before\n";
}

std::string nexus_set_defined_twice(const std::string& path, std::uint64_t line, const std::string& command,
                                    const std::string& name) {
  return at_line(path, line) + command + " " + listed_name(name) + " is defined a second time\n";
}

std::string nexus_dot_without_nchar(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "'.' stands for the last site, but no NCHAR comes before it\n";
}

std::string range_starts_at_zero(const std::string& path, std::uint64_t line, const std::string& range,
                                 const std::string& kind) {
  return at_line(path, line) + "the range " + range + " holds 0, but " + kind + "s are numbered from 1\n";
}

std::string range_backwards(const std::string& path, std::uint64_t line, const std::string& range) {
  return at_line(path, line) + "the range " + range + " ends before it starts\n";
}

std::string range_stride_zero(const std::string& path, std::uint64_t line, const std::string& range) {
  return at_line(path, line) + "the range " + range + " steps by 0\n";
}

std::string range_past_end(const std::string& path, std::uint64_t line, const std::string& range,
                           const std::string& kind, std::uint64_t last) {
  return at_line(path, line) + "the range " + range + " goes past the last " + kind + ", " + std::to_string(last) +
         "\n";
}

std::string unknown_partition(const std::string& path, const std::string& command, const std::string& name,
                              const std::vector<std::string>& names) {
  std::string text = "error: " + path + " has no " + command + " named " + printable(name);
  if (names.empty()) return text + "; it has none\n";
  text += "; it has ";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i == 0 ? "" : ", ") + listed_name(names[i]);
  return text + "\n";
}

std::string partition_outside_nexus(const std::string& path, const std::string& command) {
  return "error: " + path + " is not a NEXUS file, so it has no " + command +
         ": only the SETS block of a NEXUS alignment defines one\n";
}

std::string vcf_place(const std::string& path, std::uint64_t number, bool binary) {
  return "error: " + path + (binary ? ", record " : ", line ") + std::to_string(number) + ": ";
}

std::string vcf_unreadable(const std::string& path) {
  return "error: " + path + ": htslib cannot read it as VCF or BCF; is it cut short or damaged?\n";
}

std::string vcf_bad_header(const std::string& path) {
  return "error: " + path + ": its VCF header is malformed (a ## line or the #CHROM line htslib cannot parse)\n";
}

std::string vcf_sample_twice(const std::string& place, const std::string& name) {
  return place + "the sample " + printable(name) + " is named twice; names must be unique, since they name the " +
         "table's rows\n";
}

std::string vcf_malformed_record(const std::string& place) {
  return place +
         "a malformed record: fewer than eight columns, a sample too many or too few, a POS that is no whole "
         "number from 1, or a field that does not follow its FORMAT\n";
}

std::string vcf_without_genotypes(const std::string& place) {
  return place + "the record has no FORMAT/GT, so its samples have no genotypes to read\n";
}

std::string vcf_allele_past_alt(const std::string& place, const std::string& sample, int allele, int alleles) {
  return place + "sample " + printable(sample) + " calls allele " + std::to_string(allele) + ", but the record has " +
         std::to_string(alleles - 1) + " ALT allele" + (alleles == 2 ? "" : "s") + "\n";
}

std::string vcf_unphased_heterozygote(const std::string& place, const std::string& sample) {
  return place + "sample " + printable(sample) +
         " is an unphased heterozygote (/), which --genotypes haplotypes cannot split; phase the calls (|) or "
         "read them with --genotypes iupac\n";
}

std::string vcf_ploidy_changed(const std::string& place, const std::string& sample, std::size_t ploidy,
                               std::size_t first) {
  return place + "sample " + printable(sample) + " has " + std::to_string(ploidy) + " allele" +
         (ploidy == 1 ? "" : "s") + " here and " + std::to_string(first) +
         " in its first SNP; --genotypes haplotypes needs one number of haplotypes a sample\n";
}

std::string vcf_chrom_again(const std::string& place, const std::string& chrom, const std::string& after) {
  return place + "CHROM " + printable(chrom) + " comes again after " + printable(after) +
         "; loci by CHROM need each CHROM's records together (bcftools sort)\n";
}

std::string vcf_position_before(const std::string& place, const std::string& chrom, std::int64_t position,
                                std::int64_t previous) {
  return place + "POS " + std::to_string(position) + " of " + printable(chrom) + " comes after POS " +
         std::to_string(previous) + "; loci of --locus-length need the records sorted by POS (bcftools sort)\n";
}

std::string vcf_option_outside_vcf(const std::string& path, const std::string& option) {
  return "error: " + path + " is not a VCF or BCF file, and " + option +
         " is for VCF input only (the loci of another alignment come from --loci FILE)\n";
}

std::string taxpartition_group_empty(const std::string& path, std::uint64_t line, const std::string& partition,
                                     const std::string& group) {
  return at_line(path, line) + "species " + listed_name(group) + " of TAXPARTITION " + listed_name(partition) +
         " has no sequence\n";
}

std::string taxpartition_sequence_twice(const std::string& path, std::uint64_t line, const std::string& partition,
                                        const std::string& sequence, const std::string& first,
                                        const std::string& second) {
  return at_line(path, line) + "TAXPARTITION " + listed_name(partition) + " gives sequence " + printable(sequence) +
         " two species, " + listed_name(first) + " and " + listed_name(second) + "; a sequence is of one species\n";
}

std::string taxpartition_sequence_left_out(const std::string& path, std::uint64_t line, const std::string& partition,
                                           const std::string& sequence) {
  return at_line(path, line) + "TAXPARTITION " + listed_name(partition) + " gives no species for sequence " +
         printable(sequence) + "\n";
}

std::string taxpartition_too_few_species(const std::string& path, std::uint64_t line, const std::string& partition,
                                         std::uint64_t found) {
  return at_line(path, line) + "TAXPARTITION " + listed_name(partition) + " gives " + std::to_string(found) +
         " species; at least four are needed\n";
}

std::string loci_line_fields(const std::string& path, std::uint64_t line) {
  return at_line(path, line) +
         "expected a model, a locus name, '=' and its sites, as in DNA, gene1 = 1-500, 801-900\\3\n";
}

std::string loci_none(const std::string& path) {
  return "error: " + path + " gives no locus: neither partition lines nor NEXUS CHARSETs\n";
}

std::string sites_in_no_locus(const std::string& path, std::uint64_t count, const std::vector<std::uint64_t>& first) {
  std::string text =
      "error: " + path + " leaves " + std::to_string(count) + (count == 1 ? " site" : " sites") + " in no locus (";
  for (std::size_t i = 0; i < first.size(); ++i) text += (i == 0 ? "" : ", ") + std::to_string(first[i]);
  return text + (count > first.size() ? ", ...)" : ")") + "; every site must be in one\n";
}

std::string loci_overlap(const std::string& path, std::uint64_t line, const std::string& locus,
                         const std::string& other, std::uint64_t other_line, std::uint64_t site) {
  return at_line(path, line) + "locus " + listed_name(locus) + " shares site " + std::to_string(site) + " with locus " +
         listed_name(other) + " of line " + std::to_string(other_line) + "; a site is in one locus at most\n";
}

std::string not_a_checkpoint(const std::string& path) {
  return "error: " + path +
         " is not a checkpoint of vesk2-quartets, so it is left as it is; give --checkpoint "
         "another file\n";
}

std::string checkpoint_of_another_run(const std::string& path) {
  return "error: the checkpoint " + path +
         " belongs to a run with another input or other options; resume it with "
         "that run's command, or remove " +
         path + " and the files " + path + ".* to start again\n";
}

std::string checkpoint_of_another_version(const std::string& path) {
  return "error: the checkpoint " + path +
         " was written by another version of vesk2-quartets, which this one cannot resume; resume it with that "
         "version, or remove " +
         path + " and the files " + path + ".* to start again\n";
}

std::string damaged_checkpoint(const std::string& path, const std::string& file) {
  return "error: the checkpoint " + path + " is damaged: " + file + " is missing or not as it was saved; remove " +
         path + " and the files " + path + ".* to start again\n";
}

std::string cannot_write_checkpoint(const std::string& path, const std::string& reason) {
  return "error: cannot write the checkpoint " + path + ": " + reason + "\n";
}

std::string built_without_mpi(std::uint64_t processes) {
  return "Warning - this vesk2-quartets was built without MPI, so each of the " + std::to_string(processes) +
         " processes mpirun started does the whole run\n";
}

std::string cluster_command_unended(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "the command that starts here has no ; at its end\n";
}

std::string cluster_comment_unended(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "the comment [ that starts here has no ]\n";
}

std::string cluster_quote_unended(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "the quote ' that starts here has no closing '\n";
}

std::string cluster_taxset_form(const std::string& path, std::uint64_t line) {
  return at_line(path, line) + "a taxset is written taxset NAME = TAXON TAXON ...;\n";
}

std::string cluster_without_taxa(const std::string& path, std::uint64_t line, const std::string& name) {
  return at_line(path, line) + "taxset " + name + " holds no taxon\n";
}

std::string cluster_named_twice(const std::string& path, std::uint64_t line, const std::string& name) {
  return at_line(path, line) + "a second taxset named " + name + "\n";
}

std::string too_many_clusters(const std::string& path, std::uint64_t line) {
  return at_line(path, line) +
         "a fifth cluster; the picture takes four, and the taxa of one named IGNORED belong to none\n";
}

std::string too_few_clusters(const std::string& path, std::size_t clusters) {
  return "error: " + path + ": " + std::to_string(clusters) + " cluster" + (clusters == 1 ? "" : "s") +
         "; the picture takes four taxsets\n";
}

std::string cluster_taxon_unknown(const std::string& path, std::uint64_t line, const std::string& cluster,
                                  const std::string& taxon) {
  return at_line(path, line) + "taxset " + cluster + " names " + taxon + ", which is no taxon of the run\n";
}

std::string taxon_in_two_clusters(const std::string& path, std::uint64_t line, const std::string& taxon,
                                  const std::string& first, const std::string& second) {
  return at_line(path, line) + taxon + " is in taxset " + first + " and again in taxset " + second + "\n";
}

std::string no_sets_block(const std::string& path) {
  return "error: " + path + ": no begin sets; block, where the four clusters are taxsets\n";
}

}  // namespace vesk2::message
