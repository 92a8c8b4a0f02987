// Species: quartets of species pool the counts of their sequences.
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

TEST(QuartetsCli, SpeciesQuartetsPoolTheirSequences) {
  // Species X holds x1 and x2; the other three one sequence each.
  const std::string fasta = scratch_path("species.fa");
  const std::string map = scratch_path("species.map");
  write_file(fasta, ">y\nAAAACCGT\n>x1\nACGTACGT\n>z\nACGTTTTT\n>x2\nACCTACGA\n>w\nGGGTACGT\n");
  write_file(map, "x1 X\nx2 X\ny Y\nz Z\nw W\n");
  const Outcome run = run_quartets("--species " + quoted(map) + " " + quoted(fasta));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = species_rows_of(run.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 4),
            (std::vector<std::string>{"Y", "X", "Z", "W"}));
  // Eight columns, each counted once for x1 and once for x2.
  EXPECT_EQ(rows[0][11], "8");
  EXPECT_EQ(rows[0][12], "2");
  // The pooled counts by hand: the columns of (y, x1, z, w) and of (y, x2, z, w).
  const std::vector<std::string> y = {"AAAACCGT"}, x = {"ACGTACGT", "ACCTACGA"}, z = {"ACGTTTTT"}, w = {"GGGTACGT"};
  vesk2::PatternCounts pooled;
  for (const std::string& xs : x) {
    for (std::size_t i = 0; i < 8; ++i) ++pooled[{y[0][i], xs[i], z[0][i], w[0][i]}];
  }
  const vesk2::SplitValues scores = vesk2::score_splits(pooled, 1);
  for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(rows[0][4 + s], nine_digits(scores[s]));
  std::remove(fasta.c_str());
  std::remove(map.c_str());
}

// ASTRAL's map, a CSV and a TSV of the shipped example give the white-space
// map's table. One map often serves several alignments: sequences this one
// lacks, and the species they leave empty, are left out with one warning.
TEST(QuartetsCli, SpeciesMapsAsUsersHaveThem) {
  const std::string columns = std::string(VESK2_EXAMPLES) + "/twelve_taxa.species";
  const Outcome reference = run_quartets("--quiet --species " + quoted(columns) + " " + quoted(kTwelve));
  ASSERT_EQ(reference.status, 0) << reference.err;
  ASSERT_EQ(reference.err, "");
  std::string astral, csv, tsv;
  for (const char species : std::string("ABCDEF")) {
    const std::string s(1, species);
    astral += s + ": " + s + "1, " + s + "2\n";
    csv += s + "1," + s + "\n" + s + "2," + s + "\n";
    tsv += s + "1\t" + s + "\r\n" + s + "2\t" + s + "\r\n";
  }
  const std::string map = scratch_path("users.map");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {astral, ""},
      {csv, ""},
      {tsv, ""},
      {"G:G1,G2\n" + astral + "A:A3\nH:H1\n",
       ": 4 sequences of the map are not in " + kTwelve +
           " (G1, G2, A3, ...) and are left out; so are 2 species left with no sequence (G, H)\n"},
  };
  for (const auto& [text, warning] : cases) {
    write_file(map, text);
    const Outcome run = run_quartets("--quiet --species " + quoted(map) + " " + quoted(kTwelve));
    EXPECT_EQ(run.status, 0) << text;
    EXPECT_EQ(run.out, reference.out) << text;
    EXPECT_EQ(run.err, warning.empty() ? "" : "warning: " + map + warning) << text;
  }
  // Fewer than four species left is refused as before, after the warning that explains it.
  write_file(map, "A:A1,A2,B1,B2\nC:C1,C2,D1,D2\nE:E1,E2,F1,F2\nQ:Q1\n");
  const Outcome few = run_quartets("--species " + quoted(map) + " " + quoted(kTwelve));
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.out, "");
  EXPECT_EQ(few.err, "warning: " + map + ": 1 sequence of the map is not in " + kTwelve +
                         " (Q1) and is left out; so is 1 species left with no sequence (Q)\nerror: " + map +
                         " gives 3 species; at least four are needed\n");
  std::remove(map.c_str());
}

}  // namespace
