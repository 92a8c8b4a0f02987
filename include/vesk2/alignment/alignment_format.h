#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk2 {

enum class AlignmentFormat { kFasta, kPhylip, kNexus, kVcf, kBcf };

// How many of a file's first bytes tell its format: enough of the first line
// to see a PHYLIP header in it.
constexpr std::size_t kFormatBytes = 4096;

// The format of the alignment file at `path` whose first kFormatBytes bytes,
// or all of it if it is shorter, are `start`; `whole` says whether they are
// all of it. A FASTA file starts with '>', a PHYLIP file with its header
// after blank lines, if any, a NEXUS file with #NEXUS after white space;
// each after a UTF-8 byte-order mark, if any; a VCF with ##fileformat=VCF,
// a BCF with its magic bytes (both inflated).
// Throws InputError for a file of neither, naming it and saying why: it
// looks compressed or binary, it is empty, a blank line comes before the
// first FASTA header, the PHYLIP header is not two whole numbers (with its
// line), or else it is neither (with the first line that is not blank).
AlignmentFormat alignment_format(std::string_view start, bool whole, const std::string& path);

}  // namespace vesk2
