// Runs the built vesk2-quartets as users do and checks its table against
// Vesk2 itself and the library's four-record path.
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

namespace {

using namespace vesk2_test;

const std::string kHeader =
    "taxon1\ttaxon2\ttaxon3\ttaxon4\tscore_12_34\tscore_13_24\tscore_14_23\tweight_12_34\tweight_13_24\tweight_14_"
    "23\tbest\tsites\n";

Outcome run_shell(const std::string& command_line) {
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

Outcome run_quartets(const std::string& arguments) {
  return run_shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress --quiet " + arguments);
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::vector<std::vector<std::string>> rows_of(const std::string& table) {
  EXPECT_EQ(table.substr(0, table.find('\n') + 1), kHeader);
  return table_rows(table, 12);
}

// A table of species quartets: each row's choices of one sequence of each
// species in a column after the sites.
std::vector<std::vector<std::string>> species_rows_of(const std::string& table) {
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

TEST(QuartetsCli, EveryRowIsVesk2sScoreOfThoseFourSequences) {
  const std::vector<std::string> alphabets = {"ACGT", "ACGTN-", "acgtuACGT", "ACGTRYKMSWBDHVN?"};
  const std::vector<StatesReading> readings = {
      {"--states bytes", false, true}, {"--exact", true, true}, {"", true, false}};
  const std::string fasta_path = scratch_path("all.fa");
  const std::string four_path = scratch_path("four.fa");
  unsigned seed = 0;
  for (const StatesReading& reading : readings) {
    for (const std::string& alphabet : alphabets) {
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
  }
  std::remove(fasta_path.c_str());
  std::remove(four_path.c_str());
}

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
// hold blanks: each spelling of a name is one taxon, written as IQ-TREE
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
  const Outcome one = run_quartets("--tree " + quoted(tree) + " " + quoted(fasta));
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
        run_quartets("--support-tree " + quoted(iqtree) + " --tree " + quoted(tree) + " " + quoted(input));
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
  const std::string species = "--species " + quoted(map) + " ";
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

TEST(QuartetsCli, HelpVersionAndBadCommandLines) {
  const Outcome help = run_quartets("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option : {"--partitions", "--quartets", "--seed", "--threads", "--output", "--quartet-file",
                             "--species", "--progress", "--no-progress", "--tree", "--bootstrap", "--plot", "--plot-by",
                             "--quartet-weights", "--max-memory", "--score", "--rank", "ALIGNMENT"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const Outcome version = run_quartets("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vesk2-quartets ", 0), 0u) << version.out;
  for (const char* arguments : {"",
                                "--bogus diagonal.fa",
                                "-p 4 diagonal.fa",
                                "-p 0 diagonal.fa",
                                "-p two diagonal.fa",
                                "-q random:0 diagonal.fa",
                                "-q random:x diagonal.fa",
                                "-t 0 diagonal.fa",
                                "-s -1 diagonal.fa",
                                "diagonal.fa other.fa",
                                "--quartet-weights all diagonal.fa",
                                "--tree t.nwk --quartet-weights one diagonal.fa",
                                "--tree t.nwk --quartet-weights 1 diagonal.fa",
                                "--tree t.nwk -b 0 diagonal.fa",
                                "--tree t.nwk -o t.nwk diagonal.fa",
                                "--tree - diagonal.fa",
                                "--plot q.txt --quartet-file q.txt diagonal.fa",
                                "--tree t -b 2 --plot t.boot diagonal.fa",
                                "--plot-by weights diagonal.fa",
                                "--plot p.svg --plot-by scores diagonal.fa",
                                "--max-memory 0 diagonal.fa",
                                "--max-memory 5X diagonal.fa",
                                "--max-memory 1.5 diagonal.fa",
                                "--max-memory diagonal.fa",
                                "--progress --no-progress diagonal.fa",
                                "--score logdet diagonal.fa",
                                "--score svd --rank 0 diagonal.fa",
                                "--score svd --rank 17 diagonal.fa",
                                "--score svd --rank diagonal.fa",
                                "-s 18446744073709551616 diagonal.fa"}) {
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
       "error: repeated_name.fa has two sequences named a; names must be unique, since they name the table's rows\n"},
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
    const Outcome run = run_quartets("-o " + q + "/table.tsv " + arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(run_shell("ls " + q).out, "cr.map\ntab.fa\ntab.map\ntwo.fa\ntwo.map\ntwo.txt\n");
  }
  // With species, the sequences' names are in no row.
  write_file(dir + "/ok.map", "a A\nb B\n'c\td' C\ne E\n");
  const Outcome species = run_quartets("--species " + q + "/ok.map " + q + "/tab.fa");
  EXPECT_EQ(species.status, 0) << species.err;
  const auto species_rows = species_rows_of(species.out);
  ASSERT_EQ(species_rows.size(), 1u);
  EXPECT_EQ(std::vector<std::string>(species_rows[0].begin(), species_rows[0].begin() + 4),
            (std::vector<std::string>{"A", "B", "C", "E"}));
  std::system(("rm -rf " + q).c_str());
}

const std::string kTwelve = std::string(VESK2_EXAMPLES) + "/twelve_taxa.fa";
const std::vector<std::string> kTwelveNames = {"A1", "A2", "B1", "B2", "C1", "C2", "D1", "D2", "E1", "E2", "F1", "F2"};
const std::vector<std::string> kSpecies = {"A", "B", "C", "D", "E", "F"};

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

// A branch that only ties choose is left out of the tree and of every
// replicate: sequences that nothing tells apart meet in a polytomy.
TEST(QuartetsCli, BranchesThatNoQuartetPrefersAreContracted) {
  const std::string dir = scratch_path("ties");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::string tree = dir + "/t.nwk";
  const std::string star = "(a,b,c,d,e);\n";
  for (const std::string& fasta :
       {std::string(">a\nACGTTGCA\n>b\nACGTTGCA\n>c\nACGTTGCA\n>d\nACGTTGCA\n>e\nACGTTGCA\n"),
        std::string(">a\n>b\n>c\n>d\n>e\n")}) {
    SCOPED_TRACE(fasta);
    write_file(dir + "/ties.fa", fasta);
    const Outcome run = run_quartets("-b 10 --tree " + quoted(tree) + " -o /dev/null " + quoted(dir + "/ties.fa"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(slurp(tree), star);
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

// Alignments of `taxa` copies of one sequence, ACGTACGTAC: four unique
// columns of four codes, so that the estimates below are worked by hand.
std::string write_copies(const std::string& dir, std::size_t taxa) {
  std::string fasta;
  for (std::size_t t = 0; t < taxa; ++t) fasta += ">s" + std::to_string(t) + "\nACGTACGTAC\n";
  const std::string path = dir + "/copies" + std::to_string(taxa) + ".fa";
  write_file(path, fasta);
  return path;
}

std::string binary_size(double bytes, const char* unit, int power) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", bytes / std::pow(1024.0, power), unit);
  return text;
}

TEST(QuartetsCli, MaxMemoryRefusesARunThatCannotFitBeforeAnyOutput) {
  const std::string dir = scratch_path("budget");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::string two_hundred = quoted(write_copies(dir, 200));
  const std::string two_thousand = quoted(write_copies(dir, 2000));
  const std::string outputs = " -o " + quoted(dir + "/table.tsv") + " --quartet-file " + quoted(dir + "/q.txt") +
                              " --plot " + quoted(dir + "/p.svg") + " ";
  const std::string tail = "; score fewer quartets or give a larger --max-memory\n";
  const double machine = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
  const std::vector<std::pair<std::string, std::string>> cases = {
      // 8 MiB + matrix 4*5 + 8*5 columns + one thread 2048*40 + 96*5 + 48*25.
      {"-t 1 --max-memory 1M diagonal.fa",
       "error: the run would need about 8.1 MiB of memory, more than the 1.0 MiB that --max-memory allows"},
      // 8 MiB + matrix 200*4 + 8*4 + 8*4 + C(200,4) = 64684950 quartets of
      // 3 splits of 12 bytes, the best split's byte and 8 bytes of support
      // (three 16-bit counts of the splits chosen, the replicate's best split
      // and its copy) + 16*200^2 + two threads 2*(2048*40 + 96*4 + 48*16):
      // 2920018366 bytes.
      {"-t 2 --tree " + quoted(dir + "/t.nwk") + " -b 10 --max-memory 2G " + two_hundred,
       "error: the run would need about 2.7 GiB of memory, more than the 2.0 GiB that --max-memory allows"},
      // C(2000,4) = 664668499500 quartets of 3 splits of 12 bytes and their
      // best split's byte (22.37 TiB), and the rest, against the machine's
      // memory.
      {"-t 2 --tree " + quoted(dir + "/t.nwk") + " " + two_thousand,
       "error: the run would need about 22.4 TiB of memory, more than the " + binary_size(machine, "GiB", 3) +
           " that --max-memory allows"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const Outcome run = run_quartets(outputs + arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message + " (by default the machine's memory)" + tail);
    EXPECT_EQ(run_shell("ls " + quoted(dir)).out, "copies200.fa\ncopies2000.fa\n");
  }
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// The text of a PHYLIP or NEXUS file and its rows are held while it is
// parsed, and a stream or a gzip file as it arrives: the program's 8 MiB and
// those bytes are checked before the text is copied, or as it grows.
TEST(QuartetsCli, MaxMemoryCountsTheInputHeldWhileItIsRead) {
  const std::string dir = scratch_path("held");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::size_t sites = 3 << 20;
  std::string rows;
  for (std::size_t t = 0; t < 4; ++t) rows += "t" + std::to_string(t) + " " + std::string(sites, "ACGT"[t]) + "\n";
  const std::string phylip = dir + "/held.phy";
  const std::string nexus = dir + "/held.nex";
  write_file(phylip, "4 " + std::to_string(sites) + "\n" + rows);
  write_file(nexus, "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=" + std::to_string(sites) + ";\nMATRIX\n" + rows +
                        ";\nEND;\n");
  const std::string tail =
      " of memory, more than the 20.0 MiB that --max-memory allows (by default the machine's "
      "memory); score fewer quartets or give a larger --max-memory\n";
  for (const std::string& path : {phylip, nexus}) {
    SCOPED_TRACE(path);
    const double held = 8.0 * 1024 * 1024 + 2.0 * static_cast<double>(slurp(path).size());
    const Outcome run = run_quartets("--max-memory 20M " + quoted(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: the run would need about " + binary_size(held, "MiB", 2) + tail);
    EXPECT_EQ(run_quartets("--max-memory 40M " + quoted(path)).status, 0);
  }
  // 36 MiB inflated from a small gzip stream: stopped once past the limit.
  const Outcome stream = run_shell("gzip -c " + quoted(phylip) + " " + quoted(phylip) + " " + quoted(phylip) + " | " +
                                   quoted(VESK2_QUARTETS_BINARY) + " --max-memory 20M -");
  EXPECT_EQ(stream.status, 1);
  EXPECT_EQ(stream.out, "");
  EXPECT_EQ(stream.err.rfind("error: the run would need about ", 0), 0u) << stream.err;
  EXPECT_EQ(stream.err.substr(stream.err.size() - tail.size()), tail);
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// Shown with progress only, so that a script's standard error stays as it was.
TEST(QuartetsCli, ALongRunIsAnnouncedWithItsEstimateWhenProgressIsShown) {
  const std::string dir = scratch_path("announce");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::string copies = quoted(write_copies(dir, 200));
  // The table's directory is missing, so the run ends right after saying
  // what it expected: 8 MiB + 864 bytes of matrix + 12800 of bit planes
  // (twice 200 taxa x 4 bases x one word) + two threads' buffers, and
  // 64684950 quartets by the DNA kernel, 21 us + 4 * 0.38 ns each, on two
  // threads: 679.24 s.
  const std::string table = dir + "/no_dir/table.tsv";
  const std::string command = quoted(VESK2_QUARTETS_BINARY) + " -t 2 -o " + quoted(table) + " " + copies;
  const Outcome shown = run_shell(command + " --progress");
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.err,
            "expected: about 8.2 MiB of memory and 0:11:19 to score 64684950 quartets on 2 threads\n"
            "error: cannot write " +
                table + ": No such file or directory\n");
  const Outcome quiet = run_shell(command);
  EXPECT_EQ(quiet.err, "error: cannot write " + table + ": No such file or directory\n");
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// Under a pseudo-terminal (script), as at a terminal: the line shows by
// default and goes at the end; --no-progress and a redirected standard
// error keep it away.
TEST(QuartetsCli, ProgressIsShownWhenStandardErrorIsATerminal) {
  const std::string run = quoted(VESK2_QUARTETS_BINARY) + " --quiet -o /dev/null " + quoted(kTwelve);
  const auto at_terminal = [](const std::string& command) {
    return run_shell("script -qec \"" + command + "\" /dev/null");
  };
  const Outcome shown = at_terminal(run);
  EXPECT_EQ(shown.status, 0);
  const std::size_t line = shown.out.find("\rscored 495 of 495 quartets (100%), ");
  ASSERT_NE(line, std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.back(), '\r') << "the line is cleared at the end";
  // The assembly's nine steps of twelve taxa follow the scoring.
  const std::string tree = scratch_path("progress.nwk");
  const Outcome assembled = at_terminal(run + " --tree " + quoted(tree));
  EXPECT_EQ(assembled.status, 0);
  const std::size_t steps =
      assembled.out.find("\rassembling the tree: step 9 of 9 (the first, of the most taxa, take the longest), ");
  ASSERT_NE(steps, std::string::npos) << assembled.out;
  EXPECT_LT(assembled.out.find("\rscored 495 of 495 quartets"), steps);
  EXPECT_EQ(assembled.out.back(), '\r');
  std::remove(tree.c_str());
  EXPECT_EQ(at_terminal(run + " --no-progress").out, "");
  const Outcome redirected = run_shell(run);
  EXPECT_EQ(redirected.status, 0);
  EXPECT_EQ(redirected.err, "");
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

// The seven regions of the picture, as --plot writes their ids.
const std::vector<std::string> kRegions = {"corner1", "corner2", "corner3", "edge1", "edge2", "edge3", "centre"};

std::string svg_text(const std::string& svg, const std::string& id) {
  const std::size_t at = svg.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "(no " + id + ")";
  const std::size_t start = svg.find('>', at) + 1;
  return svg.substr(start, svg.find("</text>", start) - start);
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
  const std::string checkpoint = quoted(dir + "/ck");
  EXPECT_EQ(picture("-t 2 --checkpoint " + checkpoint), one_thread);
  EXPECT_EQ(picture("-t 2 --checkpoint " + checkpoint), one_thread) << "every replicate read back";
  // The list as a run stopped after its second replicate left it.
  ASSERT_EQ(run_shell("sed -i 's/^replicates 4$/replicates 2/' " + checkpoint).status, 0);
  EXPECT_EQ(picture("-t 3 --checkpoint " + checkpoint), one_thread);
  EXPECT_EQ(run_shell("grep -x 'replicates 4' " + checkpoint).status, 0);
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

// A folder of its own, in which vesk2-quartets runs, holding an alignment,
// a quartet file, two species maps, an old table, a folder sub and what the
// shell command `setup` then makes.
class OutputFolder {
 public:
  OutputFolder(const std::string& name, const std::string& setup) : path_(scratch_path(name)) {
    EXPECT_EQ(std::system(("mkdir -p " + quoted(path_ + "/sub")).c_str()), 0);
    write_file(path_ + "/aln.fa", slurp(kData + "/diagonal.fa"));
    write_file(path_ + "/q.txt", "a b c d\n");
    write_file(path_ + "/map.txt", "a A\nb B\nc C\nd D\n");
    write_file(path_ + "/map.boot", "a A\nb B\nc C\nd D\n");
    write_file(path_ + "/x.tsv", "an old table\n");
    if (!setup.empty()) {
      EXPECT_EQ(shell(setup).status, 0) << setup;
    }
  }
  ~OutputFolder() { std::system(("rm -rf " + quoted(path_)).c_str()); }

  Outcome shell(const std::string& command) const {
    return run_shell("cd " + quoted(path_) + " && { " + command + "; }");
  }
  // Redirections in `arguments` take standard input and output from the run.
  Outcome run(const std::string& arguments) const {
    return shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress --quiet " + arguments);
  }
  std::string file(const std::string& name) const { return slurp(path_ + "/" + name); }
  // Every name with its kind and the target of a link, and the bytes of
  // every regular file.
  std::string everything() const {
    return shell("find . -printf '%y %p %l\\n' | sort && find . -type f | sort | xargs cat").out;
  }

 private:
  const std::string path_;
};

// Each command line, run in a folder made by `setup`, is refused with
// status 2 and one line saying `what`, before anything is written.
void expect_refused(const std::string& setup, const std::vector<std::pair<std::string, std::string>>& cases) {
  for (const auto& [arguments, what] : cases) {
    SCOPED_TRACE(arguments);
    const OutputFolder folder("refused", setup);
    const std::string before = folder.everything();
    const Outcome run = folder.run(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk2-quartets: " + what + "; see vesk2-quartets --help\n");
    EXPECT_EQ(folder.everything(), before);
  }
}

TEST(QuartetsCli, AMisspeltOptionIsNamedWithTheOneMeant) {
  expect_refused("", {
                         {"aln.fa --tre t.nwk", "unknown option --tre (did you mean --tree?)"},
                         {"--tre=t.nwk aln.fa", "unknown option --tre (did you mean --tree?)"},
                         {"--boot 10 aln.fa", "unknown option --boot (did you mean --bootstrap?)"},
                         {"--quartet-weight best --tree t.nwk aln.fa",
                          "unknown option --quartet-weight (did you mean --quartet-weights?)"},
                         {"--sead 3 aln.fa", "unknown option --sead (did you mean --seed?)"},
                         {"--threds 2 aln.fa", "unknown option --threds (did you mean --threads?)"},
                         {"--colour aln.fa", "unknown option --colour"},
                         {"-x aln.fa", "unknown option -x"},
                     });
  // After --, a leading dash is no option.
  const OutputFolder folder("dashes", "cp aln.fa ./--tre");
  EXPECT_EQ(folder.run("-- --tre").status, 0);
}

// Of the 60 cells, N ? . three (5 %), - one (1.7 %), R and Y two (3.3 %).
TEST(QuartetsCli, WhatWasReadAndWrittenIsToldUnlessQuiet) {
  const std::string setup =
      "printf '>a1\\nACGTNACGT-\\n>a2\\nACGTACGTRA\\n>b\\nACGTACGTAC\\n>c\\nACG?ACGTAC\\n>d\\nACGTACG.AC\\n>e\\n"
      "ACGTACGTYC\\n' > six.fa && printf 'a1 A\\na2 A\\nb B\\nc C\\nd D\\ne E\\n' > six.map && "
      "printf 'DNA, one = 1-4\\nDNA, two = 5-10\\n' > loci.txt && printf '((A,B),C,(D,E));\\n' > given.nwk";
  const OutputFolder folder("summary", setup);
  const std::string program = quoted(VESK2_QUARTETS_BINARY) + " --no-progress ";
  const std::string read =
      "read six.fa: 6 sequences of 10 sites; of the cells 5.0 % are N or unknown, 1.7 % gaps, 3.3 % ambiguity "
      "codes\nspecies: 6 sequences \u2192 5 species, from six.map\n";
  const std::string species = "--species six.map six.fa";
  const struct {
    std::string arguments;
    std::string err;
  } cases[] = {
      {"--loci loci.txt --tree t.nwk -o x.tsv --quartet-file q.txt --plot p.svg " + species,
       read + "loci: 2 of 4 to 6 sites each, from loci.txt\nquartets: 5 to score, every one\nwrote the tree to "
              "t.nwk\nwrote the picture to p.svg\nwrote the quartet file to q.txt\nwrote the quartet table to x.tsv\n"},
      {"-b 2 --tree t.nwk -q random:3 " + species + " > /dev/null",
       read + "quartets: 3 to score, drawn with seed 1, and again in each of 2 bootstrap replicates\nwrote the tree to "
              "t.nwk\nwrote its replicate trees to t.nwk.boot\nwrote the quartet table to standard output\n"},
      {"--support-tree given.nwk --tree t.nwk -o x.tsv " + species,
       read + "quartets: 5 to score, on the branches of given.nwk\n" +
           folder.run("--support-tree given.nwk --tree t.nwk -o x.tsv " + species).err +
           "wrote the tree of given.nwk with its support to t.nwk\nwrote its branches to t.nwk.branches\nwrote "
           "the quartet table to x.tsv\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome told = folder.shell(program + c.arguments);
    EXPECT_EQ(told.status, 0);
    EXPECT_EQ(told.err, c.err);
    const Outcome quiet = folder.shell(program + "--quiet " + c.arguments);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err.find("read "), std::string::npos);
    EXPECT_EQ(quiet.err.find("wrote "), std::string::npos);
  }
  // A finished run's checkpoint holds all its work: its rerun only writes.
  const std::string checkpointed = program + "-b 2 --checkpoint c.ckpt -o x.tsv " + species;
  EXPECT_EQ(folder.shell(checkpointed).status, 0);
  const Outcome rerun = folder.shell(checkpointed);
  EXPECT_EQ(rerun.err, read +
                           "quartets: 5 to score, every one, and again in each of 2 bootstrap replicates\nresumed: "
                           "100 % done\nwrote the quartet table to x.tsv\n");
}

// script(1) gives the run a terminal for its standard streams; its record
// ends lines with CR LF.
TEST(QuartetsCli, AtATerminalATreeOrPictureIsWrittenWithoutTheTable) {
  const OutputFolder folder("terminal", "");
  const std::string program = quoted(VESK2_QUARTETS_BINARY) + " --no-progress --quiet ";
  const auto at_terminal = [&](const std::string& arguments) {
    return folder.shell("script -qec " + quoted(program + arguments) + " /dev/null").out;
  };
  const std::string note =
      "note: standard output is a terminal, so the quartet table is not written; -o FILE writes it, -o - here\r\n";
  const std::string table = folder.run("aln.fa").out;
  ASSERT_EQ(table.rfind("taxon1\t", 0), 0u);
  std::string table_at_terminal;
  for (const char c : table) table_at_terminal += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(at_terminal("--tree t.nwk aln.fa"), note);
  EXPECT_EQ(folder.file("t.nwk"), folder.run("--tree t2.nwk aln.fa > /dev/null && cat t2.nwk").out);
  EXPECT_EQ(at_terminal("--plot p.svg aln.fa"), note);
  EXPECT_NE(folder.file("p.svg").find("<svg"), std::string::npos);
  // Asked for, the table is written as before; without a tree or a picture, too.
  EXPECT_EQ(at_terminal("-o - --tree t.nwk aln.fa"), table_at_terminal);
  EXPECT_EQ(at_terminal("aln.fa"), table_at_terminal);
  EXPECT_EQ(at_terminal("-o x.tsv --tree t.nwk aln.fa"), "");
  EXPECT_EQ(folder.file("x.tsv"), table);
  // A pipe is no terminal.
  EXPECT_EQ(folder.run("--tree t.nwk aln.fa | cat").out, table);
}

TEST(QuartetsCli, AnOutputThatIsAnInputIsRefused) {
  const std::string refused = " are one file: an output may not replace an input";
  expect_refused("ln -s aln.fa to_aln.fa",
                 {
                     {"-o aln.fa aln.fa", "--output aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--output ./aln.fa aln.fa", "--output ./aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--tree aln.fa aln.fa", "--tree aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--quartet-file aln.fa aln.fa", "--quartet-file aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--plot sub/../aln.fa aln.fa", "--plot sub/../aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--checkpoint aln.fa aln.fa", "--checkpoint aln.fa and ALIGNMENT aln.fa" + refused},
                     {"-o to_aln.fa aln.fa", "--output to_aln.fa and ALIGNMENT aln.fa" + refused},
                     {"-o aln.fa /dev/stdin < aln.fa", "--output aln.fa and ALIGNMENT /dev/stdin" + refused},
                     {"aln.fa >> aln.fa", "standard output and ALIGNMENT aln.fa" + refused},
                     {"-q q.txt --quartet-file q.txt aln.fa", "--quartet-file q.txt and --quartets q.txt" + refused},
                     {"--species map.txt --tree map.txt aln.fa", "--tree map.txt and --species map.txt" + refused},
                     {"--species map.boot --tree map -b 2 aln.fa",
                      "the replicate trees map.boot and --species map.boot" + refused},
                 });
}

TEST(QuartetsCli, TwoOutputsInOneFileAreRefusedAndSoAreTheCheckpointsOwnNames) {
  const std::string twice = " are one file, given for two outputs";
  const std::string kept = " is a file that --checkpoint ck saves its work in";
  expect_refused(
      "ln -s x.tsv to_x.tsv && ln -s new.tsv dangling.tsv && ln x.tsv hard.tsv && ln -s real to_real",
      {
          {"-o x.tsv --tree x.tsv aln.fa", "x.tsv is given for two outputs"},
          {"-o x.tsv --tree ./x.tsv aln.fa", "--output x.tsv and --tree ./x.tsv" + twice},
          {"-o x.tsv --quartet-file sub/../x.tsv aln.fa", "--output x.tsv and --quartet-file sub/../x.tsv" + twice},
          {"-o to_x.tsv --plot x.tsv aln.fa", "--output to_x.tsv and --plot x.tsv" + twice},
          {"-o hard.tsv --plot x.tsv aln.fa", "--output hard.tsv and --plot x.tsv" + twice},
          {"-o dangling.tsv --tree new.tsv aln.fa", "--output dangling.tsv and --tree new.tsv" + twice},
          {"--tree t -b 2 --plot ./t.boot aln.fa", "--plot ./t.boot and the replicate trees t.boot" + twice},
          {"--checkpoint ck --quartet-file ./ck aln.fa", "--quartet-file ./ck and --checkpoint ck" + twice},
          {"--tree /proc/self/fd/1 aln.fa >> x.tsv", "standard output and --tree /proc/self/fd/1" + twice},
          {"-o x.tsv --plot /proc/self/fd/1 aln.fa >> x.tsv", "--output x.tsv and --plot /proc/self/fd/1" + twice},
          {"--tree ck.scores-0 --checkpoint ck aln.fa", "--tree ck.scores-0" + kept},
          {"-o ck.replicate-12 --checkpoint ck aln.fa", "--output ck.replicate-12" + kept},
          {"--plot ./ck.tmp --checkpoint ck aln.fa", "--plot ./ck.tmp" + kept},
          {"--quartet-file ck.scores-3.tmp --checkpoint ck aln.fa", "--quartet-file ck.scores-3.tmp" + kept},
          {"--species ck.replicate-0 --checkpoint ck aln.fa", "--species ck.replicate-0" + kept},
          {"--tree real.scores-0 --checkpoint to_real aln.fa",
           "--tree real.scores-0 is a file that --checkpoint to_real saves its work in"},
      });
  // Beside the checkpoint, but none of its own names.
  const OutputFolder folder("beside_a_checkpoint", "");
  const Outcome first = folder.run("--tree ck.nwk --plot ck.scores-01 -o ck.scores.tsv --checkpoint ck aln.fa");
  EXPECT_EQ(first.status, 0) << first.err;
  const std::string tree = folder.file("ck.nwk");
  const Outcome resumed = folder.run("--tree ck.nwk --plot ck.scores-01 -o ck.scores.tsv --checkpoint ck aln.fa");
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(folder.file("ck.nwk"), tree);
}

TEST(QuartetsCli, AnOutputThroughASymbolicLinkWritesWhereTheLinkLeads) {
  const Outcome plain = OutputFolder("plain", "").run("aln.fa");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const struct {
    std::string setup;
    std::string arguments;
    std::string table_at;   // empty for standard output
    std::string kept = "";  // of what table_at held, before the table
  } cases[] = {
      {"ln -s x.tsv link.tsv", "-o link.tsv aln.fa", "x.tsv"},
      {"ln -s new.tsv link.tsv", "-o link.tsv aln.fa", "new.tsv"},  // not there yet
      {"ln -s in_sub.tsv sub/link.tsv", "-o sub/link.tsv aln.fa", "sub/in_sub.tsv"},
      {"ln -s ../x.tsv sub/up.tsv", "-o sub/up.tsv aln.fa", "x.tsv"},
      {"ln -s middle.tsv first.tsv && ln -s sub/last.tsv middle.tsv", "-o first.tsv aln.fa", "sub/last.tsv"},
      {"ln -s \"$PWD/sub/far.tsv\" far.tsv", "-o far.tsv aln.fa", "sub/far.tsv"},
      {"ln -s /dev/stdout out", "-o out aln.fa", ""},
      {"ln -s /dev/stdout out", "-o out aln.fa | cat", ""},
      {"ln -s /proc/self/fd fds", "-o fds/1 aln.fa", ""},
      {"", "-o /proc/self/fd/1 aln.fa", ""},
      {"", "-o /proc/self/fd/1 aln.fa | cat", ""},
      {"", "-o /proc/self/fd/1 aln.fa >> x.tsv", "x.tsv", "an old table\n"},
      {"ln -s /dev/stdout out", "-o out aln.fa >> x.tsv", "x.tsv", "an old table\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup + ": " + c.arguments);
    const OutputFolder scratch("through_a_link", c.setup);
    const std::string links = scratch.shell("find . -type l -printf '%p %l\\n' | sort").out;
    const Outcome run = scratch.run(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(c.table_at.empty() ? run.out : scratch.file(c.table_at), c.kept + plain.out);
    if (!c.table_at.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(scratch.shell("find . -type l -printf '%p %l\\n' | sort").out, links);
    EXPECT_EQ(scratch.shell("find . -name '*.tmp-*'").out, "");
  }
}

// Its list is written where the link leads and its parts beside that, so
// that a link may keep a checkpoint in another folder.
TEST(QuartetsCli, ACheckpointThroughASymbolicLinkIsKeptWhereTheLinkLeads) {
  const OutputFolder folder("checkpoint_link", "ln -s sub/list ck");
  const Outcome first = folder.run("-b 1 --checkpoint ck aln.fa");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(folder.shell("find . -path './ck*' -printf '%p %y %l\\n'").out, "./ck l sub/list\n");
  EXPECT_EQ(folder.file("sub/list").rfind("vesk2-quartets checkpoint 2\n", 0), 0u);
  EXPECT_EQ(folder.shell("cd sub && ls list.*").out, "list.replicate-0\nlist.scores-0\n");
  const Outcome resumed = folder.run("-b 1 --checkpoint ck aln.fa");
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, first.out);
}

TEST(QuartetsCli, ACheckpointResumesOnlyUnderItsOwnScoreAndRank) {
  const OutputFolder folder("checkpoint_score", "");
  const std::string options = "-b 1 --checkpoint ck aln.fa";
  const Outcome first = folder.run("--score svd --rank 3 " + options);
  ASSERT_EQ(first.status, 0) << first.err;
  const Outcome resumed = folder.run("--score svd --rank 3 " + options);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, first.out);
  for (const char* other : {"--score svd --rank 4 ", "--score svd ", "--score paralinear ", "--score vesk2 ", ""}) {
    SCOPED_TRACE(other);
    const Outcome refused = folder.run(other + options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("belongs to a run with another input or other options"), std::string::npos)
        << refused.err;
  }
}
}  // namespace
