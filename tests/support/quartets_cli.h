#pragma once

// What the end-to-end tests of vesk2-quartets share: running the program,
// reading its table, random alignments and folders of inputs.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "plain_reader.h"
#include "run_program.h"
#include "table_rows.h"
#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/quartet_support.h"
#include "vesk2/scoring/dna_splits.h"
#include "vesk2/scoring/peer_scores.h"
#include "vesk2/scoring/three_splits.h"
#include "vesk2/tree/bootstrap.h"
#include "vesk2/tree/newick.h"

namespace vesk2_test {

inline const std::string kHeader =
    "taxon1\ttaxon2\ttaxon3\ttaxon4\tscore_12_34\tscore_13_24\tscore_14_23\tweight_12_34\tweight_13_24\tweight_14_"
    "23\tbest\tsites\n";

inline Outcome run_shell(const std::string& command_line) {
  const std::string out = scratch_path("q_out");
  const std::string err = scratch_path("q_err");
  const std::string command =
      "cd " + quoted(kData) + " && " + command_line + " > " + quoted(out) + " 2> " + quoted(err);
  const int status = std::system(command.c_str());
  Outcome run{slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

inline Outcome run_quartets(const std::string& arguments) {
  return run_shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress --quiet " + arguments);
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

inline std::vector<std::vector<std::string>> rows_of(const std::string& table) {
  EXPECT_EQ(table.substr(0, table.find('\n') + 1), kHeader);
  return table_rows(table, 12);
}

// A table of species quartets: each row's choices of one sequence of each
// species in a column after the sites.
inline std::vector<std::vector<std::string>> species_rows_of(const std::string& table) {
  EXPECT_EQ(table.substr(0, table.find('\n') + 1), kHeader.substr(0, kHeader.size() - 1) + "\tcombinations\n");
  return table_rows(table, 13);
}

struct RandomAlignment {
  std::vector<std::string> names;
  std::vector<std::string> sequences;
  std::string fasta() const {
    std::string text;
    for (std::size_t s = 0; s < names.size(); ++s) text += ">" + names[s] + "\n" + sequences[s] + "\n";
    return text;
  }
};

// Related sequences, so that the splits differ: each a mutated copy of one before it.
inline RandomAlignment random_alignment(std::size_t taxa, std::size_t sites, const std::string& alphabet,
                                        unsigned seed) {
  std::mt19937 generator(seed);
  RandomAlignment alignment;
  for (std::size_t t = 0; t < taxa; ++t) {
    alignment.names.push_back("t" + std::to_string(t));
    std::string sequence = t == 0 ? std::string(sites, alphabet[0]) : alignment.sequences[generator() % t];
    for (char& c : sequence) {
      if (t == 0 || generator() % 4 == 0) c = alphabet[generator() % alphabet.size()];
    }
    alignment.sequences.push_back(sequence);
  }
  return alignment;
}

inline std::string nine_digits(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

inline const std::string kTwelve = std::string(VESK2_EXAMPLES) + "/twelve_taxa.fa";
inline const std::vector<std::string> kTwelveNames = {"A1", "A2", "B1", "B2", "C1", "C2",
                                                      "D1", "D2", "E1", "E2", "F1", "F2"};
inline const std::vector<std::string> kSpecies = {"A", "B", "C", "D", "E", "F"};

}  // namespace vesk2_test
