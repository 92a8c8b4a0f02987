// Runs the built vesk2-quartets with --support-tree as users do.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace {

using namespace vesk2_test;

const std::string kTwelve = std::string(VESK2_EXAMPLES) + "/twelve_taxa.fa";

Outcome run_quartets(const std::string& arguments) {
  const std::string out = scratch_path("s_out");
  const std::string err = scratch_path("s_err");
  const std::string command = "cd " + quoted(testing::TempDir()) + " && " + quoted(VESK2_QUARTETS_BINARY) +
                              " --no-progress --quiet " + arguments + " > " + quoted(out) + " 2> " + quoted(err);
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
using Table = std::vector<std::vector<std::string>>;

// The column of the split pairing places x and y of a row's four taxa.
int column(int x, int y) {
  const int partner_of_first = x == 0 ? y : y == 0 ? x : 6 - x - y;
  return partner_of_first - 1;
}

// Whether a table row has one taxon in each group around a branch, and
// where among its four: `place` holds each group's column.
bool places_around(const Around& branch, const std::vector<std::string>& row, std::array<int, 4>& place) {
  for (std::size_t g = 0; g < 4; ++g) {
    const auto at =
        std::find_if(row.begin(), row.begin() + 4, [&](const std::string& name) { return branch[g].count(name) > 0; });
    if (at == row.begin() + 4) return false;
    place[g] = static_cast<int>(at - row.begin());
  }
  return true;
}

// The row OUT.branches should hold for `branch`, from the quartet table's
// rows: those with a taxon in each group decide it, and are marked in
// `deciding`; the resolution pairing the near taxa is 1, the first near one
// with the first far one 2. The weights of resolution 1 add to `weight`.
std::string expected_row(const std::string& split, const Around& branch, const Table& table,
                         std::vector<bool>& deciding, double& weight) {
  std::array<int, 3> best{};
  std::array<double, 3> weights{};
  int quartets = 0;
  const std::string splits[] = {"12|34", "13|24", "14|23"};
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& row = table[r];
    std::array<int, 4> place{};
    if (!places_around(branch, row, place)) continue;
    deciding[r] = true;
    ++quartets;
    const int resolution_columns[] = {column(place[0], place[1]), column(place[0], place[2]),
                                      column(place[0], place[3])};
    for (std::size_t k = 0; k < 3; ++k) {
      weights[k] += std::stod(row[7 + static_cast<std::size_t>(resolution_columns[k])]);
      best[k] += row[10] == splits[resolution_columns[k]];
    }
  }
  weight += weights[0];
  const int untied = best[0] + best[1] + best[2];
  std::string line = split;
  for (std::size_t k = 0; k < 3; ++k) line += "\t" + six_digits(untied == 0 ? 0.0 : double(best[k]) / untied);
  line += "\t" + std::to_string(quartets);
  for (std::size_t k = 0; k < 3; ++k) line += "\t" + six_digits(weights[k] / quartets);
  return line;
}

// The weight of the split a tree of these clades shows for a table row, 0
// where it shows none: a split is shown where a clade holds one of its
// pairs and nothing else of the four.
double shown_weight(const std::vector<std::string>& row, const std::vector<std::set<std::string>>& clades) {
  for (const std::set<std::string>& clade : clades) {
    std::vector<int> inside;
    for (int t = 0; t < 4; ++t) {
      if (clade.count(row[static_cast<std::size_t>(t)])) inside.push_back(t);
    }
    if (inside.size() == 2) return std::stod(row[7 + static_cast<std::size_t>(column(inside[0], inside[1]))]);
  }
  return 0.0;
}

double tree_weight_of(const Table& table, const std::vector<std::set<std::string>>& clades) {
  double weight = 0.0;
  for (std::size_t r = 1; r < table.size(); ++r) weight += shown_weight(table[r], clades);
  return weight;
}

// The weight the run says, and what follows it.
std::pair<double, std::string> weight_said(const Outcome& run, const std::string& tree) {
  const std::string said = "the quartet weight of the tree of " + tree + ": ";
  const std::size_t at = run.err.rfind(said);
  if (at == std::string::npos) return {-1.0, run.err};
  std::size_t length = 0;
  const double weight = std::stod(run.err.substr(at + said.size()), &length);
  return {weight, run.err.substr(at + said.size() + length)};
}

std::string eight_taxa_alignment() {
  const std::string fasta = scratch_path("eight.fa");
  const std::string twelve = slurp(kTwelve);
  write_file(fasta, twelve.substr(0, twelve.find(">E1")));
  return fasta;
}

const std::vector<std::set<std::string>> kSwapped = {
    {"A1", "B1"}, {"A2", "B2"}, {"A1", "A2", "B1", "B2"}, {"C1", "C2"}, {"D1", "D2"}};
const std::vector<std::set<std::string>> kTrue = {
    {"A1", "A2"}, {"B1", "B2"}, {"A1", "A2", "B1", "B2"}, {"C1", "C2"}, {"D1", "D2"}};

// The first eight sequences of the simulated alignment, A1 to D2, on
// ((A1,A2),(B1,B2)),((C1,C2),(D1,D2)); written with A2 and B1 swapped, the
// branch A1,B1 sees A1 B1 A2 y (y of C, D) as A1 A2 | B1 y, its resolution
// 2, and A1 B1 B2 y as B1 B2 | A1 y, 3: q1 0, q2 and q3 a half of its 8
// quartets; A2,B2 likewise. The other branches agree with the truth. Every
// quartet is scored; the 22 whose pairs lie two branches apart or more
// decide none, and weigh the tree alone. The lengths stay as given, adding
// up along a chain of one child; the root's is no branch's.
TEST(SupportTreeCli, EightTaxaAgainstAHandCount) {
  const std::string fasta = eight_taxa_alignment(), given = scratch_path("eight.nwk");
  const std::string out = scratch_path("eight_out.nwk"), table = scratch_path("eight.tsv");
  write_file(given,
             "[A2 and B1 swapped]\n(((A1:0.1,B1:1e-3):1,(A2,B2:2.50)0.9):0.25,\n"
             " ((C1,C2),((D1:0.5):0.25,D2))'other side':7)root:3;\n");
  const Outcome run = run_quartets("-t 2 --support-tree " + quoted(given) + " --tree " + quoted(out) + " -o " +
                                   quoted(table) + " " + quoted(fasta));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(slurp(out), "(((A1:0.1,B1:0.001)0:1,(A2,B2:2.5)0)100:0.25,((C1,C2)100,(D1:0.75,D2)100):7);\n");
  const auto rows = cells_of(slurp(table));
  EXPECT_EQ(rows.size(), 1u + 70);
  const std::set<std::string> a1b1 = {"A1", "B1"}, a2b2 = {"A2", "B2"}, c = {"C1", "C2"}, d = {"D1", "D2"};
  const std::set<std::string> cd = {"C1", "C2", "D1", "D2"}, ab = {"A1", "B1", "A2", "B2"};
  std::vector<bool> deciding(rows.size(), false);
  double on_branches = 0.0;
  const std::string expected =
      "split\tq1\tq2\tq3\tquartets\tweight1\tweight2\tweight3\n" +
      expected_row("A1,A2,B1,B2", Around{{a1b1, a2b2, c, d}}, rows, deciding, on_branches) + "\n" +
      expected_row("A1,B1", Around{{{"A1"}, {"B1"}, a2b2, cd}}, rows, deciding, on_branches) + "\n" +
      expected_row("A2,B2", Around{{{"A2"}, {"B2"}, a1b1, cd}}, rows, deciding, on_branches) + "\n" +
      expected_row("C1,C2", Around{{{"C1"}, {"C2"}, d, ab}}, rows, deciding, on_branches) + "\n" +
      expected_row("D1,D2", Around{{{"D1"}, {"D2"}, c, ab}}, rows, deciding, on_branches) + "\n";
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
  double elsewhere = 0.0;
  int deciding_none = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (deciding[r]) continue;
    ++deciding_none;
    elsewhere += shown_weight(rows[r], kSwapped);
  }
  EXPECT_EQ(deciding_none, 22);
  const auto [weight, after] = weight_said(run, given);
  EXPECT_NEAR(weight, on_branches + elsewhere, 1e-5);
  EXPECT_NEAR(weight, tree_weight_of(rows, kSwapped), 1e-5);
  EXPECT_EQ(after, ", summed over all 70 quartets of its taxa\n") << run.err;
  for (const std::string& path : {fasta, given, out, out + ".branches", table}) std::remove(path.c_str());
}

// The first eight sequences cut to their first `lines` lines of 60 sites,
// short enough that a branch's support lies between 0 and 100.
std::string short_eight_taxa_alignment(int lines) {
  const std::string fasta = scratch_path("short_eight.fa");
  std::istringstream in(slurp(kTwelve));
  std::string kept;
  int records = 0, line_in_record = 0;
  for (std::string line; std::getline(in, line);) {
    if (line[0] == '>') {
      if (++records > 8) break;
      line_in_record = 0;
      kept += line + "\n";
    } else if (line_in_record++ < lines) {
      kept += line + "\n";
    }
  }
  write_file(fasta, kept);
  return fasta;
}

// The log of the calibrated support of each split of a table row, Vesk2's
// score with one partition: -k X_i less the log of the sum of exp(-k X_j),
// X_i = sqrt(N) (exp(-s_min) - exp(-s_i)), k = 2.10.
std::array<double, 3> log_supports(const std::vector<std::string>& row) {
  std::array<double, 3> closeness{}, exponent{};
  for (std::size_t s = 0; s < 3; ++s) closeness[s] = std::exp(-std::stod(row[4 + s]));
  const double closest = *std::max_element(closeness.begin(), closeness.end());
  double sum = 0.0;
  for (std::size_t s = 0; s < 3; ++s) {
    exponent[s] = 2.10 * std::sqrt(std::stod(row[11])) * (closest - closeness[s]);
    sum += std::exp(-exponent[s]);
  }
  return {-exponent[0] - std::log(sum), -exponent[1] - std::log(sum), -exponent[2] - std::log(sum)};
}

// A branch's local support in percent: the mean log support of each
// resolution over the quartets with a taxon in each group, times twice the
// `independent` quartets, normalised as probabilities.
double expected_local(const Around& branch, const Table& table, double independent) {
  std::array<double, 3> sum{};
  int quartets = 0;
  for (std::size_t r = 1; r < table.size(); ++r) {
    const std::vector<std::string>& row = table[r];
    std::array<int, 4> place{};
    if (!places_around(branch, row, place)) continue;
    ++quartets;
    const std::array<double, 3> logs = log_supports(row);
    for (std::size_t k = 0; k < 3; ++k) sum[k] += logs[static_cast<std::size_t>(column(place[0], place[k + 1]))];
  }
  double total = 0.0;
  for (std::size_t k = 0; k < 3; ++k) total += std::exp(2 * independent * (sum[k] - sum[0]) / quartets);
  return 100.0 / total;
}

// The local column comes last and leaves the other columns and the tree as
// they are. Around A1,A2,B1,B2 two quartets share no taxon, around a cherry
// one. On 120 sites the true branches get 95 or more, short of 100 for
// some, and the wrong cherries A1,B1 and A2,B2 of the second tree under 5.
TEST(SupportTreeCli, TheLocalColumnFromTheCalibratedSupportsOfTheDecidingQuartets) {
  const std::string fasta = short_eight_taxa_alignment(2), given = scratch_path("local.nwk");
  const std::string out = scratch_path("local_out.nwk"), table = scratch_path("local.tsv");
  const std::set<std::string> c = {"C1", "C2"}, d = {"D1", "D2"}, cd = {"C1", "C2", "D1", "D2"};
  const struct {
    const char* newick;
    std::vector<std::pair<std::string, Around>> branches;
  } cases[] = {
      {"(((A1,A2),(B1,B2)),((C1,C2),(D1,D2)));",
       {{"A1,A2,B1,B2", Around{{{"A1", "A2"}, {"B1", "B2"}, c, d}}},
        {"A1,A2", Around{{{"A1"}, {"A2"}, {"B1", "B2"}, cd}}},
        {"B1,B2", Around{{{"B1"}, {"B2"}, {"A1", "A2"}, cd}}},
        {"C1,C2", Around{{{"C1"}, {"C2"}, d, {"A1", "A2", "B1", "B2"}}}},
        {"D1,D2", Around{{{"D1"}, {"D2"}, c, {"A1", "A2", "B1", "B2"}}}}}},
      {"(((A1,B1),(A2,B2)),((C1,C2),(D1,D2)));",
       {{"A1,A2,B1,B2", Around{{{"A1", "B1"}, {"A2", "B2"}, c, d}}},
        {"A1,B1", Around{{{"A1"}, {"B1"}, {"A2", "B2"}, cd}}},
        {"A2,B2", Around{{{"A2"}, {"B2"}, {"A1", "B1"}, cd}}},
        {"C1,C2", Around{{{"C1"}, {"C2"}, d, {"A1", "A2", "B1", "B2"}}}},
        {"D1,D2", Around{{{"D1"}, {"D2"}, c, {"A1", "A2", "B1", "B2"}}}}}},
  };
  for (const auto& tree : cases) {
    SCOPED_TRACE(tree.newick);
    write_file(given, tree.newick);
    const std::string arguments =
        "--support-tree " + quoted(given) + " --tree " + quoted(out) + " -o " + quoted(table) + " " + quoted(fasta);
    ASSERT_EQ(run_quartets(arguments).status, 0);
    const std::string plain_tree = slurp(out), plain = slurp(out + ".branches");
    const Outcome run = run_quartets("--support local " + arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(out), plain_tree);
    const Table rows = cells_of(slurp(out + ".branches")), plain_rows = cells_of(plain);
    const Table quartets = cells_of(slurp(table));
    ASSERT_EQ(rows.size(), 1 + tree.branches.size());
    EXPECT_EQ(rows[0], [&] {
      auto header = plain_rows[0];
      header.push_back("local");
      return header;
    }());
    for (std::size_t b = 0; b < tree.branches.size(); ++b) {
      const auto& [split, around] = tree.branches[b];
      SCOPED_TRACE(split);
      ASSERT_EQ(rows[b + 1].size(), 9u);
      EXPECT_EQ(std::vector<std::string>(rows[b + 1].begin(), rows[b + 1].end() - 1), plain_rows[b + 1]);
      EXPECT_EQ(rows[b + 1][0], split);
      const double independent = split.size() > 5 ? 2 : 1;
      EXPECT_NEAR(std::stod(rows[b + 1][8]), expected_local(around, quartets, independent), 0.0501);
      const bool wrong = split == "A1,B1" || split == "A2,B2";
      EXPECT_EQ(std::stod(rows[b + 1][8]) > 95, !wrong);
      EXPECT_EQ(std::stod(rows[b + 1][8]) < 5, wrong);
    }
  }
  for (const std::string& path : {fasta, given, out, out + ".branches", table}) std::remove(path.c_str());
}

// Every quartet, or the same sample of them drawn with the seed as
// random:N(n - 3) draws it, whatever the tree: the true tree weighs more.
TEST(SupportTreeCli, TwoTreesOfTheTaxaAreWeighedOnTheSameQuartets) {
  const std::string fasta = eight_taxa_alignment(), sample = scratch_path("sample.tsv");
  const Outcome plain = run_quartets("-q random:10 -s 3 -o " + quoted(sample) + " " + quoted(fasta));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const Table sampled = cells_of(slurp(sample));
  ASSERT_EQ(sampled.size(), 11u);
  const struct {
    std::string options, over;
  } cases[] = {
      {"", ", summed over all 70 quartets of its taxa\n"},
      {"-q random:2 -s 3", ", summed over 10 quartets drawn with seed 3, the same for any tree of these taxa\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    double weights[2] = {};
    const struct {
      const char* newick;
      const std::vector<std::set<std::string>>& clades;
    } trees[] = {{"(((A1,A2),(B1,B2)),((C1,C2),(D1,D2)));", kTrue}, {"((A1,B1),(A2,B2),((C1,C2),(D1,D2)));", kSwapped}};
    for (std::size_t t = 0; t < 2; ++t) {
      const std::string given = scratch_path("two.nwk"), out = scratch_path("two_out.nwk");
      const std::string table = scratch_path("two.tsv");
      write_file(given, trees[t].newick);
      const Outcome run = run_quartets(c.options + " --support-tree " + quoted(given) + " --tree " + quoted(out) +
                                       " -o " + quoted(table) + " " + quoted(fasta));
      ASSERT_EQ(run.status, 0) << run.err;
      const Table rows = cells_of(slurp(table));
      const auto [weight, after] = weight_said(run, given);
      EXPECT_EQ(after, c.over) << run.err;
      weights[t] = weight;
      if (c.options.empty()) {
        EXPECT_EQ(rows.size(), 71u);
        EXPECT_NEAR(weight, tree_weight_of(rows, trees[t].clades), 1e-5);
      } else {
        for (std::size_t r = 1; r < sampled.size(); ++r) {
          EXPECT_NE(std::find(rows.begin(), rows.end(), sampled[r]), rows.end()) << r;
        }
        EXPECT_NEAR(weight, tree_weight_of(sampled, trees[t].clades), 1e-5);
      }
      for (const std::string& path : {given, out, out + ".branches", table}) std::remove(path.c_str());
    }
    EXPECT_GT(weights[0], weights[1]);
  }
  for (const std::string& path : {fasta, sample}) std::remove(path.c_str());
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

// Both trees have 288 quartets on their branches, but not the same ones:
// with random:N a checkpoint of one is no use to the other, while every
// quartet is the same set for both, and so are the splits each replicate
// chose: the second tree counts its support from the first's replicates.
TEST(SupportTreeCli, ACheckpointOfAnotherTreeIsRefusedUnlessItsQuartetsAreTheSame) {
  const std::string given = scratch_path("ckpt.nwk"), out = scratch_path("ckpt_out.nwk");
  const std::string checkpoint = scratch_path("support.ckpt"), table = scratch_path("ckpt.tsv");
  const std::string first = "(((A1,A2),(B1,B2)),((C1,C2),(D1,D2)),((E1,E2),(F1,F2)));";
  const std::string second = "(((A1,A2),(C1,C2)),((B1,B2),(D1,D2)),((E1,E2),(F1,F2)));";
  for (const std::string quartets : {"-q random:3", "-q all"}) {
    SCOPED_TRACE(quartets);
    const auto run = [&](const std::string& tree, bool with_checkpoint) {
      write_file(given, tree);
      Outcome outcome = run_quartets(quartets + " -b 4" +
                                     (with_checkpoint ? " --keep-checkpoint --checkpoint " + quoted(checkpoint) : "") +
                                     " --support-tree " + quoted(given) + " --tree " + quoted(out) + " -o " +
                                     quoted(table) + " " + quoted(kTwelve));
      outcome.out = slurp(out) + slurp(out + ".branches") + slurp(table);
      return outcome;
    };
    ASSERT_EQ(run(first, true).status, 0);
    EXPECT_NE(slurp(checkpoint).find("\nreplicates 4 "), std::string::npos) << slurp(checkpoint);
    const Outcome other = run(second, true);
    if (quartets == "-q all") {
      ASSERT_EQ(other.status, 0) << other.err;
      const Outcome fresh = run(second, false);
      EXPECT_EQ(other.out, fresh.out);
    } else {
      EXPECT_EQ(other.status, 1);
      EXPECT_NE(other.err.find("belongs to a run with another input or other options"), std::string::npos) << other.err;
    }
    std::system(
        ("rm -f " + quoted(checkpoint) + "* " + quoted(given) + " " + quoted(out) + "* " + quoted(table)).c_str());
  }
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

// A caterpillar of 3000 taxa holds each branch's split of them, a few
// copies over, and its branch table runs to 15 MB, written a row at a time:
// its run peaks near 18 MiB, and 12 MiB is refused before any output.
TEST(SupportTreeCli, TheMemoryEstimateCountsTheBranchesOfALargeTree) {
  const int taxa = 3000;
  const std::string fasta = scratch_path("caterpillar.fa");
  const std::string given = scratch_path("caterpillar.nwk");
  const std::string out = scratch_path("caterpillar_out.nwk");
  std::string sequences;
  std::string tree = "t0";
  for (int t = 0; t < taxa; ++t) {
    sequences +=
        ">t" + std::to_string(t) + "\n" + std::string(8, "ACGT"[t % 4]) + std::string(8, "ACGT"[t / 4 % 4]) + "\n";
    if (t > 0) tree = "(" + tree + ",t" + std::to_string(t) + ")";
  }
  write_file(fasta, sequences);
  write_file(given, tree + ";\n");
  const std::string run_of =
      "-q random:1 --support-tree " + quoted(given) + " --tree " + quoted(out) + " -o /dev/null ";
  const Outcome refused = run_quartets(run_of + "--max-memory 12M " + quoted(fasta));
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("more than the 12.0 MiB that --max-memory allows"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::ifstream(out + ".branches").good());
  const Outcome run = run_quartets(run_of + "--max-memory 40M " + quoted(fasta));
  EXPECT_EQ(run.status, 0) << run.err;
  std::ifstream branches(out + ".branches");
  std::size_t rows = 0;
  for (std::string line; std::getline(branches, line);) ++rows;
  EXPECT_EQ(rows, 1 + static_cast<std::size_t>(taxa - 3));
  for (const std::string& path : {fasta, given, out, out + ".branches"}) std::remove(path.c_str());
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
      {"--tree " + quoted(out) + " --support local -b 3", "--support local needs no replicates"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome run = run_quartets("--support-tree " + quoted(given) + " " + c.options + " " + quoted(kTwelve));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  std::remove(given.c_str());
}

// FILE.boot and FILE.branches are named after --tree FILE: beside standard
// output, a descriptor or a device they would be files nobody asked for,
// so such a --tree is refused before anything is read, where they are
// written, and only there.
TEST(SupportTreeCli, ATreeOfNoFileIsRefusedWhereFilesAreNamedAfterIt) {
  const std::string given = scratch_path("no_file.nwk");
  write_file(given, "((A1,A2),(B1,B2),(C1,C2),(D1,D2),(E1,E2),(F1,F2));");
  const std::string support = "--support-tree " + quoted(given);
  const std::string branches = "FILE.branches, the branch table of --support-tree";
  const std::string replicates = "FILE.boot, the replicate trees of -b";
  const struct {
    std::string options;
    std::string tree;
    std::string derived;
  } refused[] = {
      {support + " --tree /dev/stdout", "/dev/stdout", branches},
      {support + " --tree /dev/null -b 2", "/dev/null", branches},
      {support + " --tree /proc/self/fd/1 -o t.tsv", "/proc/self/fd/1", branches},
      {"--tree - -b 2 -o t.tsv", "-", replicates},
      {"--tree /proc/self/fd/1 -b 2 -o t.tsv", "/proc/self/fd/1", replicates},
      {"--tree /dev/null -b 2", "/dev/null", replicates},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.options);
    const Outcome run = run_quartets(c.options + " " + quoted(kTwelve));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk2-quartets: --tree " + c.tree + " is no file, yet " + c.derived +
                           ", is named after --tree FILE: give --tree a file name; see vesk2-quartets --help\n");
  }
  for (const std::string stray : {"/dev/stdout.branches", "/dev/null.branches", "/dev/null.boot"}) {
    EXPECT_FALSE(std::ifstream(stray).good()) << stray;
  }
  EXPECT_FALSE(std::ifstream(testing::TempDir() + "-.boot").good()) << "a file named -.boot where the run ran";
  // Without -b nothing is named after the tree, and a support tree has no
  // replicate trees: the table may take the name FILE.boot.
  const Outcome plain = run_quartets("--tree /dev/null " + quoted(kTwelve));
  EXPECT_EQ(plain.status, 0) << plain.err;
  const std::string out = scratch_path("no_file_out.nwk");
  const Outcome table_as_boot =
      run_quartets(support + " --tree " + quoted(out) + " -b 2 -o " + quoted(out + ".boot") + " " + quoted(kTwelve));
  EXPECT_EQ(table_as_boot.status, 0) << table_as_boot.err;
  EXPECT_EQ(slurp(out + ".boot").substr(0, 5), "taxon");
  for (const std::string& path : {given, out, out + ".boot", out + ".branches"}) std::remove(path.c_str());
}

}  // namespace
