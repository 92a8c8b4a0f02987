#pragma once

#include <bitset>
#include <string>
#include <vector>

namespace vesk2 {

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
