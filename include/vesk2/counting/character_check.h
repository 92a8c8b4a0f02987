#pragma once

#include <bitset>
#include <cstddef>
#include <string>
#include <vector>

namespace vesk2 {

// A DNA alignment, with IUPAC codes in both cases and every gap symbol, has
// far fewer characters; more means the file is not one (and would make
// flattening matrices too large to decompose).
constexpr std::size_t kMaxCharacters = 64;

// The bytes met in each record's sequence, and the record's name.
struct RecordBytes {
  std::bitset<256> bytes;
  const std::string* name;
};

// Throws InputError for the first record given whose sequence holds a CR
// (one left inside a line) or a binary byte, and then for more than
// kMaxCharacters different bytes over all of them.
void check_characters(const std::vector<RecordBytes>& records, const std::string& path);

}  // namespace vesk2
