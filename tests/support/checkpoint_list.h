#pragma once

// A checkpoint as a run stopped earlier would have left it.
#include <cstdint>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace vesk2_test {

// Lists only the first `kept` replicates of the checkpoint at `list`: the
// bytes of the records that its file of replicates begins with, each its
// length, its bytes and an 8-byte digest. False when it holds fewer.
inline bool keep_first_replicates(const std::string& list, std::uint64_t kept) {
  std::ostringstream text, records;
  text << std::ifstream(list, std::ios::binary).rdbuf();
  records << std::ifstream(list + ".replicates", std::ios::binary).rdbuf();
  const std::string saved = records.str();
  std::size_t bytes = 0;
  for (std::uint64_t r = 0; r < kept; ++r) {
    std::uint64_t length = 0;
    if (bytes + sizeof length > saved.size()) return false;
    std::memcpy(&length, saved.data() + bytes, sizeof length);
    bytes += sizeof length + length + 8;
  }
  if (bytes > saved.size()) return false;
  const std::regex line("\nreplicates [0-9]+ [0-9]+\n");
  const std::string listed = text.str();
  if (!std::regex_search(listed, line)) return false;
  std::ofstream(list, std::ios::binary) << std::regex_replace(
      listed, line, "\nreplicates " + std::to_string(kept) + " " + std::to_string(bytes) + "\n");
  return true;
}

}  // namespace vesk2_test
