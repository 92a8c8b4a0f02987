#pragma once

// A deliberately plain FASTA reader and column counter, written for clarity
// and not speed: the fast reading path of the program must agree with it on
// every input (names, counts, and the first error).
#include <string>
#include <vector>

#include "pattern_counter.h"

namespace vesk2 {

struct Plain {
  std::vector<std::string> names;
  std::vector<std::string> sequences;
  PatternCounts counts;
  std::string error;
};

inline Plain read_plainly(const std::string& file, const std::string& path = "x.fa") {
  Plain plain;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < file.size()) {
    const std::size_t lf = file.find('\n', start);
    std::string line = file.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = lf == std::string::npos ? file.size() : lf + 1;
  }
  if (lines.empty() || lines[0].empty() || lines[0][0] != '>') {
    plain.error = "error: not a FASTA file \n";
    return plain;
  }
  for (const auto& line : lines) {
    if (!line.empty() && line[0] == '>') {
      plain.names.push_back(line.substr(1));
      plain.sequences.emplace_back();
    } else {
      plain.sequences.back() += line;
    }
  }
  for (std::size_t i = 1; i < plain.sequences.size(); ++i) {
    if (plain.sequences[i].size() != plain.sequences[i - 1].size()) {
      plain.error = "sequence " + plain.names[i] + " doesn't have same length \n";
      return plain;
    }
  }
  if (plain.sequences.size() < 4) {
    plain.error = "error: " + path + " holds " + std::to_string(plain.sequences.size()) +
                  (plain.sequences.size() == 1 ? " sequence" : " sequences") + "; four sequences are needed\n";
    return plain;
  }
  for (std::size_t column = 0; column < plain.sequences[0].size(); ++column) {
    std::string pattern;
    for (int t = 0; t < 4; ++t) pattern += plain.sequences[t][column];
    ++plain.counts[pattern];
  }
  return plain;
}

}  // namespace vesk2
