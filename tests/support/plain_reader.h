#pragma once

// A deliberately plain FASTA reader and column counter, written for clarity
// and not speed: the fast reading path of the program must agree with it on
// every input (names, counts, and the first error).
#include <string>
#include <vector>

#include "vesk2/alignment/fasta_index.h"
#include "vesk2/counting/pattern_counter.h"

namespace vesk2 {

struct Plain {
  std::vector<std::string> names;
  std::vector<std::string> sequences;
  PatternCounts counts;
  std::string error;
};

inline Plain read_plainly(std::string file, const std::string& path = "x.fa") {
  Plain plain;
  const std::string head = file.substr(0, 16);
  if (file.compare(0, 3, "\xef\xbb\xbf") == 0) file.erase(0, 3);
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
    plain.error = not_fasta_message(head, path);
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
  const char* hex = "0123456789abcdef";
  auto first_control_byte = [](const std::string& text) {
    for (const char c : text) {
      const unsigned char u = static_cast<unsigned char>(c);
      if ((u < 32 && u != '\t' && u != '\r') || u == 127) return static_cast<int>(u);
    }
    return -1;
  };
  for (std::size_t i = 0; i < plain.names.size(); ++i) {
    const int c = first_control_byte(plain.names[i]);
    if (c >= 0) {
      plain.error = "error: " + path + " looks binary: the name of record " + std::to_string(i + 1) +
                    " holds the byte 0x" + hex[c / 16] + hex[c % 16] + "\n";
      return plain;
    }
  }
  for (const auto& name : plain.names) {
    if (name.find('\r') != std::string::npos) {
      plain.error =
          "error: " + path + " has a carriage return inside a line: lines must end in LF or CRLF, not CR alone\n";
      return plain;
    }
  }
  for (std::size_t i = 1; i < plain.sequences.size(); ++i) {
    if (plain.sequences[i].size() != plain.sequences[i - 1].size()) {
      for (const std::size_t r : {i - 1, i}) {
        const int c = first_control_byte(plain.sequences[r]);
        if (c >= 0) {
          plain.error = "error: " + path + " looks binary: sequence " + plain.names[r] + " holds the byte 0x" +
                        hex[c / 16] + hex[c % 16] + "\n";
          return plain;
        }
      }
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
  std::string characters;
  for (int t = 0; t < 4; ++t) {
    const std::string& sequence = plain.sequences[t];
    if (sequence.find('\r') != std::string::npos) {
      plain.error = "error: " + path + " has a carriage return inside a line of sequence " + plain.names[t] +
                    ": lines must end in LF or CRLF, not CR alone\n";
      return plain;
    }
    for (int c = 0; c < 256; ++c) {
      if (sequence.find(static_cast<char>(c)) == std::string::npos) continue;
      if ((c < 32 && c != '\t') || c == 127) {
        plain.error = "error: " + path + " looks binary: sequence " + plain.names[t] + " holds the byte 0x" +
                      hex[c / 16] + hex[c % 16] + "\n";
        return plain;
      }
      if (characters.find(static_cast<char>(c)) == std::string::npos) characters += static_cast<char>(c);
    }
  }
  if (characters.size() > 64) {
    plain.error = "error: " + path + " has " + std::to_string(characters.size()) +
                  " different characters in its sequences; a DNA alignment has at most 64\n";
  }
  return plain;
}

}  // namespace vesk2
