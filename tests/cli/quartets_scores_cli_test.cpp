// Scores and states: each row is Vesk2's score of its four sequences, under every reading of the states and every
// score, and bad input is told.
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

std::string six_digits(const std::string& nine) {
  std::ostringstream text;
  text << static_cast<double>(std::stof(nine));
  return text.str();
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

// The four records as Vesk2 would read them under a reading of the states:
// as they are, or with the columns that are not A, C, G or T in all four left
// out and the rest upper case, U as T.
struct StatesReading {
  std::string options;
  bool dna;
  bool exact;  // else within kFastKernelUlps of the exact score
};

// How far the fixed-size kernel may stand from the exact score.
constexpr std::int64_t kFastKernelUlps = 4;

std::int64_t ulps_apart(float a, float b) {
  std::int32_t ia = 0, ib = 0;
  std::memcpy(&ia, &a, sizeof a);
  std::memcpy(&ib, &b, sizeof b);
  return std::abs(static_cast<std::int64_t>(ia) - static_cast<std::int64_t>(ib));
}

std::string read_as(const std::string& sequence, const std::vector<bool>& kept, bool dna) {
  if (!dna) return sequence;
  std::string read;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    if (!kept[i]) continue;
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(sequence[i])));
    read += upper == 'U' ? 'T' : upper;
  }
  return read;
}

bool is_base(char c) { return std::string("ACGTUacgtu").find(c) != std::string::npos; }

std::string four_record_fasta(const RandomAlignment& alignment, const std::vector<std::string>& row, bool dna,
                              std::size_t& sites) {
  std::vector<const std::string*> four;
  for (std::size_t t = 0; t < 4; ++t) {
    const auto at = std::find(alignment.names.begin(), alignment.names.end(), row[t]) - alignment.names.begin();
    four.push_back(&alignment.sequences[static_cast<std::size_t>(at)]);
  }
  std::vector<bool> kept(four[0]->size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    kept[i] = std::all_of(four.begin(), four.end(), [&](const std::string* s) { return is_base((*s)[i]); });
  }
  sites = dna ? static_cast<std::size_t>(std::count(kept.begin(), kept.end(), true)) : kept.size();
  std::string text;
  for (std::size_t t = 0; t < 4; ++t) text += ">" + row[t] + "\n" + read_as(*four[t], kept, dna) + "\n";
  return text;
}

const std::vector<std::string> kAlphabets = {"ACGT", "ACGTN-", "acgtuACGT", "ACGTRYKMSWBDHVN?"};

// One reading a case, so that ctest spreads them over the cores; each
// reading takes its own seeds, two alignments an alphabet.
class EveryRow : public testing::TestWithParam<std::size_t> {};

const StatesReading kReadings[] = {{"--states bytes", false, true}, {"--exact", true, true}, {"", true, false}};

TEST_P(EveryRow, IsVesk2sScoreOfThoseFourSequences) {
  const StatesReading& reading = kReadings[GetParam()];
  const std::string fasta_path = scratch_path("all.fa");
  const std::string four_path = scratch_path("four.fa");
  auto seed = static_cast<unsigned>(2 * kAlphabets.size() * GetParam());
  for (const std::string& alphabet : kAlphabets) {
    // Five taxa for every alphabet, and one more size each, up to nine.
    for (const std::size_t taxa : {std::size_t{5}, std::size_t{6} + seed / 2 % 4}) {
      ++seed;
      const int partitions = 1 + static_cast<int>(seed % 3);
      SCOPED_TRACE(reading.options + ", " + alphabet + ", " + std::to_string(taxa) +
                   " taxa, P = " + std::to_string(partitions));
      const RandomAlignment alignment = random_alignment(taxa, 40 + 7 * taxa, alphabet, seed);
      write_file(fasta_path, alignment.fasta());
      const Outcome run =
          run_quartets(reading.options + " -p " + std::to_string(partitions) + " " + quoted(fasta_path));
      ASSERT_EQ(run.status, 0) << run.err;
      const auto rows = rows_of(run.out);
      ASSERT_EQ(rows.size(), taxa * (taxa - 1) * (taxa - 2) * (taxa - 3) / 24);
      for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto& row = rows[r];
        std::size_t sites = 0;
        const std::string four = four_record_fasta(alignment, row, reading.dna, sites);
        const vesk2::Alignment alone = vesk2::read_alignment_bytes(four, "four.fa");
        const vesk2::SplitValues scores = vesk2::score_splits(vesk2::count_patterns(alone, {0, 1, 2, 3}), partitions);
        const vesk2::SplitValues weights = vesk2::split_weights(scores);
        for (std::size_t s = 0; s < 3 && reading.exact; ++s) {
          EXPECT_EQ(row[4 + s], nine_digits(scores[s]));
          EXPECT_EQ(row[7 + s], nine_digits(weights[s]));
        }
        for (std::size_t s = 0; s < 3 && !reading.exact; ++s) {
          EXPECT_LE(ulps_apart(std::stof(row[4 + s]), scores[s]), kFastKernelUlps) << row[4 + s];
        }
        if (reading.exact) {
          EXPECT_EQ(row[10], best_of(scores));
        }
        EXPECT_EQ(row[11], std::to_string(sites));
        // Vesk2 itself, on the five-taxon alignments, where it takes little time.
        if (taxa == 5 && sites > 0) {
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

std::string reading_name(const testing::TestParamInfo<std::size_t>& param) {
  const char* const names[] = {"StatesBytes", "Exact", "FastKernel"};
  return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(QuartetsCli, EveryRow, testing::Range(std::size_t{0}, std::size(kReadings)), reading_name);

TEST(QuartetsCli, ThreadCountsPhylipAndGzipTwinsGiveTheSameBytes) {
  const RandomAlignment alignment = random_alignment(8, 90, "ACGT", 77);
  const std::string fasta = scratch_path("twin.fa");
  const std::string phylip = scratch_path("twin.phy");
  const std::string named = scratch_path("twin_named.phy");
  const std::string marked = scratch_path("twin_marked.phy");
  write_file(fasta, alignment.fasta());
  // As several programs write it, the second block may name its rows again.
  const auto interleaved = [&](bool names_again) {
    std::string text = "8 90\n";
    for (std::size_t s = 0; s < 8; ++s) text += alignment.names[s] + "  " + alignment.sequences[s].substr(0, 50) + "\n";
    text += "\n";
    for (std::size_t s = 0; s < 8; ++s) {
      text += (names_again ? alignment.names[s] + " " : std::string()) + alignment.sequences[s].substr(50) + "\n";
    }
    return text;
  };
  write_file(phylip, interleaved(false));
  write_file(named, interleaved(true));
  write_file(marked, "\xef\xbb\xbf" + interleaved(false));
  const Outcome one = run_quartets("-t 1 " + quoted(fasta));
  ASSERT_EQ(one.status, 0);
  EXPECT_EQ(rows_of(one.out).size(), 70u);
  EXPECT_EQ(run_quartets("-t 2 " + quoted(fasta)).out, one.out);
  EXPECT_EQ(run_quartets("-t 3 " + quoted(phylip)).out, one.out);
  EXPECT_EQ(run_quartets(quoted(named)).out, one.out);
  EXPECT_EQ(run_quartets(quoted(marked)).out, one.out);
  EXPECT_EQ(run_shell("gzip -c " + quoted(phylip) + " | " + quoted(VESK2_QUARTETS_BINARY) + " /dev/stdin").out,
            one.out);
  EXPECT_EQ(run_shell("gzip -c " + quoted(fasta) + " | " + quoted(VESK2_QUARTETS_BINARY) + " /dev/stdin").out, one.out);
  for (const auto& path : {fasta, phylip, named, marked}) std::remove(path.c_str());
}

// Newick and NEXUS read a bare underscore as a blank, and FASTA names may
// hold blanks under --full-names: each spelling of a name is one taxon, written as IQ-TREE
// writes it, so twins give the same bytes and IQ-TREE's tree of them fits.
TEST(QuartetsCli, FastaPhylipAndNexusTwinsNameTheirTaxaAlike) {
  RandomAlignment alignment = random_alignment(6, 40, "ACGT", 5);
  const std::string fasta = scratch_path("names.fa");
  const std::string phylip = scratch_path("names.phy");
  const std::string nexus = scratch_path("names.nex");
  const std::string tree = scratch_path("names.nwk");
  const std::string iqtree = scratch_path("names_iq.nwk");
  const std::vector<std::string> fasta_names = {"Homo t1", "Pan_t2", "t2", "t3", "t4", "t5"};
  const std::vector<std::string> phylip_names = {"Homo_t1", "Pan_t2", "t2", "t3", "t4", "t5"};
  const std::vector<std::string> nexus_names = {"Homo_t1", "'Pan t2'", "t2", "'t3'", "t4", "t5"};
  std::string fasta_text, phylip_text = "6 40\n", nexus_text = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=6 NCHAR=40;\n";
  nexus_text += "FORMAT DATATYPE=DNA;\nMATRIX\n";
  for (std::size_t s = 0; s < 6; ++s) {
    fasta_text += ">" + fasta_names[s] + "\n" + alignment.sequences[s] + "\n";
    phylip_text += phylip_names[s] + " " + alignment.sequences[s] + "\n";
    nexus_text += nexus_names[s] + " " + alignment.sequences[s] + "\n";
  }
  write_file(fasta, fasta_text);
  write_file(phylip, phylip_text);
  write_file(nexus, nexus_text + ";\nEND;\n");
  write_file(iqtree, "((Homo_t1:0.1,Pan_t2:0.2):0.1,t2:0.3,(t3:0.1,(t4:0.1,t5:0.1):0.1):0.2);\n");
  const Outcome one = run_quartets("--full-names --tree " + quoted(tree) + " " + quoted(fasta));
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_EQ(rows_of(one.out)[0][0], "Homo_t1");
  const std::string written = slurp(tree);
  EXPECT_NE(written.find("Homo_t1"), std::string::npos) << written;
  EXPECT_NE(written.find("Pan_t2"), std::string::npos) << written;
  for (const std::string& twin : {phylip, nexus}) {
    SCOPED_TRACE(twin);
    const Outcome run = run_quartets("--tree " + quoted(tree) + " " + quoted(twin));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, one.out);
    EXPECT_EQ(slurp(tree), written);
  }
  for (const std::string& input : {fasta, nexus}) {
    const Outcome support =
        run_quartets("--full-names --support-tree " + quoted(iqtree) + " --tree " + quoted(tree) + " " + quoted(input));
    EXPECT_EQ(support.status, 0) << support.err;
  }
  for (const auto& path : {fasta, phylip, nexus, tree, iqtree}) std::remove(path.c_str());
}

vesk2::DnaCounts counts_of_four(const RandomAlignment& alignment, const std::vector<std::string>& row) {
  std::vector<const std::string*> four;
  for (std::size_t t = 0; t < 4; ++t) {
    const auto at = std::find(alignment.names.begin(), alignment.names.end(), row[t]) - alignment.names.begin();
    four.push_back(&alignment.sequences[static_cast<std::size_t>(at)]);
  }
  const std::string bases = "ACGT";
  vesk2::DnaCounts counts{};
  for (std::size_t i = 0; i < four[0]->size(); ++i) {
    std::size_t x[4];
    for (std::size_t t = 0; t < 4; ++t) x[t] = bases.find((*four[t])[i]);
    counts[vesk2::dna_pattern(x[0], x[1], x[2], x[3])] += 1.0;
  }
  return counts;
}

TEST(QuartetsCli, OtherScoresAreThoseOfEachQuartetsCountsOnAnyThreads) {
  const RandomAlignment alignment = random_alignment(7, 150, "ACGT", 31);
  const std::string fasta = scratch_path("peer.fa");
  write_file(fasta, alignment.fasta());
  const struct {
    std::string options;
    std::function<vesk2::SplitValues(const vesk2::DnaCounts&)> scores;
  } cases[] = {
      {"--score svd", [](const vesk2::DnaCounts& c) { return vesk2::svd_split_scores(c, 4); }},
      {"--score svd -p 3", [](const vesk2::DnaCounts& c) { return vesk2::svd_split_scores(c, 12); }},
      {"--score svd --rank 10 -p 2", [](const vesk2::DnaCounts& c) { return vesk2::svd_split_scores(c, 10); }},
      {"--score svd --exact", [](const vesk2::DnaCounts& c) { return vesk2::svd_split_scores(c, 4); }},
      {"--score paralinear", [](const vesk2::DnaCounts& c) { return vesk2::paralinear_split_scores(c); }},
      // Counted column by column; the same counts, with no ambiguity codes.
      {"--score svd --ambiguous distribute", [](const vesk2::DnaCounts& c) { return vesk2::svd_split_scores(c, 4); }},
      {"--score paralinear --ambiguous distribute",
       [](const vesk2::DnaCounts& c) { return vesk2::paralinear_split_scores(c); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome one = run_quartets(c.options + " -t 1 " + quoted(fasta));
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(run_quartets(c.options + " -t 2 " + quoted(fasta)).out, one.out);
    EXPECT_EQ(run_quartets(c.options + " -t 3 " + quoted(fasta)).out, one.out);
    const auto rows = rows_of(one.out);
    ASSERT_EQ(rows.size(), 35u);
    for (const auto& row : rows) {
      const vesk2::SplitValues scores = c.scores(counts_of_four(alignment, row));
      const vesk2::SplitValues weights = vesk2::split_weights(scores);
      for (std::size_t s = 0; s < 3; ++s) {
        EXPECT_EQ(row[4 + s], nine_digits(scores[s]));
        EXPECT_EQ(row[7 + s], nine_digits(weights[s]));
      }
      EXPECT_EQ(row[10], best_of(scores));
      EXPECT_EQ(row[11], "150");
    }
  }
  std::remove(fasta.c_str());
}

TEST(QuartetsCli, QuartetsWithoutAFiniteParalinearSplitTieAndLeaveAStar) {
  // Taxa a and e show A alone: every pair with either has no paralinear
  // distance, so every quartet holds one in each of its splits.
  const std::string fasta = scratch_path("no_finite.fa");
  const std::string tree = scratch_path("no_finite.nwk");
  write_file(fasta, ">a\nAAAA\n>b\nACGT\n>c\nACGT\n>d\nACGG\n>e\nAAAA\n");
  const Outcome run = run_quartets("--score paralinear --tree " + quoted(tree) + " " + quoted(fasta));
  ASSERT_EQ(run.status, 0) << run.err;
  const auto rows = rows_of(run.out);
  ASSERT_EQ(rows.size(), 5u);
  const std::string third = nine_digits(1.0f / 3.0f);
  for (const auto& row : rows) {
    EXPECT_EQ(std::vector<std::string>(row.begin() + 4, row.end()),
              (std::vector<std::string>{"inf", "inf", "inf", third, third, third, "-", "4"}));
  }
  EXPECT_EQ(slurp(tree), "(a,b,c,d,e);\n");
  std::remove(fasta.c_str());
  std::remove(tree.c_str());
}

TEST(QuartetsCli, RankIsOfSvdAloneAndBytesAreScoredByVesk2Alone) {
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"--rank 4 diagonal.fa", "--rank is the rank of --score svd's flattenings; --score vesk2 has none"},
      {"--score paralinear --rank 10 diagonal.fa",
       "--rank is the rank of --score svd's flattenings; --score paralinear has none"},
      {"--states bytes --score svd diagonal.fa",
       "--score svd scores DNA states; with --states bytes every quartet is scored by vesk2"},
      {"--states bytes --score paralinear diagonal.fa",
       "--score paralinear scores DNA states; with --states bytes every quartet is scored by vesk2"},
      {"--score svd --rank 16 diagonal.fa",
       "--rank 16 is within reach of every 16 x 16 flattening, so every score would be 0; --rank is 1 to 15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome run = run_quartets(c.arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk2-quartets: " + c.message + "; see vesk2-quartets --help\n");
  }
  const Outcome bytes = run_quartets("--states bytes --score vesk2 diagonal.fa");
  EXPECT_EQ(bytes.status, 0) << bytes.err;
  EXPECT_EQ(bytes.out, run_quartets("--states bytes diagonal.fa").out);
  // skip is the default, which bytes leave as it is.
  const Outcome skip = run_quartets("--ambiguous skip --states bytes diagonal.fa");
  EXPECT_EQ(skip.status, 0) << skip.err;
  EXPECT_EQ(skip.out, bytes.out);
}

// Any one input may be - for standard input, and reads as its file does.
TEST(QuartetsCli, DashIsStandardInputForAnyOneInput) {
  const std::string input = scratch_path("dash_input");
  const std::string tree = scratch_path("dash_tree.nwk");
  const struct {
    std::string option;
    std::string text;
  } cases[] = {
      {"-q", "a b c d\nd c b a\n"},
      {"--species", "a A\nb B\nc C\nd D\n"},
      {"--loci", "DNA, one = 1-10\nDNA, two = 11-31\n"},
      {"--support-tree", "(a,b,(c,d));\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    write_file(input, c.text);
    const std::string more = c.option == "--support-tree" ? " --tree " + quoted(tree) : "";
    const Outcome from_file = run_quartets(c.option + " " + quoted(input) + more + " diagonal.fa");
    ASSERT_EQ(from_file.status, 0) << from_file.err;
    const std::string tree_from_file = slurp(tree);
    const Outcome from_stdin = run_quartets(c.option + " -" + more + " diagonal.fa < " + quoted(input));
    EXPECT_EQ(from_stdin.status, 0) << from_stdin.err;
    EXPECT_EQ(from_stdin.out, from_file.out);
    EXPECT_EQ(slurp(tree), tree_from_file);
  }
  const Outcome two = run_quartets("--loci - -q - diagonal.fa < " + quoted(input));
  EXPECT_EQ(two.status, 2);
  EXPECT_EQ(two.out, "");
  EXPECT_EQ(two.err,
            "vesk2-quartets: --quartets and --loci are both - (standard input), which holds one input only: give one "
            "of them a file; see vesk2-quartets --help\n");
  const Outcome with_alignment = run_quartets("--species - - < diagonal.fa");
  EXPECT_EQ(with_alignment.status, 2);
  EXPECT_NE(with_alignment.err.find("ALIGNMENT and --species are both -"), std::string::npos) << with_alignment.err;
  for (const std::string& path : {input, tree}) std::remove(path.c_str());
}

// Column 11 holds R (A or G) and Y (C or T): under distribute it is a
// quarter of each of AACC, AACT, GACC and GACT; under skip it is left out.
TEST(QuartetsCli, AmbiguityCodesAreSkippedOrDistributed) {
  const std::string fasta = scratch_path("ambiguous.fa");
  write_file(fasta, ">a\nAAAAACCCCCR\n>b\nAAAAACCCCCA\n>c\nCCCCCAAAAAC\n>d\nCCCCCAAAAAY\n");
  using vesk2::dna_pattern;
  vesk2::DnaCounts skipped{};
  skipped[dna_pattern(0, 0, 1, 1)] = 5;
  skipped[dna_pattern(1, 1, 0, 0)] = 5;
  vesk2::DnaCounts distributed = skipped;
  for (const std::size_t first : {0, 2}) {
    for (const std::size_t last : {1, 3}) distributed[dna_pattern(first, 0, 1, last)] += 0.25;
  }
  const struct {
    std::string options;
    const vesk2::DnaCounts& counts;
    std::string sites;
  } cases[] = {{"", skipped, "10"}, {"--ambiguous skip", skipped, "10"}, {"--ambiguous distribute", distributed, "11"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const Outcome run = run_quartets("--exact " + c.options + " " + quoted(fasta));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto rows = rows_of(run.out);
    ASSERT_EQ(rows.size(), 1u);
    const vesk2::SplitValues scores = vesk2::score_dna_splits_exactly(c.counts, 1);
    for (std::size_t s = 0; s < 3; ++s) EXPECT_EQ(rows[0][4 + s], nine_digits(scores[s]));
    EXPECT_EQ(rows[0][11], c.sites);
  }
  std::remove(fasta.c_str());
}

// Outside the DNA reading a byte is refused where it stands; bytes reads it
// as a state of its own, as Vesk2 does.
TEST(QuartetsCli, ANonDnaCharacterIsToldWithItsRecordAndColumn) {
  const std::string fasta = scratch_path("not_dna.fa");
  const std::string phylip = scratch_path("not_dna.phy");
  write_file(fasta, ">a\nACGTACGT\n>b\nACGT\nACGT\n>c\nACGTAC\nJT\n>d\nACGTACGX\n");
  write_file(phylip, "4 8\na ACGTACGT\nb ACGTACGT\nc ACGTACJT\nd ACGTACGX\n");
  for (const std::string& path : {fasta, phylip}) {
    const Outcome run = run_quartets(quoted(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: " + path +
                           ": record 3 (c), column 7: 'J' is not a DNA character (A, C, G, T, U, an IUPAC code, N, "
                           "?, - or .); --states bytes scores every byte as a state of its own\n");
    const Outcome bytes = run_quartets("--states bytes " + quoted(path));
    EXPECT_EQ(bytes.status, 0) << bytes.err;
    EXPECT_EQ(rows_of(bytes.out).size(), 1u);
  }
  // A NEXUS file tells the line too: here the second block's row of c.
  const std::string nexus = scratch_path("not_dna.nex");
  for (const std::string format : {"INTERLEAVE", ""}) {
    SCOPED_TRACE(format);
    const std::string c_row = format.empty() ? "c ACGTAC\n[7:]JT\n" : "c ACGT\n\nc ACJT\n";
    write_file(nexus, "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=8;\nFORMAT " + format + ";\nMATRIX\n" +
                          (format.empty() ? "a ACGTACGT\nb ACGTACGT\n" + c_row + "d ACGTACGX\n"
                                          : "a ACGT\nb ACGT\n" + c_row.substr(0, 7) + "d ACGT\n\na ACGT\nb ACGT\n" +
                                                c_row.substr(8) + "d ACGX\n") +
                          ";\nEND;\n");
    const Outcome run = run_quartets(quoted(nexus));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: " + nexus + ", line " + (format.empty() ? "9" : "13") +
                           ": record 3 (c), column 7: 'J' is not a DNA character (A, C, G, T, U, an IUPAC code, N, "
                           "?, - or .); --states bytes scores every byte as a state of its own\n");
  }
  std::remove(fasta.c_str());
  std::remove(phylip.c_str());
  std::remove(nexus.c_str());
}

// As Vesk2 warns: the bytes are left out, the run goes on.
TEST(QuartetsCli, BytesAfterTheGzipDataAreWarnedOf) {
  for (const std::string& alignment :
       {std::string("trailing_bytes.fa.gz"), std::string("/dev/stdin < trailing_bytes.fa.gz"),
        std::string("- < trailing_bytes.fa.gz")}) {
    SCOPED_TRACE(alignment);
    const Outcome run = run_quartets(alignment);
    EXPECT_EQ(run.status, 0);
    // Four equal sequences of 28 bases and an N: a diagonal flattening of rank 4.
    EXPECT_EQ(run.out, kHeader + "a\tb\tc\td\t0\t0\t0\t0.333333343\t0.333333343\t0.333333343\t-\t28\n");
    const std::string given = alignment.substr(0, alignment.find(' '));
    const std::string shown = given == "-" ? "/dev/stdin" : given;
    EXPECT_EQ(run.err, "Warning - " + shown + " has bytes after its gzip data; they are ignored\n");
  }
}

TEST(QuartetsCli, BadInputGetsOneMessageNoRowAndStatusOne) {
  const std::string dir = scratch_path("bad");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::string long_name(300, 'x');
  const std::string first_block = "4 10\nhuman ACGTA\nchimp ACGTA\nmouse AGGTA\nrat   AGGTT\n";
  const std::map<std::string, std::string> inputs = {
      {"quartets.txt", "a b c q\n"},
      {"long_name.txt", "a b " + long_name + " d\n"},
      {"map.txt", "a A\nb B\nc C\n"},
      {"short.phy", "4 5\na ACGTA\nb ACGTA\nc ACGT\nd ACGTA\n"},
      {"sites_above_rows.phy", "4 20\na ACGT\nb ACGT\nc ACGT\nd ACGT\n"},
      {"empty_name.fa", ">a\nACGT\n>b\nACGT\n>\nACGT\n>d\nACGT\n"},
      {"empty_name.nex",
       "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=4;\nMATRIX\na ACGT\nb ACGT\n'' ACGT\nd ACGT\n;\nEND;\n"},
      {"empty_label.nex", "#NEXUS\nBEGIN TAXA;\nDIMENSIONS NTAX=4;\nTAXLABELS a b\n'' d;\nEND;\n"},
      {"nchar_above_rows.nex",
       "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=20;\nMATRIX\na ACGT\nb ACGT\nc ACGT\nd "
       "ACGT\n;\nEND;\n"},
      {"unequal.fa", ">a\nACGT\n>b\nAC\nGT\n>c\nACG\n>d\nACGT\n"},
      {"header_extra.phy", "5 10 extra\n"},
      {"header_one_number.phy", "5\na ACGTACGTAC\n"},
      {"header_plus.phy", "+5 10\n"},
      {"header_minus.phy", "-5 10\n"},
      {"header_float.phy", "5 1e1\n"},
      {"header_huge.phy", "5 18446744073709551616\n"},
      {"old_mac.phy", "4 4\ra AAAA\rb AAAA\rc AAAA\rd AAAA\r"},
      {"old_mac_body.phy", "4 4\na AAAA\rb AAAA\rc AAAA\rd AAAA\r"},
      {"block_line_missing.phy", first_block + "\nCGTAC\nCGTTC\nCCTAC\n"},
      {"block_row_renamed.phy", first_block + "\nhuman CGTAC\nchimq CGTTC\nmouse CCTAC\nrat CCTAC\n"},
  };
  for (const auto& [name, text] : inputs) write_file(dir + "/" + name, text);
  const std::string q = quoted(dir);
  const std::string neither =
      ", line 1: the file is neither FASTA, which starts with a header line ('>' and a name), nor PHYLIP, which "
      "starts with the numbers of sequences and of sites, nor NEXUS, which starts with #NEXUS\n";
  const std::string not_whole = " in the PHYLIP header must be a whole number in digits alone, not ";
  const std::string empty_name =
      ": a sequence has an empty name; every name must hold something, since names stand for the sequences in the "
      "table and in -q files\n";
  const std::string cr_alone = ": a carriage return inside the line: lines must end in LF or CRLF, not CR alone\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"no_such.fa", "cannot open file no_such.fa\n"},
      {"three_sequences.fa", "error: three_sequences.fa holds 3 sequences; at least four are needed\n"},
      {"repeated_name.fa",
       "error: repeated_name.fa, line 11: a second sequence named a; names must be unique, since they name the "
       "table's rows\n"},
      {"not_fasta.fa", "error: not_fasta.fa" + neither},
      {"leading_space.fa", "error: leading_space.fa" + neither},
      {"not_fasta.txt.gz", "error: not_fasta.txt.gz" + neither},
      {"empty.fa", "error: empty.fa is empty\n"},
      {"/dev/null", "error: /dev/null is empty\n"},
      {"leading_newline.fa",
       "error: leading_newline.fa, line 1: the first line is blank; a FASTA file starts with its first header line, "
       "'>' and a name\n"},
      {"binary.bin", "error: binary.bin looks binary, not a FASTA file\n"},
      {"image.png", "error: image.png looks like a PNG image, not a FASTA file\n"},
      {"old_mac.fa",
       "error: old_mac.fa has a carriage return inside a line: lines must end in LF or CRLF, not CR alone\n"},
      {q + "/header_extra.phy", "error: " + dir +
                                    "/header_extra.phy, line 1: the PHYLIP header holds more than two whole numbers, "
                                    "of sequences and of sites: extra follows them\n"},
      {q + "/header_one_number.phy",
       "error: " + dir +
           "/header_one_number.phy, line 1: the PHYLIP header gives no number of sites; it must be two whole "
           "numbers, of sequences and of sites\n"},
      {q + "/header_plus.phy",
       "error: " + dir + "/header_plus.phy, line 1: the number of sequences" + not_whole + "+5\n"},
      {q + "/header_minus.phy",
       "error: " + dir + "/header_minus.phy, line 1: the number of sequences" + not_whole + "-5\n"},
      {q + "/header_float.phy",
       "error: " + dir + "/header_float.phy, line 1: the number of sites" + not_whole + "1e1\n"},
      {q + "/header_huge.phy", "error: " + dir +
                                   "/header_huge.phy, line 1: the number of sites in the PHYLIP header, "
                                   "18446744073709551616, is too large\n"},
      {q + "/old_mac.phy", "error: " + dir + "/old_mac.phy, line 1" + cr_alone},
      {q + "/old_mac_body.phy", "error: " + dir + "/old_mac_body.phy, line 2" + cr_alone},
      {q + "/block_line_missing.phy", "error: " + dir +
                                          "/block_line_missing.phy, line 9: the block that starts at line 7 holds 3 "
                                          "lines, not one for each of the 4 sequences\n"},
      {q + "/block_row_renamed.phy", "error: " + dir +
                                         "/block_row_renamed.phy, line 8: row 2 of this block is named chimq, but row "
                                         "2 of the first block is chimp\n"},
      {q + "/short.phy", "error: " + dir + "/short.phy, line 4: sequence c has 4 sites, not the 5 the header gives\n"},
      {q + "/empty_name.fa", "error: " + dir + "/empty_name.fa, line 5" + empty_name},
      {q + "/empty_name.nex", "error: " + dir + "/empty_name.nex, line 7" + empty_name},
      {q + "/empty_label.nex", "error: " + dir + "/empty_label.nex, line 5" + empty_name},
      {q + "/sites_above_rows.phy", "error: " + dir +
                                        "/sites_above_rows.phy, line 2: sequence a has 4 sites on its line, not the 20 "
                                        "the header gives, and the lines after it do not make up the rest\n"},
      {q + "/nchar_above_rows.nex", "error: " + dir +
                                        "/nchar_above_rows.nex, line 5: row a has 4 characters on its line, not the "
                                        "NCHAR=20 of DIMENSIONS, and the lines after it do not make up the rest\n"},
      {q + "/unequal.fa",
       "error: " + dir + "/unequal.fa: sequence c has 3 sites, not the 4 of the sequences before it\n"},
      {"-q " + q + "/quartets.txt diagonal.fa",
       "error: " + dir + "/quartets.txt, line 1: q is neither a sequence nor a species\n"},
      {"-q " + q + "/long_name.txt diagonal.fa", "error: " + dir +
                                                     "/long_name.txt, line 1: " + long_name.substr(0, 100) +
                                                     "... (a name of 300 bytes) is neither a sequence nor a species\n"},
      {"--species " + q + "/map.txt diagonal.fa",
       "error: " + dir + "/map.txt gives no species for sequence d of diagonal.fa\n"},
      {"-o " + q + "/table.tsv -q " + q + "/quartets.txt diagonal.fa",
       "error: " + dir + "/quartets.txt, line 1: q is neither a sequence nor a species\n"},
      {"-o /dev/full diagonal.fa", "error: cannot write /dev/full: No space left on device\n"},
      // Streams without an end are refused at their first bytes.
      {"/dev/zero", "error: /dev/zero looks binary, not a FASTA file\n"},
      {"-q /dev/zero diagonal.fa", "error: /dev/zero, line 1: the file holds the byte 0x00, not text\n"},
      {"--species /dev/zero diagonal.fa", "error: /dev/zero, line 1: the file holds the byte 0x00, not text\n"},
      {"--checkpoint /dev/zero diagonal.fa",
       "error: /dev/zero is not a checkpoint of vesk2-quartets, so it is left as it is; give --checkpoint another "
       "file\n"},
      {"-o " + q + "/no_dir/table.tsv diagonal.fa",
       "error: cannot write " + dir + "/no_dir/table.tsv: No such file or directory\n"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const Outcome run = run_quartets(arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message);
  }
  const Outcome full = run_shell("{ " + quoted(VESK2_QUARTETS_BINARY) + " --quiet diagonal.fa > /dev/full; }");
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "error: cannot write standard output: No space left on device\n");
  // Nothing of a failed table is left, not even its temporary.
  std::string listing;
  for (const auto& input : inputs) listing += input.first + "\n";
  EXPECT_EQ(run_shell("LC_ALL=C ls " + q).out, listing);
  std::system(("rm -rf " + q).c_str());
}

// Each refused with one message and status 1 before any output exists.
TEST(QuartetsCli, NamesThatWouldMisleadAreRefused) {
  const std::string dir = scratch_path("names");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  // Sequence Y is species X's, and Y is a species too.
  write_file(dir + "/two.fa", ">x1\nACGTA\n>Y\nACGTT\n>y\nACCTA\n>z\nAGGTA\n>w\nTGGTA\n");
  write_file(dir + "/two.map", "x1 X\nY X\ny Y\nz Z\nw W\n");
  write_file(dir + "/two.txt", "# Y: the species or X?\nY z w x1\n");
  write_file(dir + "/tab.fa", ">a\nACGTA\n>b\nACGTT\n>c\td\nACCTA\n>e\nAGGTA\n");
  write_file(dir + "/tab.map", "a 'A\tB'\nb B\n'c\td' C\ne E\n");
  write_file(dir + "/cr.map", "a A\nb B\n'c\td' 'C\rD'\ne E\n");
  const std::string q = quoted(dir);
  const std::string tab_in_name =
      "error: " + dir + "/tab.fa: the name of record 3 holds a tab, which would break the rows of the table\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {q + "/tab.fa", tab_in_name},
      {"-q random:999 --quartet-file " + q + "/q.txt " + q + "/tab.fa", tab_in_name},
      {"--species " + q + "/tab.map " + q + "/tab.fa",
       "error: " + dir + "/tab.map: species A\\x09B holds a tab, which would break the rows of the table\n"},
      {"--species " + q + "/cr.map " + q + "/tab.fa",
       "error: " + dir + "/cr.map: species C\\x0dD holds a carriage return, which would break the rows of the table\n"},
      {"--species " + q + "/two.map -q " + q + "/two.txt " + q + "/two.fa",
       "error: " + dir + "/two.txt, line 2: Y is both a species and a sequence of another species\n"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    // Whole header lines as names, or the tab would end a name.
    const Outcome run = run_quartets("--full-names -o " + q + "/table.tsv " + arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run_shell("ls " + q).out, "cr.map\ntab.fa\ntab.map\ntwo.fa\ntwo.map\ntwo.txt\n");
  }
  // With species, the sequences' names are in no row.
  write_file(dir + "/ok.map", "a A\nb B\n'c\td' C\ne E\n");
  const Outcome species = run_quartets("--full-names --species " + q + "/ok.map " + q + "/tab.fa");
  EXPECT_EQ(species.status, 0) << species.err;
  const auto species_rows = species_rows_of(species.out);
  ASSERT_EQ(species_rows.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(species_rows[0].begin(), species_rows[0].begin() + 4),
            (std::vector<std::string>{"A", "B", "C", "E"}));
  std::system(("rm -rf " + q).c_str());
}

// A FASTA header's name ends at its first white space, the rest being a
// description, as most phylogenetics programs read it; --full-names keeps the
// whole line. Two headers that trim to one name are refused at the second.
TEST(QuartetsCli, FastaNamesEndAtTheFirstBlank) {
  const std::vector<std::string> sequences = {"ACGTACGTAA", "ACGTTCGTAA", "ACCTACGTTA", "AGGTACGTAC", "AGGTACCTAC"};
  const std::vector<std::string> plain = {"a", "b", "c", "d", "e"};
  const std::vector<std::string> described = {"a sampled at site 3", "b", "c\tx  y", "d ", "e"};
  const auto fasta_of = [&](const std::vector<std::string>& headers) {
    std::string text;
    for (std::size_t s = 0; s < headers.size(); ++s) text += ">" + headers[s] + "\n" + sequences[s] + "\n";
    return text;
  };
  const std::string fasta = scratch_path("described.fa");
  write_file(fasta, fasta_of(plain));
  const Outcome reference = run_quartets("--quiet " + quoted(fasta));
  ASSERT_EQ(reference.status, 0) << reference.err;
  write_file(fasta, fasta_of(described));
  const Outcome trimmed = run_quartets("--quiet " + quoted(fasta));
  EXPECT_EQ(trimmed.status, 0);
  EXPECT_EQ(trimmed.out, reference.out);
  EXPECT_EQ(trimmed.err, "note: " + fasta +
                             ": 2 headers have a description after the name, left out of it (--full-names keeps "
                             "whole headers)\n");

  std::vector<std::string> blanks = described;
  blanks[2] = "c x  y";
  write_file(fasta, fasta_of(blanks));
  const Outcome whole = run_quartets("--quiet --full-names " + quoted(fasta));
  EXPECT_EQ(whole.status, 0);
  EXPECT_EQ(whole.err, "");
  const auto rows = rows_of(whole.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(std::vector<std::string>(rows[0].begin(), rows[0].begin() + 4),
            (std::vector<std::string>{"a_sampled_at_site_3", "b", "c_x__y", "d_"}));

  // Whole, "Homo sapiens" reads as Homo_sapiens, as NEXUS reads either.
  write_file(fasta, fasta_of({"Homo_sapiens", "Homo sapiens", "Homo erectus", "d", "e"}));
  const Outcome repeated = run_quartets(quoted(fasta));
  EXPECT_EQ(repeated.status, 1);
  EXPECT_EQ(repeated.out, "");
  EXPECT_EQ(repeated.err, "error: " + fasta +
                              ", line 5: a second sequence named Homo; names must be unique, since they name the "
                              "table's rows (a name ends at the header's first blank; --full-names keeps whole "
                              "headers)\n");
  const Outcome kept = run_quartets("--quiet --full-names " + quoted(fasta));
  EXPECT_EQ(kept.status, 1);
  EXPECT_EQ(kept.err, "error: " + fasta +
                          ", line 3: a second sequence named Homo_sapiens; names must be unique, since they name the "
                          "table's rows\n");
  std::remove(fasta.c_str());
}

}  // namespace
