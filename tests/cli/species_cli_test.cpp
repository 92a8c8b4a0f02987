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

}  // namespace
