#include "vesk2/counting/site_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "every_quartet.h"
#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

std::string fasta_of(const std::vector<std::string>& names, const std::vector<std::string>& sequences,
                     std::mt19937& rng) {
  std::string file;
  for (std::size_t r = 0; r < names.size(); ++r) {
    file += ">" + names[r] + "\n";
    const std::size_t width = 1 + rng() % 80;
    for (std::size_t at = 0; at < sequences[r].size(); at += width) file += sequences[r].substr(at, width) + "\n";
  }
  return file;
}

PatternCounts count_alone(const std::vector<std::string>& sequences, const Quartet& quartet, std::mt19937& rng) {
  std::vector<std::string> four;
  for (const std::size_t t : quartet) four.push_back(sequences[t]);
  const Alignment alone = read_alignment_bytes(fasta_of({"a", "b", "c", "d"}, four, rng), "four.fa");
  return count_patterns(alone, {0, 1, 2, 3});
}

// The counts of the same records in another order: each pattern's characters
// reordered alike.
PatternCounts reordered(const PatternCounts& counts, const std::array<std::size_t, kTaxa>& order) {
  PatternCounts result;
  for (const auto& [pattern, count] : counts) {
    std::string moved(kTaxa, ' ');
    for (std::size_t t = 0; t < kTaxa; ++t) moved[t] = pattern[order[t]];
    result[moved] += count;
  }
  return result;
}

void expect_same_matrix(const SiteMatrix& a, const SiteMatrix& b) {
  ASSERT_EQ(a.taxa(), b.taxa());
  EXPECT_EQ(a.sites(), b.sites());
  EXPECT_EQ(a.weights(), b.weights());
  EXPECT_EQ(a.alphabet(), b.alphabet());
  for (std::size_t t = 0; t < a.taxa(); ++t) {
    for (std::size_t j = 0; j < a.unique_columns(); ++j) ASSERT_EQ(a.code(t, j), b.code(t, j));
  }
}

struct AlphabetCase {
  const char* name;
  const char* what;
  std::string alphabet;
  std::size_t own_letters;  // each taxon draws from this many of them, 0 for all
};

void PrintTo(const AlphabetCase& alphabet, std::ostream* out) { *out << alphabet.what; }

// Unique columns in the order first met, with the sites that show each,
// found without the matrix.
struct Columns {
  std::vector<std::string> unique;
  std::vector<std::uint64_t> sites;
};

Columns columns_of(const std::vector<std::string>& sequences) {
  Columns columns;
  std::map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < sequences[0].size(); ++i) {
    std::string column;
    for (const std::string& sequence : sequences) column += sequence[i];
    const auto found = index.emplace(column, columns.unique.size());
    if (found.second) {
      columns.unique.push_back(column);
      columns.sites.push_back(0);
    }
    ++columns.sites[found.first->second];
  }
  return columns;
}

const std::string kIupac = "ACGTRYKMSWBDHVN-acgtrykmswbdhvn?.";

const AlphabetCase kAlphabetCases[] = {
    {"Dna", "DNA", "ACGT", 0},
    {"NAndGaps", "N and gaps", "ACGTACGTN-", 0},
    {"LowerCase", "lower case", "ACGTacgtn-", 0},
    {"BytesAboveAscii", "bytes above ASCII", "AC\xc3\xa9", 0},
    {"Iupac", "both-case IUPAC, every taxon all of it", kIupac, 0},
    {"IupacSixEach", "both-case IUPAC, quartets of up to 16 codes and more", kIupac, 6},
};

// A test run once with each alphabet, so that the alphabets can run at once.
class EachAlphabet : public testing::TestWithParam<AlphabetCase> {};

std::string alphabet_test_name(const testing::TestParamInfo<AlphabetCase>& info) { return info.param.name; }

TEST_P(EachAlphabet, EveryQuartetCountsAsItsFourSequencesAlone) {
  const AlphabetCase& c = GetParam();
  // Each alphabet its own random stream, whatever runs before it.
  std::seed_seq seed(c.name, c.name + std::strlen(c.name));
  std::mt19937 rng(seed);
  for (int trial = 0; trial < 2; ++trial) {
    const std::size_t n = 4 + rng() % 6;
    const std::size_t length = trial == 0 ? 0 : rng() % 400;
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(n) + " taxa, " + std::to_string(length) + " sites");
    std::vector<std::string> names, sequences;
    for (std::size_t t = 0; t < n; ++t) {
      names.push_back("t" + std::to_string(t));
      std::string letters = c.alphabet;
      std::shuffle(letters.begin(), letters.end(), rng);
      if (c.own_letters != 0) letters.resize(c.own_letters);
      std::string sequence;
      // Mostly like the first sequence, as in real alignments, so that columns repeat.
      for (std::size_t i = 0; i < length; ++i) {
        sequence += t > 0 && rng() % 3 == 0 ? sequences[0][i] : letters[rng() % letters.size()];
      }
      sequences.push_back(sequence);
    }
    const Alignment alignment = read_alignment_bytes(fasta_of(names, sequences, rng), "x.fa");
    const SiteMatrix matrix = SiteMatrix::from_alignment(alignment);
    expect_same_matrix(matrix, SiteMatrix::from_alignment(alignment, {nullptr, 2}));
    expect_same_matrix(matrix, SiteMatrix::from_sequences(sequences, names, "x.fa"));
    expect_same_matrix(matrix, SiteMatrix::from_sequences(sequences, names, "x.fa", {nullptr, 2}));

    const Columns columns = columns_of(sequences);
    ASSERT_EQ(matrix.weights(), columns.sites);
    std::vector<std::uint64_t> replicate;
    for (std::size_t j = 0; j < columns.unique.size(); ++j) replicate.push_back(rng() % 4 == 0 ? 0 : rng() % 1000);

    for (const Quartet& increasing : every_quartet(n)) {
      const PatternCounts counted = count_patterns(alignment, increasing);
      ASSERT_EQ(count_alone(sequences, increasing, rng), counted);
      std::array<std::size_t, kTaxa> order = {0, 1, 2, 3};
      do {
        const Quartet quartet = {increasing[order[0]], increasing[order[1]], increasing[order[2]],
                                 increasing[order[3]]};
        SCOPED_TRACE(testing::PrintToString(quartet));
        const PatternCounts expected = reordered(counted, order);
        if (order == std::array<std::size_t, kTaxa>{3, 2, 1, 0}) {
          ASSERT_EQ(count_patterns(alignment, quartet), expected);
        }
        PatternCounts reweighted;
        for (std::size_t j = 0; j < columns.unique.size(); ++j) {
          if (replicate[j] == 0) continue;
          std::string pattern;
          for (const std::size_t t : quartet) pattern += columns.unique[j][t];
          reweighted[pattern] += replicate[j];
        }
        for (const SimdKernel kernel : kSimdKernels) {
          if (!runs_here(kernel)) continue;
          SCOPED_TRACE(simd_kernel_name(kernel));
          ASSERT_EQ(matrix.quartet_counts(quartet, kernel), expected);
          ASSERT_EQ(matrix.quartet_counts(quartet, replicate, kernel), reweighted);
        }
      } while (std::next_permutation(order.begin(), order.end()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SiteMatrix, EachAlphabet, testing::ValuesIn(kAlphabetCases), alphabet_test_name);

// More unique columns than a block holds, in parts whose columns overlap.
TEST(SiteMatrix, ManyBlocksOfUniqueColumns) {
  std::mt19937 rng(9);
  const std::size_t n = 9;
  const std::size_t length = 3 * SiteMatrix::kBlockColumns + 77;
  std::vector<std::string> names, sequences(n);
  for (std::size_t t = 0; t < n; ++t) {
    names.push_back("t" + std::to_string(t));
    for (std::size_t i = 0; i < length; ++i) sequences[t] += "ACGTN"[rng() % (i % 3 == 0 ? 1 : 5)];
  }
  const Alignment alignment = read_alignment_bytes(fasta_of(names, sequences, rng), "x.fa");
  const SiteMatrix matrix = SiteMatrix::from_alignment(alignment);
  ASSERT_GT(matrix.unique_columns(), SiteMatrix::kBlockColumns);
  EXPECT_EQ(matrix.weights(), columns_of(sequences).sites);
  for (const unsigned threads : {2u, 3u, 8u})
    expect_same_matrix(matrix, SiteMatrix::from_alignment(alignment, {nullptr, threads}));
  for (const Quartet& quartet : {Quartet{0, 1, 2, 3}, Quartet{8, 2, 5, 0}, Quartet{3, 7, 6, 4}}) {
    EXPECT_EQ(matrix.quartet_counts(quartet), count_patterns(alignment, quartet));
  }
}

// Each (locus, column) in the order first met, with its sites, as the
// matrix should hold them: the same column in two loci is two.
struct LocusColumns {
  std::vector<std::string> columns;
  std::vector<std::uint32_t> loci;
  std::vector<std::uint64_t> weights;
};

LocusColumns locus_columns_of(const std::vector<std::string>& sequences, const std::vector<std::uint32_t>& loci) {
  LocusColumns expected;
  std::map<std::pair<std::uint32_t, std::string>, std::size_t> index;
  for (std::size_t i = 0; i < loci.size(); ++i) {
    std::string column;
    for (const std::string& sequence : sequences) column += sequence[i];
    const auto [at, added] = index.emplace(std::make_pair(loci[i], column), expected.columns.size());
    if (added) {
      expected.columns.push_back(column);
      expected.loci.push_back(loci[i]);
      expected.weights.push_back(0);
    }
    ++expected.weights[at->second];
  }
  return expected;
}

TEST(SiteMatrix, ColumnsOfDifferentLociStayApart) {
  std::mt19937 rng(5);
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  struct Case {
    const char* label;
    std::vector<std::string> sequences;
    std::vector<std::uint32_t> loci;
  };
  std::vector<Case> cases = {
      // AAAAA once in locus 0 and twice in locus 1, ACGTA in loci 1 and 2.
      {"by hand", {"AAAAA", "ACACA", "AGAGA", "ATATA", "AAAAA"}, {0, 1, 1, 2, 1}},
      {"interleaved loci", {}, {}},
  };
  const std::size_t length = 2 * SiteMatrix::kBlockColumns + 301;
  cases[1].sequences.assign(names.size(), "");
  for (std::size_t i = 0; i < length; ++i) {
    for (std::string& sequence : cases[1].sequences) sequence += "ACGT"[rng() % (i % 2 == 0 ? 1 : 4)];
    cases[1].loci.push_back(static_cast<std::uint32_t>(rng() % 7));
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const LocusColumns expected = locus_columns_of(c.sequences, c.loci);
    const Alignment alignment = read_alignment_bytes(fasta_of(names, c.sequences, rng), "x.fa");
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      const SiteMatrix matrix = SiteMatrix::from_sequences(c.sequences, names, "x.fa", {nullptr, threads}, c.loci);
      expect_same_matrix(matrix, SiteMatrix::from_alignment(alignment, {nullptr, threads}, c.loci));
      EXPECT_EQ(matrix.weights(), expected.weights);
      EXPECT_EQ(matrix.locus_of_column(), expected.loci);
      for (std::size_t j = 0; j < expected.columns.size(); ++j) {
        for (std::size_t t = 0; t < names.size(); ++t) {
          ASSERT_EQ(matrix.alphabet()[matrix.code(t, j)], expected.columns[j][t]) << j;
        }
      }
      EXPECT_EQ(matrix.quartet_counts({0, 1, 2, 3}),
                SiteMatrix::from_sequences(c.sequences, names, "x.fa").quartet_counts({0, 1, 2, 3}));
    }
  }
  const SiteMatrix by_hand = SiteMatrix::from_sequences(cases[0].sequences, names, "x.fa", {}, cases[0].loci);
  EXPECT_EQ(by_hand.weights(), (std::vector<std::uint64_t>{1, 1, 2, 1}));
  EXPECT_EQ(by_hand.locus_of_column(), (std::vector<std::uint32_t>{0, 1, 1, 2}));
  EXPECT_TRUE(SiteMatrix::from_sequences(cases[0].sequences, names, "x.fa").locus_of_column().empty());
  EXPECT_THROW(SiteMatrix::from_sequences(cases[0].sequences, names, "x.fa", {}, {0, 1}), std::invalid_argument);
}

TEST(SiteMatrix, NamesTheFirstRecordInFileOrderThatShowsAFault) {
  std::string many;
  for (int c = 33; c < 33 + 65; ++c) many += static_cast<char>(c);
  struct Case {
    const char* label;
    std::vector<std::string> sequences;
    std::string message;
  };
  // Records a to e; the later fault in the columns is in the earlier record.
  const std::vector<Case> cases = {
      {"binary bytes",
       {"AAAA", "AAAA", "AAA\x01", "AAAA",
        "\x1b\x02"
        "AA"},
       "error: x.fa looks binary: sequence c holds the byte 0x01\n"},
      {"a CR before a binary byte",
       {"AAAA", "AAA\r",
        "\x01"
        "AAA",
        "AAAA", "AAAA"},
       "error: x.fa has a carriage return inside a line of sequence b: lines must end in LF or CRLF, not CR alone\n"},
      {"a binary byte before a CR",
       {"AAAA", "AAA\x7f", "\rAAA", "AAAA", "AAAA"},
       "error: x.fa looks binary: sequence b holds the byte 0x7f\n"},
      {"65 characters over all records, fewer in any four",
       {many.substr(0, 13), many.substr(13, 13), many.substr(26, 13), many.substr(39, 13), many.substr(52, 13)},
       "error: x.fa has 65 different characters in its sequences; a DNA alignment has at most 64\n"},
  };
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      try {
        SiteMatrix::from_sequences(c.sequences, names, "x.fa", {nullptr, threads});
        ADD_FAILURE() << "accepted";
      } catch (const InputError& error) {
        EXPECT_EQ(error.message(), c.message);
      }
    }
  }
}

TEST(SiteMatrix, NoticesAFileThatChangedAfterItWasRead) {
  const std::string original = ">a\nACGT\nACGT\n>b\nACGTACGT\n>c\nACGTACGT\n>d\nACGTACGT\n>e\nACGTACGT\n";
  const std::string path = testing::TempDir() + "site_matrix_changing.fa";
  for (const std::string& now : {original.substr(0, original.size() - 6), ">a\nACGTAACGT\n" + original.substr(13)}) {
    std::ofstream(path, std::ios::binary) << original;
    const Alignment alignment = read_alignment(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << now;
    for (const unsigned threads : {1u, 2u, 3u, 8u}) {
      try {
        SiteMatrix::from_alignment(alignment, {nullptr, threads});
        ADD_FAILURE() << "no error";
      } catch (const InputError& e) {
        EXPECT_EQ(e.message(), "error: cannot read file " + path + ": it changed while it was being read\n");
      }
    }
  }
  std::remove(path.c_str());
}

TEST(SiteMatrix, RefusesWeightsOfAnotherLength) {
  const SiteMatrix matrix = SiteMatrix::from_sequences({"AC", "AC", "AG", "AT"}, {"a", "b", "c", "d"}, "x.fa");
  EXPECT_EQ(matrix.quartet_counts({0, 1, 2, 3}, {5, 0}), (PatternCounts{{"AAAA", 5}}));
  EXPECT_THROW(matrix.quartet_counts({0, 1, 2, 3}, {1}), std::invalid_argument);
}

}  // namespace
}  // namespace vesk2
