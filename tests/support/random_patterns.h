#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "vesk2/counting/pattern_counter.h"

namespace vesk2 {

// `columns` random patterns of `length` characters drawn from `alphabet`, each
// column's count drawn from 1 to `max_count`.
inline PatternCounts random_pattern_counts(const std::string& alphabet, std::size_t length, int columns,
                                           std::uint64_t max_count, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
  std::uniform_int_distribution<std::uint64_t> count(1, max_count);
  PatternCounts counts;
  for (int c = 0; c < columns; ++c) {
    std::string pattern(length, ' ');
    for (char& x : pattern) x = alphabet[letter(generator)];
    counts[pattern] += count(generator);
  }
  return counts;
}

struct LabelledCounts {
  const char* label;
  PatternCounts counts;
};

// Tables of every kind the scoring meets, and some it should never meet.
inline std::vector<LabelledCounts> assorted_pattern_tables() {
  const std::uint64_t past_double_precision = std::uint64_t{1} << 58;
  return {
      {"empty", {}},
      {"one pattern", {{"ACGT", 7}}},
      {"DNA, few columns", random_pattern_counts("ACGT", 4, 12, 3, 1)},
      {"DNA, every pattern", random_pattern_counts("ACGT", 4, 5000, 40, 2)},
      {"DNA with gaps and N", random_pattern_counts("ACGTN-", 4, 3000, 9, 3)},
      {"soft-masked DNA", random_pattern_counts("ACGTacgtNn-", 4, 4000, 5, 4)},
      {"twenty characters", random_pattern_counts("ACGTRYKMN-acgtrykmn?", 4, 250, 3, 5)},
      {"any bytes", random_pattern_counts(std::string("\r\x01\x7f\x80\xfe\xff"
                                                      "Aa",
                                                      8),
                                          4, 500, 4, 6)},
      {"sparse margins", random_pattern_counts("ACGTN-", 4, 40, 2, 7)},
      {"counts past double precision", random_pattern_counts("ACGT", 4, 300, past_double_precision, 8)},
      // Characters past the fourth share cells, whose counts then add up.
      {"five characters, shared cells", random_pattern_counts("ACGT", 5, 900, past_double_precision, 9)},
  };
}

}  // namespace vesk2
