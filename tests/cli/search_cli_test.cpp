// --assembly search: the tree, its branches and the quartets it scored, the
// same bytes for any threads, and the options it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "quartets_cli.h"

namespace {

using namespace vesk2_test;

using Side = std::set<std::string>;

// The four subtrees around each internal branch of the six cherries
// ((A1,A2),(B1,B2)),((C1,C2),(D1,D2)),((E1,E2),(F1,F2)), the smaller side
// first, as the branch table names it.
struct AroundBranch {
  std::string split;
  std::vector<Side> subtrees;
};

std::vector<AroundBranch> branches_of_the_cherries() {
  const std::vector<std::string> letters = {"A", "B", "C", "D", "E", "F"};
  const auto cherry = [](const std::string& letter) { return Side{letter + "1", letter + "2"}; };
  const auto pairs = [&](std::size_t first, std::size_t second) {
    Side side = cherry(letters[first]);
    for (const std::string& name : cherry(letters[second])) side.insert(name);
    return side;
  };
  std::vector<AroundBranch> branches;
  for (std::size_t l = 0; l < letters.size(); ++l) {
    const std::size_t partner = l ^ 1u;
    Side rest;
    for (std::size_t o = 0; o < letters.size(); ++o) {
      if (o / 2 != l / 2) rest.merge(cherry(letters[o]));
    }
    branches.push_back({letters[l] + "1," + letters[l] + "2",
                        {{letters[l] + "1"}, {letters[l] + "2"}, cherry(letters[partner]), rest}});
  }
  for (std::size_t p = 0; p < 3; ++p) {
    std::vector<Side> others;
    for (std::size_t o = 0; o < 3; ++o) {
      if (o != p) others.push_back(pairs(2 * o, 2 * o + 1));
    }
    const std::string split =
        letters[2 * p] + "1," + letters[2 * p] + "2," + letters[2 * p + 1] + "1," + letters[2 * p + 1] + "2";
    branches.push_back({split, {cherry(letters[2 * p]), cherry(letters[2 * p + 1]), others[0], others[1]}});
  }
  return branches;
}

// The subtree of each taxon, where the quartet has one in each.
bool one_in_each(const std::vector<std::string>& taxa, const std::vector<Side>& subtrees) {
  std::set<std::size_t> held;
  for (const std::string& taxon : taxa) {
    for (std::size_t s = 0; s < subtrees.size(); ++s) {
      if (subtrees[s].count(taxon) > 0) held.insert(s);
    }
  }
  return held.size() == 4;
}

// Whether the row's best split is the branch's: it pairs taxon1 with the one
// taxon on its side.
bool shows(const std::vector<std::string>& row, const Side& near) {
  const std::string& best = row[10];
  const std::size_t partner = best == "12|34" ? 1 : best == "13|24" ? 2 : 3;
  return (near.count(row[0]) > 0) == (near.count(row[partner]) > 0);
}

// On twelve taxa every branch takes all its quartets (none has more than
// twice 64): the table is those rows of every quartet's table, and q1 is
// the share of them whose best split is the branch's.
TEST(SearchCli, TwelveTaxaGiveTheTrueTreeOnTheQuartetsAroundEachBranch) {
  const std::string tree = scratch_path("search.nwk"), table = scratch_path("search.tsv");
  const std::string every = scratch_path("every.tsv");
  const Outcome search = run_quartets("--assembly search --branch-quartets 64 --tree " + quoted(tree) + " -o " +
                                      quoted(table) + " " + quoted(kTwelve));
  ASSERT_EQ(search.status, 0) << search.err;
  ASSERT_EQ(run_quartets("-o " + quoted(every) + " " + quoted(kTwelve)).status, 0);
  const std::vector<AroundBranch> branches = branches_of_the_cherries();
  const std::string all_rows = slurp(every);
  std::string expected_table = kHeader;
  std::size_t start = all_rows.find('\n') + 1;
  std::vector<std::vector<std::vector<std::string>>> around(branches.size());
  for (const std::vector<std::string>& row : rows_of(all_rows)) {
    const std::size_t end = all_rows.find('\n', start) + 1;
    const std::vector<std::string> taxa(row.begin(), row.begin() + 4);
    bool kept = false;
    for (std::size_t b = 0; b < branches.size(); ++b) {
      if (!one_in_each(taxa, branches[b].subtrees)) continue;
      around[b].push_back(row);
      kept = true;
    }
    if (kept) expected_table += all_rows.substr(start, end - start);
    start = end;
  }
  EXPECT_EQ(slurp(table), expected_table);
  std::set<std::string> expected_rows;
  for (std::size_t b = 0; b < branches.size(); ++b) {
    Side side = branches[b].subtrees[0];
    for (const std::string& name : branches[b].subtrees[1]) side.insert(name);
    std::size_t showing = 0;
    for (const auto& row : around[b]) showing += shows(row, side);
    EXPECT_EQ(around[b].size(), branches[b].split.size() == 5 ? 16u : 64u);
    EXPECT_EQ(showing, around[b].size()) << branches[b].split;
    expected_rows.insert(branches[b].split + "\t1\t0\t0\t" + std::to_string(around[b].size()));
  }
  std::set<std::string> rows;
  for (const std::vector<std::string>& row : table_rows(slurp(tree + ".branches"), 8)) {
    rows.insert(row[0] + "\t" + row[1] + "\t" + row[2] + "\t" + row[3] + "\t" + row[4]);
  }
  EXPECT_EQ(rows, expected_rows);
  const std::vector<vesk2::NewickTree> trees =
      vesk2::read_newick_trees(slurp(tree), {"A1", "A2", "B1", "B2", "C1", "C2", "D1", "D2", "E1", "E2", "F1", "F2"});
  ASSERT_EQ(trees.size(), 1u);
  EXPECT_EQ(vesk2::bipartitions(trees[0].tree).size(), 9u);
  EXPECT_NE(search.err.find("note: the table holds the 288 quartets the search scored, not every quartet (495)"),
            std::string::npos)
      << search.err;
}

TEST(SearchCli, TheSameBytesForOneTwoAndThreeThreads) {
  const std::string fasta = scratch_path("search_threads.fa");
  write_file(fasta, random_alignment(24, 600, "ACGT", 17).fasta());
  for (const char* score : {"vesk2", "paralinear"}) {
    std::string first;
    for (const char* threads : {"1", "2", "3"}) {
      SCOPED_TRACE(std::string(score) + " on " + threads + " threads");
      const std::string tree = scratch_path(std::string("search_t") + threads + ".nwk");
      const std::string table = scratch_path(std::string("search_t") + threads + ".tsv");
      const Outcome run =
          run_quartets(std::string("--assembly search --branch-quartets 8 -t ") + threads + " --score " + score +
                       " --tree " + quoted(tree) + " -o " + quoted(table) + " " + quoted(fasta));
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string bytes = slurp(tree) + slurp(tree + ".branches") + slurp(table);
      if (first.empty()) first = bytes;
      EXPECT_EQ(bytes, first);
    }
  }
}

// Each branch of the main tree is labelled with the share of the replicates'
// trees that have it, on the twelve taxa and on random sequences whose
// replicates disagree; the same bytes for one and three threads.
TEST(SearchCli, BootstrapLabelsEachBranchWithTheShareOfReplicatesHavingIt) {
  const std::string noise = scratch_path("search_boot_noise.fa");
  const RandomAlignment random = random_alignment(16, 300, "ACGT", 5);
  write_file(noise, random.fasta());
  const struct {
    std::string fasta;
    std::vector<std::string> names;
  } inputs[] = {{kTwelve, kTwelveNames}, {noise, random.names}};
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.fasta);
    std::string first;
    for (const char* threads : {"1", "3"}) {
      const std::string tree = scratch_path(std::string("search_boot_t") + threads + ".nwk");
      const Outcome run = run_quartets(std::string("--assembly search -b 5 -s 3 -t ") + threads + " --tree " +
                                       quoted(tree) + " " + quoted(input.fasta));
      ASSERT_EQ(run.status, 0) << run.err;
      const std::string bytes = slurp(tree) + slurp(tree + ".branches") + slurp(tree + ".boot");
      if (first.empty()) first = bytes;
      EXPECT_EQ(bytes, first) << threads << " threads";
      const std::vector<vesk2::NewickTree> main_tree = vesk2::read_newick_trees(slurp(tree), input.names);
      const std::vector<vesk2::NewickTree> replicates = vesk2::read_newick_trees(slurp(tree + ".boot"), input.names);
      ASSERT_EQ(main_tree.size(), 1u);
      ASSERT_EQ(replicates.size(), 5u);
      for (const vesk2::Branch& branch : vesk2::internal_branches(main_tree[0].tree)) {
        std::size_t holding = 0;
        for (const vesk2::NewickTree& replicate : replicates) {
          const std::vector<vesk2::Bipartition> splits = vesk2::bipartitions(replicate.tree);
          holding += std::count(splits.begin(), splits.end(), branch.split);
        }
        const auto& label = main_tree[0].support[static_cast<std::size_t>(branch.node)];
        ASSERT_TRUE(label.has_value());
        EXPECT_EQ(*label, 20.0 * static_cast<double>(holding));
      }
    }
  }
}

// The estimate counts the quartets the search is expected to cache; over
// --max-memory, the run stops before any output.
TEST(SearchCli, RefusesASearchOverMaxMemoryBeforeAnyOutput) {
  const std::string tree = scratch_path("over.nwk"), table = scratch_path("over.tsv");
  const Outcome run = run_quartets("--max-memory 1K --assembly search --tree " + quoted(tree) + " -o " + quoted(table) +
                                   " " + quoted(kTwelve));
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("more than the 1.0 KiB that --max-memory allows"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(std::ifstream(tree).good());
  EXPECT_FALSE(std::ifstream(tree + ".branches").good());
  EXPECT_FALSE(std::ifstream(table).good());
}

TEST(SearchCli, RefusesWhatTheSearchDoesNotTake) {
  const std::string tree = scratch_path("refused.nwk");
  const std::string given = scratch_path("given.nwk");
  write_file(given, "((A1,A2),(B1,B2),(C1,C2,D1,D2,E1,E2,F1,F2));\n");
  const std::string search = "--assembly search --tree " + quoted(tree) + " ";
  const struct {
    std::string options;
    std::string message;
  } cases[] = {
      {search + "-q random:100",
       "--assembly search chooses its own quartets around each branch, so it does not "
       "go with -q"},
      {search + "-q all", "--assembly search chooses its own quartets around each branch, so it does not go with -q"},
      {search + "--checkpoint " + quoted(scratch_path("cp")),
       "--assembly search keeps no checkpoint yet, so it does not go with --checkpoint"},
      {search + "--support local",
       "--assembly search gives no local support yet, so it does not go with --support local"},
      {search + "--support-tree " + quoted(given), "so it does not go with --support-tree"},
      {search + "--states bytes", "--assembly search starts from distances of DNA, so it does not go with --states"},
      {"--tree " + quoted(tree) + " --branch-quartets 8", "--branch-quartets is for --assembly search"},
      {"--assembly search", "--assembly requires --tree"},
      {search + "--branch-quartets 0", "--branch-quartets"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome run = run_quartets(c.options + " " + quoted(kTwelve));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::ifstream(tree).good());
  }
}

}  // namespace
