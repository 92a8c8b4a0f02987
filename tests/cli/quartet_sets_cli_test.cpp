// Quartet sets: all, random and listed sets, and the quartet file that reads back as its set.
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
#include "quartets_cli.h"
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

namespace {

using namespace vesk2_test;

TEST(QuartetsCli, RandomAndListedSetsAndTheQuartetFile) {
  const RandomAlignment alignment = random_alignment(8, 80, "ACGT", 5);
  const std::string fasta = scratch_path("sets.fa");
  write_file(fasta, alignment.fasta());
  const auto all = rows_of(run_quartets(quoted(fasta)).out);
  std::map<std::vector<std::string>, std::vector<std::string>> by_taxa;
  for (const auto& row : all) by_taxa[{row.begin(), row.begin() + 4}] = row;

  const Outcome drawn = run_quartets("-q random:20 -s 3 " + quoted(fasta));
  const auto sample = rows_of(drawn.out);
  ASSERT_EQ(sample.size(), 20u);
  std::set<std::vector<std::string>> distinct;
  for (const auto& row : sample) {
    distinct.insert({row.begin(), row.begin() + 4});
    EXPECT_EQ(by_taxa.at({row.begin(), row.begin() + 4}), row);
  }
  EXPECT_EQ(distinct.size(), 20u);
  EXPECT_EQ(run_quartets("-q random:20 -s 3 -t 2 " + quoted(fasta)).out, drawn.out);
  EXPECT_NE(run_quartets("-q random:20 -s 4 " + quoted(fasta)).out, drawn.out);
  // Up to N: asking for C(8, 4) = 70 or more scores every quartet, in order.
  for (const char* choice : {"random:70", "random:71", "random:9999999999"}) {
    const Outcome every = run_quartets(std::string("-q ") + choice + " " + quoted(fasta));
    EXPECT_EQ(every.status, 0);
    EXPECT_EQ(rows_of(every.out), all);
    EXPECT_EQ(every.err, "note: " + std::string(choice) + " asks for all 70 quartets or more; every one is scored\n");
  }

  const std::string listed = scratch_path("listed.txt");
  write_file(listed, "t7 t1 t4 t2\n# a comment\nt0,t1,t2,t3\n");
  const auto given = rows_of(run_quartets("-q " + quoted(listed) + " " + quoted(fasta)).out);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0], by_taxa.at({"t1", "t2", "t4", "t7"}));
  EXPECT_EQ(given[1], by_taxa.at({"t0", "t1", "t2", "t3"}));

  const std::string quartet_file = scratch_path("quartets.txt");
  const std::string table = scratch_path("table.tsv");
  ASSERT_EQ(
      run_quartets("-o " + quoted(table) + " --quartet-file " + quoted(quartet_file) + " " + quoted(fasta)).status, 0);
  std::string expected_quartets;
  for (const auto& row : rows_of(slurp(table))) {
    const std::string& best = row[10];
    if (best == "-") continue;
    const std::size_t s = best == "12|34" ? 0 : best == "13|24" ? 1 : 2;
    const std::size_t partner = s + 1;
    std::vector<std::size_t> rest;
    for (std::size_t t = 1; t < 4; ++t)
      if (t != partner) rest.push_back(t);
    expected_quartets +=
        row[0] + "," + row[partner] + "|" + row[rest[0]] + "," + row[rest[1]] + ":" + row[7 + s] + "\n";
  }
  EXPECT_EQ(slurp(quartet_file), expected_quartets);
  EXPECT_EQ(slurp(table), run_quartets(quoted(fasta)).out);
  for (const auto& path : {fasta, listed, quartet_file, table}) std::remove(path.c_str());
}

// Names that would break a,b|c,d:w lines unquoted: the quartet file, read
// back by -q, gives the table's rows of the quartets it holds.
TEST(QuartetsCli, QuartetFileReadsBackAsItsSetWhateverTheNames) {
  RandomAlignment alignment = random_alignment(10, 80, "ACGT", 11);
  alignment.names = {"Homo sapiens", "a,b", "x|y", "p:q", "it's", "'lead", "#hash", "[c]", "plain", "o'k"};
  const std::string fasta = scratch_path("names.fa");
  const std::string table = scratch_path("names.tsv");
  const std::string quartet_file = scratch_path("names_quartets.txt");
  write_file(fasta, alignment.fasta());
  ASSERT_EQ(
      run_quartets("-o " + quoted(table) + " --quartet-file " + quoted(quartet_file) + " " + quoted(fasta)).status, 0);
  std::vector<std::vector<std::string>> untied;
  for (const auto& row : rows_of(slurp(table))) {
    if (row[10] != "-") untied.push_back(row);
  }
  ASSERT_FALSE(untied.empty());
  const Outcome again = run_quartets("-q " + quoted(quartet_file) + " " + quoted(fasta));
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(rows_of(again.out), untied);
  for (const auto& path : {fasta, table, quartet_file}) std::remove(path.c_str());
}

// Names in quotes in the species map and the quartet file, as written by hand.
TEST(QuartetsCli, QuotedNamesInTheSpeciesMapAndTheQuartetFile) {
  const std::string fasta = scratch_path("quoted.fa");
  const std::string map = scratch_path("quoted.map");
  const std::string listed = scratch_path("quoted_quartets.txt");
  write_file(fasta, ">seq 1\nAAAACCGT\n>it's\nACGTACGT\n>seq 2\nACGTTTTT\n>z\nACCTACGA\n>w#1\nGGGTACGT\n");
  write_file(map, "'seq 1' 'Homo sapiens'\n'seq 2' 'Homo sapiens'\n'it''s' Pan # a comment\nz Z\n'w#1' 'W,1'\n");
  write_file(listed, "# species, or a sequence for its species\n'W,1' Pan 'Homo sapiens' z\n");
  // Whole header lines as names, since two of them hold a blank.
  const std::string species = "--full-names --species " + quoted(map) + " ";
  const Outcome all = run_quartets(species + quoted(fasta));
  ASSERT_EQ(all.status, 0) << all.err;
  const auto rows = species_rows_of(all.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 4),
            (std::vector<std::string>{"Homo_sapiens", "Pan", "Z", "W,1"}));
  const Outcome given = run_quartets(species + "-q " + quoted(listed) + " " + quoted(fasta));
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(given.out, all.out);
  for (const auto& path : {fasta, map, listed}) std::remove(path.c_str());
}

}  // namespace
