// Runs the built vesk2-quartets as users do and checks its table against
// Vesk2 itself and the library's four-record path.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "run_program.h"
#include "vesk2/alignment_reader.h"
#include "vesk2/pattern_counter.h"
#include "vesk2/quartet_score.h"

namespace {

using namespace vesk2_test;

const std::string kHeader =
    "taxon1\ttaxon2\ttaxon3\ttaxon4\tscore_12_34\tscore_13_24\tscore_14_23\tweight_12_34\tweight_13_24\tweight_14_23\tbest\n";

Outcome run_shell(const std::string& command_line) {
  const std::string out = scratch_path("q_out");
  const std::string err = scratch_path("q_err");
  const std::string command = "cd " + quoted(kData) + " && " + command_line + " > " + quoted(out) + " 2> " + quoted(err);
  const int status = std::system(command.c_str());
  Outcome run{slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

Outcome run_quartets(const std::string& arguments) {
  return run_shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress " + arguments);
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::vector<std::string>> rows_of(const std::string& table) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line + "\n", kHeader);
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    EXPECT_EQ(fields.size(), 11u) << line;
    rows.push_back(fields);
  }
  return rows;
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
RandomAlignment random_alignment(std::size_t taxa, std::size_t sites, const std::string& alphabet, unsigned seed) {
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

std::string nine_digits(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
  return text;
}

std::string six_digits(const std::string& nine) {
  std::ostringstream text;
  text << static_cast<double>(std::stof(nine));
  return text.str();
}

std::string best_of(const vesk2::SplitValues& scores) {
  const float low = std::min({scores[0], scores[1], scores[2]});
  const int at_low = (scores[0] == low) + (scores[1] == low) + (scores[2] == low);
  if (at_low > 1) return "-";
  return scores[0] == low ? "12|34" : scores[1] == low ? "13|24" : "14|23";
}

std::string four_record_fasta(const RandomAlignment& alignment, const std::vector<std::string>& row) {
  std::string text;
  for (std::size_t t = 0; t < 4; ++t) {
    const auto at = std::find(alignment.names.begin(), alignment.names.end(), row[t]) - alignment.names.begin();
    text += ">" + row[t] + "\n" + alignment.sequences[static_cast<std::size_t>(at)] + "\n";
  }
  return text;
}

// Vesk2's scores line, "scores : \t0.1\t 0.2\t 0.3".
std::vector<std::string> vesk2_scores(const std::string& fasta_path, int partitions) {
  const Outcome run = run_shell("printf '%s\\n%d\\n' " + quoted(fasta_path) + " " + std::to_string(partitions) + " | " +
                                quoted(VESK2_BINARY));
  EXPECT_EQ(run.status, 0) << run.out;
  const std::size_t at = run.out.find("scores : \t");
  std::istringstream values(run.out.substr(at + 10, run.out.find('\n', at) - at - 10));
  std::vector<std::string> scores(3);
  values >> scores[0] >> scores[1] >> scores[2];
  return scores;
}

TEST(QuartetsCli, EveryRowIsVesk2sScoreOfThoseFourSequences) {
  const std::vector<std::string> alphabets = {"ACGT", "ACGTN-", "acgtACGT", "ACGTRYKMSWBDHVN"};
  const std::string fasta_path = scratch_path("all.fa");
  const std::string four_path = scratch_path("four.fa");
  unsigned seed = 0;
  for (const std::string& alphabet : alphabets) {
    // Five taxa for every alphabet, and one more size each, up to nine.
    for (const std::size_t taxa : {std::size_t{5}, std::size_t{6} + seed / 2}) {
      ++seed;
      const int partitions = 1 + static_cast<int>(seed % 3);
      SCOPED_TRACE(alphabet + ", " + std::to_string(taxa) + " taxa, P = " + std::to_string(partitions));
      const RandomAlignment alignment = random_alignment(taxa, 40 + 7 * taxa, alphabet, seed);
      write_file(fasta_path, alignment.fasta());
      const Outcome run = run_quartets("-p " + std::to_string(partitions) + " " + quoted(fasta_path));
      ASSERT_EQ(run.status, 0) << run.err;
      const auto rows = rows_of(run.out);
      ASSERT_EQ(rows.size(), taxa * (taxa - 1) * (taxa - 2) * (taxa - 3) / 24);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        const std::string four = four_record_fasta(alignment, row);
        const vesk2::Alignment alone = vesk2::read_alignment_bytes(four, "four.fa");
        const vesk2::SplitValues scores = vesk2::score_splits(vesk2::count_patterns(alone, {0, 1, 2, 3}), partitions);
        const vesk2::SplitValues weights = vesk2::split_weights(scores);
        for (std::size_t s = 0; s < 3; ++s) {
          EXPECT_EQ(row[4 + s], nine_digits(scores[s]));
          EXPECT_EQ(row[7 + s], nine_digits(weights[s]));
        }
        EXPECT_EQ(row[10], best_of(scores));
        // Vesk2 itself, on the five-taxon alignments, where it takes little time.
        if (taxa == 5) {
          write_file(four_path, four);
          const std::vector<std::string> expected = vesk2_scores(four_path, partitions);
          for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(six_digits(row[4 + s]), expected[s]);
        }
      }
    }
  }
  std::remove(fasta_path.c_str());
  std::remove(four_path.c_str());
}

TEST(QuartetsCli, ThreadCountsPhylipAndGzipTwinsGiveTheSameBytes) {
  const RandomAlignment alignment = random_alignment(8, 90, "ACGT", 77);
  const std::string fasta = scratch_path("twin.fa");
  const std::string phylip = scratch_path("twin.phy");
  write_file(fasta, alignment.fasta());
  std::string interleaved = "8 90\n";
  for (std::size_t s = 0; s < 8; ++s) interleaved += alignment.names[s] + "  " + alignment.sequences[s].substr(0, 50) + "\n";
  interleaved += "\n";
  for (std::size_t s = 0; s < 8; ++s) interleaved += alignment.sequences[s].substr(50) + "\n";
  write_file(phylip, interleaved);
  const Outcome one = run_quartets("-t 1 " + quoted(fasta));
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(rows_of(one.out).size(), 70u);
  EXPECT_EQ(run_quartets("-t 2 " + quoted(fasta)).out, one.out);
  EXPECT_EQ(run_quartets("-t 3 " + quoted(phylip)).out, one.out);
  EXPECT_EQ(run_shell("gzip -c " + quoted(phylip) + " | " + quoted(VESK2_QUARTETS_BINARY) + " /dev/stdin").out, one.out);
  EXPECT_EQ(run_shell("gzip -c " + quoted(fasta) + " | " + quoted(VESK2_QUARTETS_BINARY) + " /dev/stdin").out, one.out);
  std::remove(fasta.c_str());
  std::remove(phylip.c_str());
}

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

  const std::string listed = scratch_path("listed.txt");
  write_file(listed, "t7 t1 t4 t2\n# a comment\nt0,t1,t2,t3\n");
  const auto given = rows_of(run_quartets("-q " + quoted(listed) + " " + quoted(fasta)).out);
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0], by_taxa.at({"t1", "t2", "t4", "t7"}));
  EXPECT_EQ(given[1], by_taxa.at({"t0", "t1", "t2", "t3"}));

  const std::string quartet_file = scratch_path("quartets.txt");
  const std::string table = scratch_path("table.tsv");
  ASSERT_EQ(run_quartets("-o " + quoted(table) + " --quartet-file " + quoted(quartet_file) + " " + quoted(fasta)).status, 0);
  std::string expected_quartets;
  for (const auto& row : rows_of(slurp(table))) {
    const std::string& best = row[10];
    if (best == "-") continue;
    const std::size_t s = best == "12|34" ? 0 : best == "13|24" ? 1 : 2;
    const std::size_t partner = s + 1;
    std::vector<std::size_t> rest;
    for (std::size_t t = 1; t < 4; ++t) if (t != partner) rest.push_back(t);
    expected_quartets += row[0] + "," + row[partner] + "|" + row[rest[0]] + "," + row[rest[1]] + ":" + row[7 + s] + "\n";
  }
  EXPECT_EQ(slurp(quartet_file), expected_quartets);
  EXPECT_EQ(slurp(table), run_quartets(quoted(fasta)).out);
  for (const auto& path : {fasta, listed, quartet_file, table}) std::remove(path.c_str());
}

TEST(QuartetsCli, SpeciesQuartetsPoolTheirSequences) {
  // Species X holds x1 and x2; the other three one sequence each.
  const std::string fasta = scratch_path("species.fa");
  const std::string map = scratch_path("species.map");
  write_file(fasta, ">y\nAAAACCGT\n>x1\nACGTACGT\n>z\nACGTTTTT\n>x2\nACCTACGA\n>w\nGGGTACGT\n");
  write_file(map, "x1 X\nx2 X\ny Y\nz Z\nw W\n");
  const Outcome run = run_quartets("--species " + quoted(map) + " " + quoted(fasta));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 4), (std::vector<std::string>{"Y", "X", "Z", "W"}));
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

TEST(QuartetsCli, HelpVersionAndBadCommandLines) {
  const Outcome help = run_quartets("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--partitions", "--quartets", "--seed", "--threads", "--output", "--quartet-file",
                             "--species", "--progress", "--no-progress", "ALIGNMENT"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const Outcome version = run_quartets("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vesk2-quartets ", 0), 0u) << version.out;
  for (const char* arguments : {"", "--bogus diagonal.fa", "-p 4 diagonal.fa", "-p 0 diagonal.fa", "-p two diagonal.fa",
                                "-q random:0 diagonal.fa", "-q random:x diagonal.fa", "-t 0 diagonal.fa",
                                "-s -1 diagonal.fa", "diagonal.fa other.fa"}) {
    SCOPED_TRACE(arguments);
    const Outcome run = run_quartets(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
}

TEST(QuartetsCli, BadInputGetsOneMessageNoRowAndStatusOne) {
  const std::string dir = scratch_path("bad");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  write_file(dir + "/quartets.txt", "a b c q\n");
  write_file(dir + "/map.txt", "a A\nb B\nc C\n");
  write_file(dir + "/short.phy", "4 5\na ACGTA\nb ACGTA\nc ACGT\nd ACGTA\n");
  const std::string q = quoted(dir);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no_such.fa", "cannot open file no_such.fa\n"},
      {"three_sequences.fa", "error: three_sequences.fa holds 3 sequences; at least four are needed\n"},
      {"repeated_name.fa",
       "error: repeated_name.fa has two sequences named a; names must be unique, since they name the table's rows\n"},
      {"not_fasta.fa", "error: not a FASTA file \n"},
      {q + "/short.phy", "error: " + dir + "/short.phy, line 4: sequence c has 4 sites, not the 5 the header gives\n"},
      {"-q random:2 diagonal.fa", "error: random:2 asks for more quartets than the 1 there are\n"},
      {"-q " + q + "/quartets.txt diagonal.fa",
       "error: " + dir + "/quartets.txt, line 1: q is neither a sequence nor a species\n"},
      {"--species " + q + "/map.txt diagonal.fa", "error: " + dir + "/map.txt gives no species for sequence d of diagonal.fa\n"},
      {"-o " + q + "/table.tsv -q " + q + "/quartets.txt diagonal.fa",
       "error: " + dir + "/quartets.txt, line 1: q is neither a sequence nor a species\n"},
      {"-o /dev/full diagonal.fa", "error: cannot write /dev/full: No space left on device\n"},
      {"-o " + q + "/no_dir/table.tsv diagonal.fa", "error: cannot write " + dir + "/no_dir/table.tsv: No such file or directory\n"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const Outcome run = run_quartets(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message);
  }
  const Outcome full = run_shell("{ " + quoted(VESK2_QUARTETS_BINARY) + " diagonal.fa > /dev/full; }");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "error: cannot write standard output: No space left on device\n");
  // Nothing of a failed table is left, not even its temporary.
  const Outcome left = run_shell("ls " + q);
  EXPECT_EQ(left.out, "map.txt\nquartets.txt\nshort.phy\n");
  std::system(("rm -rf " + q).c_str());
}

}  // namespace
