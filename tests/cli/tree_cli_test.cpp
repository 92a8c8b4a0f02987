// Trees, bootstrap and the picture: the assembled tree, its support and replicates, and the simplex picture.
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

#include "checkpoint_list.h"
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

// The simulated tree, ((A,B),(C,D),(E,F)), each species a cherry of two
// sequences: its branches, by the taxa on one side.
std::vector<vesk2::Bipartition> true_splits(bool of_species) {
  const int n = of_species ? 6 : 12;
  const int per = of_species ? 1 : 2;
  std::vector<vesk2::Bipartition> splits;
  const auto side = [&](int first_species, int species) {
    std::vector<int> taxa;
    for (int t = first_species * per; t < (first_species + species) * per; ++t) taxa.push_back(t);
    return vesk2::Bipartition(n, taxa);
  };
  for (int pair = 0; pair < 3; ++pair) splits.push_back(side(2 * pair, 2));
  for (int species = 0; species < 6 && !of_species; ++species) splits.push_back(side(species, 1));
  std::sort(splits.begin(), splits.end());
  return splits;
}

std::vector<vesk2::NewickTree> trees_in(const std::string& path, const std::vector<std::string>& names) {
  return vesk2::read_newick_trees(slurp(path), names);
}

TEST(QuartetsCli, TreeGivesBackTheSimulatedTreeForTaxaSpeciesAndPartialSets) {
  const std::string tree = scratch_path("tree.nwk");
  const std::string map = std::string(VESK2_EXAMPLES) + "/twelve_taxa.species";
  const struct {
    std::string options;
    bool of_species;
  } cases[] = {
      {"", false},
      {"--quartet-weights best", false},
      {"-q random:120 -s 5", false},
      {"--quartet-weights best -q random:120 -s 6", false},
      {"-p 2 --quartet-weights best", false},
      {"--species " + quoted(map), true},
      {"--species " + quoted(map) + " --quartet-weights best -q random:8", true},
      {"--score svd", false},
      {"--score svd --rank 10 --species " + quoted(map), true},
      {"--score paralinear", false},
      {"--score paralinear --species " + quoted(map), true},
      {"--quartet-weights support", false},
      {"--quartet-weights support --score paralinear -q random:120 -s 5", false},
      {"--quartet-weights support -p 3 --species " + quoted(map), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome run = run_quartets(c.options + " --tree " + quoted(tree) + " " + quoted(kTwelve));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto trees = trees_in(tree, c.of_species ? kSpecies : kTwelveNames);
    ASSERT_EQ(trees.size(), 1u);
    EXPECT_EQ(vesk2::bipartitions(trees[0].tree), true_splits(c.of_species));
    for (const auto& support : trees[0].support) EXPECT_FALSE(support.has_value()) << "support without replicates";
  }
  std::remove(tree.c_str());
}

TEST(QuartetsCli, BootstrapSupportsTheCherriesFullyAndIsThreadInvariant) {
  const std::string tree = scratch_path("boot.nwk");
  const std::string table = scratch_path("boot.tsv");
  const std::string arguments =
      "--exact -b 10 -s 9 -q random:120 --tree " + quoted(tree) + " -o " + quoted(table) + " ";
  ASSERT_EQ(run_quartets("-t 1 " + arguments + quoted(kTwelve)).status, 0);
  const std::string one_tree = slurp(tree), one_boot = slurp(tree + ".boot"), one_table = slurp(table);
  ASSERT_EQ(run_quartets("-t 2 " + arguments + quoted(kTwelve)).status, 0);
  EXPECT_EQ(slurp(tree), one_tree);
  EXPECT_EQ(slurp(tree + ".boot"), one_boot);
  EXPECT_EQ(slurp(table), one_table);

  const auto main_tree = trees_in(tree, kTwelveNames);
  ASSERT_EQ(main_tree.size(), 1u);
  EXPECT_EQ(vesk2::bipartitions(main_tree[0].tree), true_splits(false));
  const auto replicates = trees_in(tree + ".boot", kTwelveNames);
  ASSERT_EQ(replicates.size(), 10u);
  std::vector<vesk2::Tree> replicate_trees;
  for (const auto& replicate : replicates) replicate_trees.push_back(replicate.tree);
  for (const vesk2::Branch& branch : vesk2::internal_branches(main_tree[0].tree)) {
    const auto& support = main_tree[0].support[static_cast<std::size_t>(branch.node)];
    ASSERT_TRUE(support.has_value());
    if (branch.split.size() == 2 || branch.split.size() == 10) {
      EXPECT_EQ(*support, 100.0);
    }
    std::size_t holding = 0;
    for (const vesk2::Tree& replicate : replicate_trees) {
      const auto splits = vesk2::bipartitions(replicate);
      holding += std::count(splits.begin(), splits.end(), branch.split);
    }
    EXPECT_EQ(*support, 10.0 * holding);
  }

  // The support column by hand: each row's four sequences rescored under
  // every replicate's column weights.
  const vesk2::TaxonAlignment alignment = vesk2::read_taxon_alignment(kTwelve, 1);
  EXPECT_EQ(one_table.substr(0, one_table.find('\n') + 1), kHeader.substr(0, kHeader.size() - 1) + "\tsupport\n");
  const auto rows = table_rows(one_table, 13);
  for (const auto& row : rows) {
    const vesk2::Quartet quartet = quartet_of(row, kTwelveNames);
    int agreeing = 0;
    for (std::uint64_t r = 0; r < 10; ++r) {
      const auto weights = vesk2::bootstrap_weights(alignment.matrix().weights(), 9, r);
      agreeing += best_of(vesk2::score_splits(alignment.matrix().quartet_counts(quartet, weights), 1)) == row[10];
    }
    char expected[16];
    std::snprintf(expected, sizeof expected, "%.1f", 10.0 * agreeing);
    EXPECT_EQ(row[12], expected) << row[0] << " " << row[1] << " " << row[2] << " " << row[3];
  }
  EXPECT_EQ(rows.size(), 120u);
  for (const auto& path : {tree, tree + ".boot", table}) std::remove(path.c_str());
}

// The example's sequences evolved down a tree whose every tip hangs 0.05
// below its cherry and every inner branch is 0.1 long; a species' tip is its
// sequences' 0.05 plus its cherry's 0.1. At 2000 sites a fitted length is
// off by about 0.01. Lengths come with six significant digits at most; the
// replicates have none.
TEST(QuartetsCli, TreeBranchesHaveTheSimulatedLengths) {
  const std::string tree = scratch_path("lengths.nwk");
  const std::string map = std::string(VESK2_EXAMPLES) + "/twelve_taxa.species";
  const struct {
    std::string options;
    bool of_species;
    double tip;
  } cases[] = {
      {"-b 2", false, 0.05},
      {"--species " + quoted(map), true, 0.15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome run = run_quartets(c.options + " -o /dev/null --tree " + quoted(tree) + " " + quoted(kTwelve));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("branch lengths"), std::string::npos) << run.err;
    const std::string text = slurp(tree);
    const auto trees = trees_in(tree, c.of_species ? kSpecies : kTwelveNames);
    ASSERT_EQ(trees.size(), 1u);
    const vesk2::NewickTree& fitted = trees[0];
    for (std::size_t node = 1; node < fitted.tree.nodes.size(); ++node) {
      ASSERT_TRUE(fitted.length[node].has_value()) << text;
      const double expected = fitted.tree.nodes[node].taxon >= 0 ? c.tip : 0.1;
      EXPECT_NEAR(*fitted.length[node], expected, 0.035) << text;
    }
    std::size_t at = 0;
    while ((at = text.find(':', at)) != std::string::npos) {
      const std::size_t end = text.find_first_of(",)", ++at);
      std::string digits = text.substr(at, end - at);
      digits.erase(0, digits.find_first_not_of("0."));
      digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
      EXPECT_LE(digits.size(), 6u) << text.substr(at, end - at);
    }
    if (!c.of_species) {
      EXPECT_EQ(slurp(tree + ".boot").find(':'), std::string::npos);
    }
  }
  for (const auto& path : {tree, tree + ".boot"}) std::remove(path.c_str());
}

// A branch that only ties choose is left out of the tree and of every
// replicate: sequences that nothing tells apart meet in a polytomy.
TEST(QuartetsCli, BranchesThatNoQuartetPrefersAreContracted) {
  const std::string dir = scratch_path("ties");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::string tree = dir + "/t.nwk";
  const std::string star = "(a,b,c,d,e);\n";
  // Equal sequences are 0 apart; sequences of no sites have no distance, so
  // no length.
  const struct {
    std::string fasta;
    std::string tree;
  } cases[] = {
      {">a\nACGTTGCA\n>b\nACGTTGCA\n>c\nACGTTGCA\n>d\nACGTTGCA\n>e\nACGTTGCA\n", "(a:0,b:0,c:0,d:0,e:0);\n"},
      {">a\n>b\n>c\n>d\n>e\n", star},
  };
  for (const auto& [fasta, main_tree] : cases) {
    SCOPED_TRACE(fasta);
    write_file(dir + "/ties.fa", fasta);
    const Outcome run = run_quartets("-b 10 --tree " + quoted(tree) + " -o /dev/null " + quoted(dir + "/ties.fa"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(tree), main_tree);
    std::string ten_stars;
    for (int r = 0; r < 10; ++r) ten_stars += star;
    EXPECT_EQ(slurp(tree + ".boot"), ten_stars);
  }

  // A2, B1 and B2 made copies of A1: the true tree's branches that keep the
  // four together stay, the three among them go, in every replicate too.
  const vesk2::Plain twelve = vesk2::read_plainly(slurp(kTwelve));
  ASSERT_EQ(twelve.names, kTwelveNames);
  std::string fasta;
  for (std::size_t t = 0; t < kTwelveNames.size(); ++t) {
    fasta += ">" + kTwelveNames[t] + "\n" + twelve.sequences[t < 4 ? 0 : t] + "\n";
  }
  write_file(dir + "/copies.fa", fasta);
  const Outcome run = run_quartets("-b 10 --tree " + quoted(tree) + " -o /dev/null " + quoted(dir + "/copies.fa"));
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<vesk2::Bipartition> expected;
  for (const vesk2::Bipartition& split : true_splits(false)) {
    const int copies = split.contains(0) + split.contains(1) + split.contains(2) + split.contains(3);
    if (copies == 0 || copies == 4) expected.push_back(split);
  }
  const auto main_tree = trees_in(tree, kTwelveNames);
  ASSERT_EQ(main_tree.size(), 1u);
  EXPECT_EQ(vesk2::bipartitions(main_tree[0].tree), expected);
  const auto replicates = trees_in(tree + ".boot", kTwelveNames);
  ASSERT_EQ(replicates.size(), 10u);
  for (const auto& replicate : replicates) EXPECT_EQ(vesk2::bipartitions(replicate.tree), expected);
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// The held rows come back from disk: every line of the table with
// replicates is the row scored from its four records alone, then the
// support by hand, and without the support column it is the plain table.
TEST(QuartetsCli, BootstrapTableIsEveryRowScoredAloneWithItsSupport) {
  const std::string tree = scratch_path("held.nwk");
  const std::string table = scratch_path("held.tsv");
  const std::string set = "--exact -t 2 -s 4 -q random:60 ";
  ASSERT_EQ(run_quartets(set + "-b 3 --tree " + quoted(tree) + " -o " + quoted(table) + " " + quoted(kTwelve)).status,
            0);
  const vesk2::Alignment records = vesk2::read_alignment(kTwelve);
  const vesk2::TaxonAlignment alignment = vesk2::read_taxon_alignment(kTwelve, 1);
  std::string expected = kHeader.substr(0, kHeader.size() - 1) + "\tsupport\n";
  std::string expected_plain = kHeader;
  const std::string held = slurp(table);
  std::istringstream lines(held);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    vesk2::Quartet quartet;
    std::string names;
    std::istringstream cells(line);
    for (std::size_t t = 0; t < 4; ++t) {
      std::string name;
      std::getline(cells, name, '\t');
      names += name + "\t";
      quartet[t] =
          static_cast<std::size_t>(std::find(kTwelveNames.begin(), kTwelveNames.end(), name) - kTwelveNames.begin());
    }
    const vesk2::SplitValues scores = vesk2::score_splits(vesk2::count_patterns(records, quartet), 1);
    const vesk2::SplitValues weights = vesk2::split_weights(scores);
    std::string row = names;
    for (const float score : scores) row += nine_digits(score) + "\t";
    for (const float weight : weights) row += nine_digits(weight) + "\t";
    row += best_of(scores) + "\t" + std::to_string(records.seq_length);
    int agreeing = 0;
    for (std::uint64_t r = 0; r < 3; ++r) {
      const auto replicate = vesk2::bootstrap_weights(alignment.matrix().weights(), 4, r);
      agreeing +=
          best_of(vesk2::score_splits(alignment.matrix().quartet_counts(quartet, replicate), 1)) == best_of(scores);
    }
    char support[16];
    std::snprintf(support, sizeof support, "\t%.1f\n", 100.0 * agreeing / 3);
    expected += row + support;
    expected_plain += row + "\n";
  }
  EXPECT_EQ(held, expected);
  EXPECT_EQ(std::count(held.begin(), held.end(), '\n'), 61);
  EXPECT_EQ(run_quartets(set + quoted(kTwelve)).out, expected_plain);
  // The support column needs no tree: replicates without one only rescore.
  for (const auto& path : {tree, tree + ".boot", table}) std::remove(path.c_str());
  const Outcome alone = run_quartets(set + "-b 3 " + quoted(kTwelve));
  EXPECT_EQ(alone.status, 0) << alone.err;
  EXPECT_EQ(alone.out, expected);
  EXPECT_EQ(run_shell("ls " + quoted(tree) + "*").out, "");
}

TEST(QuartetsCli, PlotIsAStandaloneSvgWithTheShares) {
  const std::string plot = scratch_path("plot.svg");
  ASSERT_EQ(run_quartets("--plot " + quoted(plot) + " " + quoted(kTwelve)).status, 0);
  const std::string svg = slurp(plot);
  EXPECT_EQ(svg.rfind("<svg", 0) == 0 || svg.rfind("<?xml", 0) == 0, true) << svg.substr(0, 80);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_EQ(std::count(svg.begin(), svg.end(), '<'), std::count(svg.begin(), svg.end(), '>'));
  EXPECT_NE(svg.find(">495 quartets<"), std::string::npos);
  for (const char* region : {"corner1", "corner2", "corner3", "edge1", "edge2", "edge3", "centre"}) {
    EXPECT_NE(svg.find(std::string("id=\"") + region + "\""), std::string::npos) << region;
  }
  EXPECT_GE(std::count(svg.begin(), svg.end(), '%'), 7);
  std::remove(plot.c_str());
}

// A random set below 10,000 quartets per internal branch draws one warning
// with a tree, none without one, with --quiet or with enough: C(64, 4) =
// 635,376 > 61 x 10,000, and the 12 taxa have only 495 quartets.
TEST(QuartetsCli, SmallRandomSetsForATreeWarnWithTheRecommendedNumber) {
  const std::string fasta = scratch_path("sixty_four.fa");
  write_file(fasta, random_alignment(64, 30, "ACGT", 11).fasta());
  const std::string tree = scratch_path("few.nwk");
  const auto told = [&](const std::string& arguments) {
    return run_shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress -o /dev/null " + arguments).err;
  };
  const std::string warning = "warning: random:";
  const std::string few = told("-q random:3050 --tree " + quoted(tree) + " " + quoted(fasta));
  EXPECT_NE(few.find("\nwarning: random:3050 gives 50 quartets per internal branch of the 64-taxon tree; 10000 per "
                     "branch come close to the tree of all quartets: use -q random:610000\n"),
            std::string::npos)
      << few;
  EXPECT_EQ(few.find(warning), few.rfind(warning));
  const std::string twelve = told("-q random:100 --tree " + quoted(tree) + " " + quoted(kTwelve));
  EXPECT_NE(twelve.find("\nwarning: random:100 gives 11 quartets per internal branch of the 12-taxon tree; 10000 per "
                        "branch come close to the tree of all quartets: use -q all (495 quartets)\n"),
            std::string::npos)
      << twelve;
  EXPECT_EQ(told("-q random:3050 " + quoted(fasta)).find(warning), std::string::npos);
  EXPECT_EQ(told("--quiet -q random:3050 --tree " + quoted(tree) + " " + quoted(fasta)), "");
  EXPECT_EQ(run_quartets("-q random:495 -o /dev/null --tree " + quoted(tree) + " " + quoted(kTwelve)).err,
            "note: random:495 asks for all 495 quartets or more; every one is scored\n");
  std::remove(fasta.c_str());
  std::remove(tree.c_str());
}

// The seven regions of the picture, as --plot writes their ids.
const std::vector<std::string> kRegions = {"corner1", "corner2", "corner3", "edge1", "edge2", "edge3", "centre"};

std::string svg_text(const std::string& svg, const std::string& id) {
  const std::size_t at = svg.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "(no " + id + ")";
  const std::size_t start = svg.find('>', at) + 1;
  return svg.substr(start, svg.find("</text>", start) - start);
}

// The picture's shares, also on standard error and in PLOT.tsv: each count
// of the table over the 495 quartets gives the share the SVG writes.
TEST(QuartetsCli, PlotSharesGoToStandardErrorAndATableBesideThePicture) {
  const std::string plot = scratch_path("shares.svg");
  const std::string table = plot + ".tsv";
  const Outcome run = run_shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress -o /dev/null --plot " + quoted(plot) +
                                " " + quoted(kTwelve));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = slurp(plot);
  const std::string text = slurp(table);
  EXPECT_EQ(text.substr(0, text.find('\n')), "region\tquartets\tshare");
  const std::vector<std::vector<std::string>> rows = table_rows(text, 3);
  ASSERT_EQ(rows.size(), kRegions.size());
  std::string block = "the picture " + plot + ", 495 quartets:\n";
  std::uint64_t sum = 0;
  for (std::size_t r = 0; r < kRegions.size(); ++r) {
    const std::vector<std::string>& fields = rows[r];
    const int count = std::stoi(fields[1]);
    sum += static_cast<std::uint64_t>(count);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.1f%%", 100.0 * count / 495);
    char share[16];
    std::snprintf(share, sizeof share, "%.4f", count / 495.0);
    EXPECT_EQ(svg_text(svg, kRegions[r]), percent) << kRegions[r];
    EXPECT_EQ(svg_text(svg, kRegions[r] + "-name"), fields[0]);
    EXPECT_EQ(fields[2], share);
    block += "  " + fields[0] + ": " + percent + " (" + fields[1] + ")\n";
  }
  EXPECT_EQ(sum, 495u);
  EXPECT_NE(run.err.find(block + "wrote the picture to " + plot + "\nwrote its regions' shares to " + table + "\n"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run_quartets("-o /dev/null --plot " + quoted(plot) + " " + quoted(kTwelve)).err, "");
  // Beside standard output there is no file to name: the shares go to standard error alone.
  std::remove(table.c_str());
  const Outcome piped =
      run_shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress -o /dev/null --plot - " + quoted(kTwelve));
  EXPECT_EQ(piped.out, svg);
  EXPECT_NE(piped.err.find("the picture on standard output, 495 quartets:\n"), std::string::npos) << piped.err;
  EXPECT_FALSE(std::ifstream(table).good());
  std::remove(plot.c_str());
}

// Each region's share of the picture, as its text says it.
std::vector<std::string> region_shares(const std::string& svg) {
  std::vector<std::string> shares;
  for (const std::string& region : kRegions) shares.push_back(svg_text(svg, region));
  return shares;
}

// The shares that counts per region (in kRegions order) make, to a tenth of
// a percent.
std::vector<std::string> shares_of(const std::vector<int>& counts) {
  int total = 0;
  for (const int count : counts) total += count;
  std::vector<std::string> shares;
  for (const int count : counts) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f%%", 100.0 * count / total);
    shares.push_back(text);
  }
  return shares;
}

// The region (an index into kRegions) of a quartet placed at `values` by
// the rule of likelihood mapping: the centre where each share is a sixth or
// more; edge s where share s is below a sixth and the other two within a
// half of each other; else the corner of the largest.
int region_of(std::array<double, 3> values) {
  const double sum = values[0] + values[1] + values[2];
  for (double& value : values) value /= sum;
  if (values[0] >= 1.0 / 6 && values[1] >= 1.0 / 6 && values[2] >= 1.0 / 6) return 6;
  for (int s = 0; s < 3; ++s) {
    if (values[s] < 1.0 / 6 && std::fabs(values[(s + 1) % 3] - values[(s + 2) % 3]) < 0.5) return 3 + s;
  }
  return static_cast<int>(std::max_element(values.begin(), values.end()) - values.begin());
}

// Three pairs of identical sequences, X1 X2, Y1 Y2 and Z1 Z2, the three
// unrelated: each of the 15 quartets holds a pair, whose split scores
// lowest under every replicate's draw. Every quartet then sits in the corner
// of that split, its shares of the replicates exactly 1, 0, 0.
TEST(QuartetsCli, BootstrapSharesPutAQuartetEveryReplicateResolvesInItsCorner) {
  const std::string dir = scratch_path("pairs");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  std::mt19937 generator(5);
  std::map<char, std::string> sequences;
  for (const char pair : {'X', 'Y', 'Z'}) {
    for (int site = 0; site < 300; ++site) sequences[pair] += "ACGT"[generator() % 4];
  }
  const std::vector<std::string> names = {"X1", "Y1", "X2", "Y2", "Z1", "Z2"};
  std::string fasta;
  for (const std::string& name : names) fasta += ">" + name + "\n" + sequences[name[0]] + "\n";
  write_file(dir + "/pairs.fa", fasta);
  const std::string plot = dir + "/p.svg";
  const Outcome run = run_quartets("-b 5 --plot " + quoted(plot) + " " + quoted(dir + "/pairs.fa"));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = slurp(plot);
  EXPECT_EQ(svg_text(svg, "title"), "support: shares of 5 bootstrap replicates");
  EXPECT_EQ(svg_text(svg, "quartets"), "15 quartets");

  // The split of the pair by where the quartet holds it: places 1 and 2 (or
  // 3 and 4) are 12|34, 1 and 3 (2 and 4) 13|24, 1 and 4 (2 and 3) 14|23.
  const std::string splits[] = {"12|34", "13|24", "14|23"};
  std::vector<int> counts(kRegions.size(), 0);
  const auto rows = table_rows(run.out, 13);
  for (const auto& row : rows) {
    int split = -1;
    for (int second = 1; second < 4; ++second) {
      if (row[0][0] == row[static_cast<std::size_t>(second)][0]) split = second - 1;
    }
    if (split < 0) split = row[1][0] == row[2][0] ? 2 : row[1][0] == row[3][0] ? 1 : 0;
    EXPECT_EQ(row[10], splits[split]) << row[0] << " " << row[1] << " " << row[2] << " " << row[3];
    EXPECT_EQ(row[12], "100.0");
    ++counts[static_cast<std::size_t>(split)];
  }
  EXPECT_EQ(rows.size(), 15u);
  EXPECT_GT(counts[0] * counts[1] * counts[2], 0) << "every corner has quartets";
  EXPECT_EQ(region_shares(svg), shares_of(counts));
  std::system(("rm -rf " + quoted(dir)).c_str());
}

struct ScoredRow {
  std::array<double, 3> scores;
  std::array<double, 3> weights;
  double sites;
};

std::vector<ScoredRow> scored_rows(const std::string& table) {
  std::vector<ScoredRow> rows;
  for (const std::vector<std::string>& fields : rows_of(table)) {
    ScoredRow row{};
    for (std::size_t s = 0; s < 3; ++s) {
      row.scores[s] = std::stod(fields[4 + s]);
      row.weights[s] = std::stod(fields[7 + s]);
    }
    row.sites = std::stod(fields[11]);
    rows.push_back(row);
  }
  return rows;
}

// The table's scores and weights have nine digits, as the floats they were:
// the picture's regions follow from them. By weights, the picture is that of
// the weights whatever the replicates; by support, without replicates, each
// quartet stands at exp(-k sqrt(N) (exp(-s_min) - exp(-s_i))) normalised.
TEST(QuartetsCli, PlotByWeightsOrByCalibratedSupportPlacesTheTablesQuartets) {
  const std::string dir = scratch_path("plot_by");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  write_file(dir + "/aln.fa", random_alignment(10, 200, "ACGT", 11).fasta());
  const std::string aln = quoted(dir + "/aln.fa");
  const std::string plot = quoted(dir + "/p.svg");
  const Outcome by_weights = run_quartets("--plot-by weights --plot " + plot + " " + aln);
  ASSERT_EQ(by_weights.status, 0) << by_weights.err;
  const std::string weights_svg = slurp(dir + "/p.svg");
  const Outcome by_support = run_quartets("--plot " + plot + " " + aln);
  ASSERT_EQ(by_support.status, 0) << by_support.err;
  const std::string support_svg = slurp(dir + "/p.svg");
  ASSERT_EQ(by_support.out, by_weights.out);

  const double k = vesk2::support_sharpness(vesk2::ScoreReading{});
  std::vector<int> of_weights(kRegions.size(), 0), of_support(kRegions.size(), 0);
  const std::vector<ScoredRow> rows = scored_rows(by_weights.out);
  ASSERT_EQ(rows.size(), 210u);
  for (const ScoredRow& row : rows) {
    ++of_weights[static_cast<std::size_t>(region_of(row.weights))];
    const double low = *std::min_element(row.scores.begin(), row.scores.end());
    std::array<double, 3> support{};
    for (int s = 0; s < 3; ++s)
      support[s] = std::exp(-k * std::sqrt(row.sites) * (std::exp(-low) - std::exp(-row.scores[s])));
    ++of_support[static_cast<std::size_t>(region_of(support))];
  }
  EXPECT_EQ(region_shares(weights_svg), shares_of(of_weights));
  EXPECT_EQ(svg_text(weights_svg, "title"), "weights: inverse scores");
  EXPECT_EQ(region_shares(support_svg), shares_of(of_support));
  EXPECT_EQ(svg_text(support_svg, "title"), "support: calibrated from the scores");
  EXPECT_NE(of_support, of_weights) << "a case that tells the two apart";

  ASSERT_EQ(run_quartets("-b 2 --plot-by weights --plot " + plot + " -o /dev/null " + aln).status, 0);
  EXPECT_EQ(slurp(dir + "/p.svg"), weights_svg);
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// The picture of the replicates' shares is drawn once they are all counted:
// the same bytes on any number of threads, and from a checkpoint that holds
// some of the replicates or all of them.
// Clusters A, B, C and the rest of the twelve taxa: 2 x 2 x 2 x 6 = 48
// quartets hold one taxon of each, and each goes to the region that its
// weights, moved to the clusters' splits, place it in.
TEST(QuartetsCli, PlotClustersShowsTheQuartetsOfOneTaxonPerClusterByTheirSplits) {
  const std::string dir = scratch_path("clusters");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::map<std::string, int> cluster_of = {{"A1", 0}, {"A2", 0}, {"B1", 1}, {"B2", 1}, {"C1", 2}, {"C2", 2},
                                                 {"D1", 3}, {"D2", 3}, {"E1", 3}, {"E2", 3}, {"F1", 3}, {"F2", 3}};
  write_file(dir + "/c.nex",
             "#NEXUS\nbegin sets;\n  taxset A = A1 A2;\n  taxset B = B1 B2;\n  taxset C = C1 C2;\n"
             "  taxset rest = D1 D2 E1 E2 F1 F2;\nend;\n");
  const std::string plot = dir + "/p.svg";
  const Outcome run = run_quartets("--plot-by weights --plot-clusters " + quoted(dir + "/c.nex") + " --plot " +
                                   quoted(plot) + " " + quoted(kTwelve));
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string svg = slurp(plot);
  std::vector<int> counts(kRegions.size(), 0);
  int held = 0;
  for (const std::vector<std::string>& row : rows_of(run.out)) {
    std::array<int, 4> cluster{};
    std::set<int> distinct;
    for (int p = 0; p < 4; ++p) distinct.insert(cluster[p] = cluster_of.at(row[static_cast<std::size_t>(p)]));
    if (distinct.size() < 4) continue;
    ++held;
    // Split s pairs position 0 with position s + 1; the pair with cluster A
    // names the clusters' split: A with B, C or the rest.
    std::array<double, 3> of_clusters{};
    for (int s = 0; s < 3; ++s) {
      const std::array<std::array<int, 2>, 2> pairs = {{{0, s + 1}, {s == 0 ? 2 : 1, s == 2 ? 2 : 3}}};
      for (const auto& pair : pairs) {
        const int with_a = cluster[pair[0]] == 0 ? cluster[pair[1]] : cluster[pair[1]] == 0 ? cluster[pair[0]] : -1;
        if (with_a > 0) of_clusters[with_a - 1] = std::stod(row[7 + s]);
      }
    }
    ++counts[static_cast<std::size_t>(region_of(of_clusters))];
  }
  EXPECT_EQ(held, 48);
  EXPECT_EQ(svg_text(svg, "quartets"), "48 quartets");
  EXPECT_EQ(region_shares(svg), shares_of(counts));
  EXPECT_EQ(svg_text(svg, "label1"), "A,B|C,rest");
  EXPECT_EQ(svg_text(svg, "label3"), "A,rest|B,C");
  EXPECT_EQ(svg_text(svg, "corner2-name"), "A,C|B,rest resolved");
  EXPECT_NE(slurp(plot + ".tsv").find("\nA,B|C,rest resolved\t" + std::to_string(counts[0]) + "\t"), std::string::npos);

  write_file(dir + "/bad.nex", "#NEXUS\nbegin sets;\n  taxset A = A1 A3;\nend;\n");
  const Outcome bad = run_quartets("--plot-clusters " + quoted(dir + "/bad.nex") + " --plot " + quoted(dir + "/q.svg") +
                                   " " + quoted(kTwelve));
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, "error: " + dir + "/bad.nex, line 3: taxset A names A3, which is no taxon of the run\n");
  EXPECT_FALSE(std::ifstream(dir + "/q.svg").good());
  EXPECT_EQ(run_quartets("--plot-clusters " + quoted(dir + "/c.nex") + " " + quoted(kTwelve)).status, 2);
  std::system(("rm -rf " + quoted(dir)).c_str());
}

TEST(QuartetsCli, TheBootstrapPictureIsTheSameOnAnyThreadsAndAfterAResume) {
  const std::string dir = scratch_path("plot_resume");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  write_file(dir + "/aln.fa", random_alignment(9, 60, "ACGT", 3).fasta());
  const std::string command =
      "-b 4 --tree " + quoted(dir + "/t.nwk") + " -o " + quoted(dir + "/table.tsv") + " " + quoted(dir + "/aln.fa");
  const auto picture = [&](const std::string& options) {
    const Outcome run = run_quartets(options + " --plot " + quoted(dir + "/p.svg") + " " + command);
    EXPECT_EQ(run.status, 0) << run.err;
    return slurp(dir + "/p.svg");
  };
  const std::string one_thread = picture("-t 1");
  EXPECT_EQ(svg_text(one_thread, "title"), "support: shares of 4 bootstrap replicates");
  EXPECT_NE(svg_text(one_thread, "centre"), "0.0%") << "replicates that disagree";
  EXPECT_EQ(picture("-t 3"), one_thread);
  const std::string checkpoint = "--keep-checkpoint --checkpoint " + quoted(dir + "/ck");
  EXPECT_EQ(picture("-t 2 " + checkpoint), one_thread);
  EXPECT_EQ(picture("-t 2 " + checkpoint), one_thread) << "every replicate read back";
  // The checkpoint as a run stopped after its second replicate left it.
  ASSERT_TRUE(keep_first_replicates(dir + "/ck", 2));
  EXPECT_EQ(picture("-t 3 " + checkpoint), one_thread);
  EXPECT_NE(slurp(dir + "/ck").find("\nreplicates 4 "), std::string::npos);
  std::system(("rm -rf " + quoted(dir)).c_str());
}

TEST(QuartetsCli, TaxaInNoQuartetAreNamedAndNoOutputIsLeft) {
  const std::string dir = scratch_path("uncovered");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  write_file(dir + "/quartets.txt", "A1 A2 B1 B2\nA1 B1 C1 D1\nA2 C2 D2 E1\n");
  const Outcome run =
      run_quartets("-q " + quoted(dir + "/quartets.txt") + " -b 2 --tree " + quoted(dir + "/t.nwk") + " --plot " +
                   quoted(dir + "/p.svg") + " -o " + quoted(dir + "/table.tsv") + " " + quoted(kTwelve));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "error: no quartet scored holds E2, F1, F2, so the tree cannot place them; give a quartet set that holds "
            "every taxon\n");
  EXPECT_EQ(run_shell("ls " + quoted(dir)).out, "quartets.txt\n");
  // The set is known before scoring, so not even a table on standard
  // output begins: two quartets hold eight of the twelve taxa at most.
  for (const std::string& set : {"-q " + quoted(dir + "/quartets.txt"), std::string("-q random:2")}) {
    SCOPED_TRACE(set);
    const Outcome piped = run_quartets(set + " --tree " + quoted(dir + "/t.nwk") + " " + quoted(kTwelve));
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(piped.err.rfind("error: no quartet scored holds ", 0), 0u) << piped.err;
  }
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// The twelve sequences cut to their first `lines` lines of 60 sites, short
// enough that a branch's support lies between 0 and 100.
std::string short_twelve_taxa_alignment(int lines) {
  const std::string fasta = scratch_path("short_twelve.fa");
  std::istringstream in(slurp(kTwelve));
  std::string kept;
  int line_in_record = 0;
  for (std::string line; std::getline(in, line);) {
    if (line[0] == '>') line_in_record = 0;
    if (line[0] == '>' || line_in_record++ < lines) kept += line + "\n";
  }
  std::ofstream(fasta, std::ios::binary) << kept;
  return fasta;
}

// A branch as --support-tree's .branches names it: its smaller side, or
// for two halves the side of the first taxon.
std::string smaller_side(const vesk2::Bipartition& split, const std::vector<std::string>& names) {
  const bool without_first = 2 * split.size() < split.taxon_count();
  std::string side;
  for (int t = 0; t < split.taxon_count(); ++t) {
    if (split.contains(t) == without_first) side += (side.empty() ? "" : ",") + names[static_cast<std::size_t>(t)];
  }
  return side;
}

// The tree's labels, each branch's local support by its smaller side.
std::map<std::string, double> labels_by_side(const vesk2::NewickTree& tree, const std::vector<std::string>& names) {
  std::map<std::string, double> labels;
  for (const vesk2::Branch& branch : vesk2::internal_branches(tree.tree)) {
    const auto& label = tree.support[static_cast<std::size_t>(branch.node)];
    EXPECT_TRUE(label.has_value());
    labels[smaller_side(branch.split, names)] = label.value_or(-1);
  }
  return labels;
}

std::string without_labels(std::string newick) {
  std::string plain;
  for (std::size_t i = 0; i < newick.size(); ++i) {
    plain += newick[i];
    if (newick[i] != ')') continue;
    while (i + 1 < newick.size() && (std::isdigit(static_cast<unsigned char>(newick[i + 1])) || newick[i + 1] == '.'))
      ++i;
  }
  return plain;
}

// With --support local the assembled tree is the tree without it, labelled
// in one pass: no replicates are drawn or written. Its labels are the local
// column that --support-tree gives the same tree from the same quartets,
// and the same bytes for any threads.
TEST(QuartetsCli, LocalSupportLabelsTheTreeAsTheSupportTreeOfItsOwnBranches) {
  const std::string fasta = short_twelve_taxa_alignment(1), map = scratch_path("local.species");
  std::ofstream(map) << slurp(std::string(VESK2_EXAMPLES) + "/twelve_taxa.species");
  const std::string tree = scratch_path("local.nwk"), plain = scratch_path("plain.nwk");
  const std::string out = scratch_path("local_of_tree.nwk");
  const struct {
    std::string options;
    std::vector<std::string> names;
  } cases[] = {
      {"", kTwelveNames},
      {"-q random:200 -s 3", kTwelveNames},
      {"--score paralinear --quartet-weights best", kTwelveNames},
      {"--species " + quoted(map), kSpecies},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string given = c.options + " -o /dev/null ";
    ASSERT_EQ(run_quartets(given + "--tree " + quoted(plain) + " " + quoted(fasta)).status, 0);
    const Outcome run = run_quartets("-t 1 " + given + "--support local --tree " + quoted(tree) + " " + quoted(fasta));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string labelled = slurp(tree);
    EXPECT_NE(labelled, slurp(plain));
    EXPECT_EQ(without_labels(labelled), slurp(plain));
    EXPECT_FALSE(std::ifstream(tree + ".boot").good());
    ASSERT_EQ(run_quartets("-t 3 " + given + "--support local --tree " + quoted(tree) + " " + quoted(fasta)).status, 0);
    EXPECT_EQ(slurp(tree), labelled);

    const auto trees = trees_in(tree, c.names);
    ASSERT_EQ(trees.size(), 1u);
    const std::map<std::string, double> labels = labels_by_side(trees[0], c.names);
    if (c.options.find("random") != std::string::npos) continue;  // a support tree draws its own quartets
    const Outcome of_tree = run_quartets(given + "--support local --support-tree " + quoted(tree) + " --tree " +
                                         quoted(out) + " " + quoted(fasta));
    ASSERT_EQ(of_tree.status, 0) << of_tree.err;
    std::istringstream rows(slurp(out + ".branches"));
    std::string row;
    std::getline(rows, row);
    std::size_t branches = 0;
    for (; std::getline(rows, row); ++branches) {
      const std::string side = row.substr(0, row.find('\t'));
      ASSERT_EQ(labels.count(side), 1u) << side;
      EXPECT_NEAR(std::stod(row.substr(row.rfind('\t') + 1)), labels.at(side), 1e-9) << side;
    }
    EXPECT_EQ(branches, labels.size());
  }
  for (const std::string& path : {fasta, map, tree, plain, out, out + ".branches"}) std::remove(path.c_str());
}

// --support needs a tree to label, and its local kind no replicates; each
// refusal leaves no output.
TEST(QuartetsCli, SupportOptionsItRefuses) {
  const std::string tree = scratch_path("refused_local.nwk"), table = scratch_path("refused_local.tsv");
  const struct {
    std::string options;
    std::string says;
  } cases[] = {
      {"--support local", "--support requires --tree"},
      {"--support local -b 5 --tree " + quoted(tree), "--support local needs no replicates"},
      {"--support posterior --tree " + quoted(tree), "posterior"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome run = run_quartets(c.options + " -o " + quoted(table) + " " + quoted(kTwelve));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(std::ifstream(tree).good());
    EXPECT_FALSE(std::ifstream(table).good());
  }
}

// Jukes-Cantor down a tree, seeded: the raw bits of mt19937_64, which the
// standard fixes, as the distributions of <random> are not.
class JukesCantor {
 public:
  explicit JukesCantor(std::uint64_t seed) : bits_(seed) {}
  std::string root(std::size_t sites) {
    std::string sequence(sites, 'A');
    for (char& base : sequence) base = "ACGT"[bits_() >> 62];
    return sequence;
  }
  std::string evolve(std::string sequence, double length) {
    const double change = 0.75 * (1.0 - std::exp(-4.0 * length / 3.0));
    for (char& base : sequence) {
      if (uniform() >= change) continue;
      const std::size_t from = std::string("ACGT").find(base);
      base = "ACGT"[(from + 1 + bits_() % 3) % 4];
    }
    return sequence;
  }

 private:
  double uniform() { return static_cast<double>(bits_() >> 11) * 0x1.0p-53; }
  std::mt19937_64 bits_;
};

// The cherry (c1,c2) with tips 0.006 and 0.011 on a stem of 0.044, against
// two cherries whose branches are 0.14 each, 16,000 sites: the assembled
// tree has the cherry, and its local support is 95 or more. On this data
// the site bootstrap of the default score gives the cherry 34 (-b 100;
// --support-tree's column 26), though every quartet that decides it shows
// it: resampling makes its rare patterns vanish or double, a fault of that
// score's bootstrap, not of the tree.
TEST(QuartetsCli, AShortTippedCherryHasTheLocalSupportOfItsPointEstimate) {
  JukesCantor simulation(20);
  const std::string centre = simulation.root(16000);
  const std::string stem = simulation.evolve(centre, 0.044), x = simulation.evolve(centre, 0.14),
                    y = simulation.evolve(centre, 0.14);
  const std::string fasta = scratch_path("cherry.fa");
  std::ofstream(fasta, std::ios::binary) << ">a1\n"
                                         << simulation.evolve(x, 0.14) << "\n>a2\n"
                                         << simulation.evolve(x, 0.14) << "\n>b1\n"
                                         << simulation.evolve(y, 0.14) << "\n>b2\n"
                                         << simulation.evolve(y, 0.14) << "\n>c1\n"
                                         << simulation.evolve(stem, 0.006) << "\n>c2\n"
                                         << simulation.evolve(stem, 0.011) << "\n";
  const std::vector<std::string> names = {"a1", "a2", "b1", "b2", "c1", "c2"};
  const std::string tree = scratch_path("cherry.nwk"), given = scratch_path("cherry_true.nwk");
  const std::string out = scratch_path("cherry_out.nwk");
  ASSERT_EQ(run_quartets("--support local -o /dev/null --tree " + quoted(tree) + " " + quoted(fasta)).status, 0);
  const auto trees = trees_in(tree, names);
  ASSERT_EQ(trees.size(), 1u);
  const std::map<std::string, double> labels = labels_by_side(trees[0], names);
  const std::map<std::string, double>::const_iterator cherry = labels.find("c1,c2");
  ASSERT_NE(cherry, labels.end()) << slurp(tree);
  EXPECT_GE(cherry->second, 95.0);
  std::ofstream(given) << "((a1,a2),(b1,b2),(c1,c2));";
  ASSERT_EQ(run_quartets("--support local -o /dev/null --support-tree " + quoted(given) + " --tree " + quoted(out) +
                         " " + quoted(fasta))
                .status,
            0);
  const std::string branches = slurp(out + ".branches");
  const std::size_t row = branches.find("\nc1,c2\t");
  ASSERT_NE(row, std::string::npos) << branches;
  const std::string line = branches.substr(row + 1, branches.find('\n', row + 1) - row - 1);
  EXPECT_GE(std::stod(line.substr(line.rfind('\t') + 1)), 95.0) << line;
  for (const std::string& path : {fasta, tree, given, out, out + ".branches"}) std::remove(path.c_str());
}

}  // namespace
