#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk2 {

// The sequences of a PHYLIP file, held in memory.
struct PhylipAlignment {
  std::vector<std::string> names;
  std::vector<std::string> sequences;  // parallel to names, white space left out
};

// Whether the text starts as relaxed PHYLIP does: a first line of two whole
// numbers, the number of sequences and the number of sites.
bool looks_like_phylip(std::string_view text);

// Reads relaxed PHYLIP, sequential or interleaved: a name runs up to the
// first white space, sequence characters may be broken by white space and
// lines. Throws InputError naming `path` and the line where the body
// disagrees with the header or holds a control byte.
PhylipAlignment read_phylip(std::string_view text, const std::string& path);

}  // namespace vesk2
