// Runs the built vesk2-quartets with --support-tree as users do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using namespace vesk2_test;

const std::string kTwelve = std::string(VESK2_EXAMPLES) + "/twelve_taxa.fa";

Outcome run_quartets(const std::string& arguments) {
  const std::string out = scratch_path("s_out");
  const std::string err = scratch_path("s_err");
  const std::string command = "cd " + quoted(testing::TempDir()) + " && " + quoted(VESK2_QUARTETS_BINARY) +
                              " --no-progress " + arguments + " > " + quoted(out) + " 2> " + quoted(err);
  const int status = std::system(command.c_str());
  Outcome run{slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::vector<std::string>> cells_of(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    std::vector<std::string> cells;
    std::istringstream split(line);
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

std::string six_digits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A branch by the four subtrees around it, near ones first, each in the
// order the tree is written.
using Around = std::array<std::set<std::string>, 4>;

// The row OUT.branches should hold for `branch`, from the quartet table's
// rows: those with a taxon in each group decide it; the resolution pairing
// the near taxa is 1, the first near one with the first far one 2.
std::string expected_row(const std::string& split, const Around& branch,
                         const std::vector<std::vector<std::string>>& table, double& tree_weight) {
  std::array<int, 3> best{};
  std::array<double, 3> weight{};
  int quartets = 0;
  const std::string splits[] = {"12|34", "13|24", "14|23"};
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& row = table[r];
    std::array<int, 4> place{};  // of each group's taxon among the row's four
    bool decides = true;
    for (std::size_t g = 0; g < 4; ++g) {
      const auto at = std::find_if(row.begin(), row.begin() + 4,
                                   [&](const std::string& name) { return branch[g].count(name) > 0; });
      decides = decides && at != row.begin() + 4;
      place[g] = static_cast<int>(at - row.begin());
    }
    if (!decides) continue;
    ++quartets;
    const auto column = [](int x, int y) {  // of the split pairing places x and y
      const int partner_of_first = x == 0 ? y : y == 0 ? x : 6 - x - y;
      return partner_of_first - 1;
    };
    const int resolution_columns[] = {column(place[0], place[1]), column(place[0], place[2]),
                                      column(place[0], place[3])};
    for (std::size_t k = 0; k < 3; ++k) {
      weight[k] += std::stod(row[7 + static_cast<std::size_t>(resolution_columns[k])]);
      best[k] += row[10] == splits[resolution_columns[k]];
    }
  }
  tree_weight += weight[0];
  const int untied = best[0] + best[1] + best[2];
  std::string line = split;
  for (std::size_t k = 0; k < 3; ++k) line += "\t" + six_digits(untied == 0 ? 0.0 : double(best[k]) / untied);
  line += "\t" + std::to_string(quartets);
  for (std::size_t k = 0; k < 3; ++k) line += "\t" + six_digits(weight[k] / quartets);
  return line;
}

// The first eight sequences of the simulated alignment, A1 to D2, on
// ((A1,A2),(B1,B2)),((C1,C2),(D1,D2)); written with A2 and B1 swapped, the
// branch A1,B1 sees A1 B1 A2 y (y of C, D) as A1 A2 | B1 y, its resolution
// 2, and A1 B1 B2 y as B1 B2 | A1 y, 3: q1 0, q2 and q3 a half of its 8
// quartets; A2,B2 likewise. The other branches agree with the truth.
TEST(SupportTreeCli, EightTaxaAgainstAHandCount) {
  const std::string fasta = scratch_path("eight.fa"), given = scratch_path("eight.nwk");
  const std::string out = scratch_path("eight_out.nwk"), table = scratch_path("eight.tsv");
  const std::string twelve = slurp(kTwelve);
  write_file(fasta, twelve.substr(0, twelve.find(">E1")));
  write_file(given, "[A2 and B1 swapped]\n(((A1:0.1,B1:0.1):1,(A2,B2)0.9),\n ((C1,C2),(D1,D2))'root');\n");
  const Outcome run = run_quartets("-t 2 --support-tree " + quoted(given) + " --tree " + quoted(out) + " -o " +
                                   quoted(table) + " " + quoted(fasta));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(slurp(out), "(((A1,B1)0,(A2,B2)0)100,((C1,C2)100,(D1,D2)100));\n");
  const auto rows = cells_of(slurp(table));
  EXPECT_EQ(rows.size(), 1u + 16 + 8 * 4);  // 16 around the root branch, 8 around each cherry
  const std::set<std::string> a1b1 = {"A1", "B1"}, a2b2 = {"A2", "B2"}, c = {"C1", "C2"}, d = {"D1", "D2"};
  const std::set<std::string> cd = {"C1", "C2", "D1", "D2"}, ab = {"A1", "B1", "A2", "B2"};
  double tree_weight = 0.0;  // the weights of resolution 1, summed
  const std::string expected = "split\tq1\tq2\tq3\tquartets\tweight1\tweight2\tweight3\n" +
                               expected_row("A1,A2,B1,B2", Around{{a1b1, a2b2, c, d}}, rows, tree_weight) + "\n" +
                               expected_row("A1,B1", Around{{{"A1"}, {"B1"}, a2b2, cd}}, rows, tree_weight) + "\n" +
                               expected_row("A2,B2", Around{{{"A2"}, {"B2"}, a1b1, cd}}, rows, tree_weight) + "\n" +
                               expected_row("C1,C2", Around{{{"C1"}, {"C2"}, d, ab}}, rows, tree_weight) + "\n" +
                               expected_row("D1,D2", Around{{{"D1"}, {"D2"}, c, ab}}, rows, tree_weight) + "\n";
  const std::string branches = slurp(out + ".branches");
  EXPECT_EQ(branches, expected);
  const auto shares = cells_of(branches);
  ASSERT_EQ(shares.size(), 6u);
  const std::vector<std::vector<std::string>> by_hand = {{"1", "0", "0", "16"},
                                                         {"0", "0.5", "0.5", "8"},
                                                         {"0", "0.5", "0.5", "8"},
                                                         {"1", "0", "0", "8"},
                                                         {"1", "0", "0", "8"}};
  for (std::size_t b = 0; b < by_hand.size(); ++b) {
    EXPECT_EQ(std::vector<std::string>(shares[b + 1].begin() + 1, shares[b + 1].begin() + 5), by_hand[b]) << b;
  }
  const std::string said = "the quartet weight of the tree of " + given + ": ";
  ASSERT_EQ(run.err.rfind(said, 0), 0u) << run.err;
  EXPECT_NEAR(std::stod(run.err.substr(said.size())), tree_weight, 1e-5);
  EXPECT_NE(run.err.find(", summed over the 48 quartets scored on its branches\n"), std::string::npos) << run.err;
  for (const std::string& path : {fasta, given, out, out + ".branches", table}) std::remove(path.c_str());
}

std::vector<std::vector<std::string>> branch_rows(const std::string& newick, const std::string& options) {
  const std::string given = scratch_path("given.nwk"), out = scratch_path("support.nwk");
  write_file(given, newick);
  const Outcome run = run_quartets(options + " --support-tree " + quoted(given) + " --tree " + quoted(out) +
                                   " -o /dev/null " + quoted(kTwelve));
  EXPECT_EQ(run.status, 0) << run.err;
  auto rows = cells_of(slurp(out + ".branches"));
  for (const std::string& path : {given, out, out + ".branches"}) std::remove(path.c_str());
  return rows;
}

TEST(SupportTreeCli, TheSimulatedTreeHasQ1AboveAThirdOnEveryBranch) {
  for (const std::string options : {"", "-q random:6 -s 4", "--quartet-weights best -b 4"}) {
    SCOPED_TRACE(options);
    const auto rows = branch_rows("(((A1,A2),(B1,B2)),((C1,C2),(D1,D2)),((E1,E2),(F1,F2)));", options + " --exact");
    ASSERT_EQ(rows.size(), 10u);
    for (std::size_t b = 1; b < rows.size(); ++b) EXPECT_GT(std::stod(rows[b][1]), 1.0 / 3) << rows[b][0];
  }
}

// A and the clade CD on one side of the branch that AB should be: its
// quartets a, cd | b, ef show ab|cd ef, its resolution 2.
TEST(SupportTreeCli, AWrongBranchHasQ1BelowTheTrueResolution) {
  const auto rows = branch_rows("(((A1,A2),((C1,C2),(D1,D2))),(B1,B2),((E1,E2),(F1,F2)));", "-b 5");
  ASSERT_EQ(rows.size(), 10u);
  ASSERT_EQ(rows[0].back(), "support");
  for (std::size_t b = 1; b < rows.size(); ++b) {
    SCOPED_TRACE(rows[b][0]);
    const double q1 = std::stod(rows[b][1]), q2 = std::stod(rows[b][2]);
    if (rows[b][0] == "A1,A2,C1,C2,D1,D2") {
      EXPECT_LT(q1, q2);
      EXPECT_EQ(rows[b][8], "0.0");
    } else {
      EXPECT_GT(q1, 1.0 / 3);
    }
  }
}

TEST(SupportTreeCli, TheSameOutputsOnAnyNumberOfThreads) {
  const std::string given = scratch_path("threads.nwk"), out = scratch_path("threads_out.nwk");
  const std::string table = scratch_path("threads.tsv");
  write_file(given, "((A1,A2),(B1,B2),((C1,(C2,D1)),(D2,((E1,E2),(F1,F2)))));");
  std::string first[3];
  for (const char* threads : {"1", "2", "3"}) {
    SCOPED_TRACE(threads);
    const Outcome run =
        run_quartets(std::string("-t ") + threads + " -b 3 -s 11 -q random:7 --support-tree " + quoted(given) +
                     " --tree " + quoted(out) + " -o " + quoted(table) + " " + quoted(kTwelve));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string outputs[] = {slurp(out), slurp(out + ".branches"), slurp(table) + run.err};
    if (first[0].empty()) std::copy(std::begin(outputs), std::end(outputs), first);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(outputs[i], first[i]) << i;
  }
  for (const std::string& path : {given, out, out + ".branches", table}) std::remove(path.c_str());
}

// Both trees have 288 quartets on their branches, but not the same ones.
TEST(SupportTreeCli, ACheckpointOfAnotherTreeIsRefused) {
  const std::string given = scratch_path("ckpt.nwk"), out = scratch_path("ckpt_out.nwk");
  const std::string checkpoint = scratch_path("support.ckpt");
  const std::string arguments = "--checkpoint " + quoted(checkpoint) + " --support-tree " + quoted(given) + " --tree " +
                                quoted(out) + " -o /dev/null " + quoted(kTwelve);
  write_file(given, "(((A1,A2),(B1,B2)),((C1,C2),(D1,D2)),((E1,E2),(F1,F2)));");
  ASSERT_EQ(run_quartets(arguments).status, 0);
  write_file(given, "(((A1,A2),(C1,C2)),((B1,B2),(D1,D2)),((E1,E2),(F1,F2)));");
  const Outcome other = run_quartets(arguments);
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.err.find("belongs to a run with another input or other options"), std::string::npos) << other.err;
  std::system(("rm -f " + quoted(checkpoint) + "* " + quoted(given) + " " + quoted(out) + "*").c_str());
}

TEST(SupportTreeCli, ABadTreeIsToldWithItsFileAndLineBeforeAnyOutput) {
  const std::string given = scratch_path("bad.nwk"), out = scratch_path("bad_out.nwk");
  const std::string rest = "(C1,C2),(D1,D2),((E1,E2),(F1,F2)));\n";
  const struct {
    std::string text;
    std::string message;  // after "error: FILE"
  } cases[] = {
      {"((A1,A2),(B1,A1)," + rest, ": line 1: 'A1' is named a second time"},
      {"((A1,A2),B1,\n" + rest, ": line 2: the tree does not name 'B2'"},
      {"((A1,A2),(B1,X)," + rest, ": line 1: 'X' is no taxon of the run"},
      {"((A1,A2),(B1,B2),\n(C1,C2),(D1,D2),((E1,E2),(F1,F2))",
       ": line 2: the text ends inside the tree (a ')' or "
       "the closing ';' missing)"},
      {"((A1,A2),(B1,B2))," + rest, ": line 1: unexpected ',' in the tree"},
      {"((A1,A2),(B1,B2):x," + rest, ": line 1: the branch length 'x' is not a number"},
      {"((A1,A2),(B1,'B2)," + rest, ": line 1: a quoted name that is not closed"},
      {"[no tree here]\n", " holds no tree; --support-tree takes one"},
      {"((A1,A2),(B1,B2)," + rest + "((A1,A2),(B1,B2)," + rest, " holds 2 trees; --support-tree takes one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    write_file(given, c.text);
    const Outcome run = run_quartets("--support-tree " + quoted(given) + " --tree " + quoted(out) + " -o " +
                                     quoted(out + ".tsv") + " " + quoted(kTwelve));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: " + given + c.message + "\n");
    for (const std::string& path : {out, out + ".branches", out + ".tsv"}) {
      EXPECT_FALSE(std::ifstream(path).good()) << path;
    }
  }
  std::remove(given.c_str());
}

TEST(SupportTreeCli, ARunOverTheMemoryLimitIsRefusedBeforeAnyOutput) {
  const std::string given = scratch_path("budget.nwk"), out = scratch_path("budget_out.nwk");
  write_file(given, "((A1,A2),(B1,B2),(C1,C2),(D1,D2),(E1,E2),(F1,F2));");
  const Outcome run = run_quartets("--max-memory 1K --support-tree " + quoted(given) + " --tree " + quoted(out) +
                                   " -o " + quoted(out + ".tsv") + " " + quoted(kTwelve));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("more than the 1.0 KiB that --max-memory allows"), std::string::npos) << run.err;
  for (const std::string& path : {out, out + ".branches", out + ".tsv"}) EXPECT_FALSE(std::ifstream(path).good());
  std::remove(given.c_str());
}

TEST(SupportTreeCli, CommandLinesItRefuses) {
  const std::string given = scratch_path("refused.nwk");
  write_file(given, "((A1,A2),(B1,B2),(C1,C2),(D1,D2),(E1,E2),(F1,F2));");
  const std::string out = scratch_path("refused_out.nwk");
  const struct {
    std::string options;
    std::string says;
  } cases[] = {
      {"", "--support-tree requires --tree"},
      {"--tree " + quoted(out) + " -q " + quoted(given), "--quartets may be all or random:N"},
      {"--tree " + quoted(given), "an output may not replace an input"},
      {"--tree " + quoted(out) + " -o " + quoted(out + ".branches"), "is given for two outputs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome run = run_quartets("--support-tree " + quoted(given) + " " + c.options + " " + quoted(kTwelve));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  std::remove(given.c_str());
}

}  // namespace
