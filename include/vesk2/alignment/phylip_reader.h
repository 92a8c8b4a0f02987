#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2 {

// The sequences of a PHYLIP file, held in memory.
struct PhylipAlignment {
  std::vector<std::string> names;
  std::vector<std::string> sequences;  // parallel to names, white space left out
};

// Whether the text starts as relaxed PHYLIP does: after a UTF-8 byte-order
// mark and blank lines, if any, a line of two whole numbers, the number of
// sequences and the number of sites.
bool looks_like_phylip(std::string_view text);

// Whether `line` starts with a number, signed or not, as if it were meant
// for a PHYLIP header.
bool starts_like_phylip_header(std::string_view line);

// What is wrong with `line`, line `number` of the file at `path`, as a
// PHYLIP header (a control byte or a CR inside it included), in a message
// that names both; nothing for a header.
std::optional<std::string> phylip_header_fault(std::string_view line, std::uint64_t number, const std::string& path);

// Reads relaxed PHYLIP, sequential or interleaved: a name runs up to the
// first white space, sequence characters may be broken by white space and
// lines; lines end in LF or CRLF. The blocks of an interleaved file are
// parted by blank lines or not, and the lines of the later ones may start
// with their sequence's name again. A UTF-8 byte-order mark before the
// header is skipped. Throws InputError naming `path` and the line where the
// header is not two whole numbers, where the body disagrees with the header
// (a block with a line too few or too many, a row named otherwise than in
// the first block), or where a line holds a control byte or a CR that does
// not end it, and for a header of fewer than `fewest` sequences, or of none.
PhylipAlignment read_phylip(std::string_view text, const std::string& path, std::size_t fewest = 4);

}  // namespace vesk2
