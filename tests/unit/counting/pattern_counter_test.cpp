#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

#include "each_simd_kernel.h"
#include "four_taxa.h"
#include "plain_reader.h"
#include "run_program.h"
#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

PatternCounts count(const std::string& file) {
  std::ostringstream warnings;
  return Getcolumns(read_fasta_bytes(file, "x.fa", warnings));
}

TEST(Getcolumns, CountsEachColumnPatternInByteOrder) {
  // Taxa AAAACG, AACACT, ACGAAA, ACTAAC.
  const PatternCounts counts = count(">0\nAAAACG\n>1\nAACACT\n>2\nACGAAA\n>3\nACTAAC\n");
  EXPECT_EQ(counts, (PatternCounts{{"AAAA", 2}, {"AACC", 1}, {"ACGT", 1}, {"CCAA", 1}, {"GTAC", 1}}));
}

TEST(Getcolumns, EdgeCases) {
  struct Case {
    const char* label;
    std::string file;
    PatternCounts expected;
  };
  const std::vector<Case> cases = {
      {"no columns", ">a\n>b\n>c\n>d\n", {}},
      {"all columns alike", ">a\nAAA\n>b\nAAA\n>c\nAAA\n>d\nAAA\n", {{"AAAA", 3}}},
      {"gaps and odd bytes are patterns too",
       ">a\nA-\xff\n>b\nA- \n>c\nAAa\n>d\nA-\t\n",
       {{"AAAA", 1}, {"--A-", 1}, {"\xff a\t", 1}}},
      {"gap sorts before letters", ">a\nA-\n>b\nAA\n>c\nAA\n>d\nAA\n", {{"-AAA", 1}, {"AAAA", 1}}},
      {"a repeated name keeps its own record", ">a\nAC\n>b\nGG\n>a\nTT\n>d\nCC\n", {{"AGTC", 1}, {"CGTC", 1}}},
      {"only the first four taxa count", ">a\nAA\n>b\nAA\n>c\nAA\n>d\nAA\n>e\nAC\n", {{"AAAA", 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(count(c.file), c.expected);
  }
}

// The counting pass reads the file again, after readFASTA has checked it.
TEST(Getcolumns, NoticesAFileThatChangedAfterItWasRead) {
  const std::string original = ">a\nACGT\nACGT\n>b\nACGTACGT\n>c\nACGTACGT\n>d\nACGTACGT\n";
  const struct {
    const char* what;
    std::string now;
  } cases[] = {
      {"cut short", original.substr(0, original.size() - 6)},
      {"a line end replaced by a base", ">a\nACGTAACGT\n" + original.substr(13)},
  };
  const std::string path = testing::TempDir() + "changing.fa";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << original;
    std::ostringstream warnings;
    const Alignment alignment = readFASTA(path, warnings);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.now;
    try {
      Getcolumns(alignment);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.message(), "error: cannot read file " + path + ": it changed while it was being read\n");
    }
  }
  std::remove(path.c_str());
}

TEST(Getcolumns, RefusesSequencesThatAreNotText) {
  std::string many_characters;
  for (int c = 33; c < 33 + 65; ++c) many_characters += static_cast<char>(c);
  const std::string four_of_them = ">a\n" + many_characters + "\n>b\n" + many_characters + "\n>c\n" + many_characters +
                                   "\n>d\n" + many_characters + "\n";
  struct Case {
    const char* label;
    std::string file;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"NUL byte", std::string(">a\nA\0\n>b\nAA\n>c\nAA\n>d\nAA\n", 24),
       "error: x.fa looks binary: sequence a holds the byte 0x00\n"},
      {"escape byte", ">a\nAA\n>b\nAA\n>c\nAA\n>d\nA\x1b\n",
       "error: x.fa looks binary: sequence d holds the byte 0x1b\n"},
      {"CR inside a line", ">a\nAAA\n>b\nA\rA\n>c\nAAA\n>d\nAAA\n",
       "error: x.fa has a carriage return inside a line of sequence b: lines must end in LF or CRLF, not CR alone\n"},
      {"65 characters", four_of_them,
       "error: x.fa has 65 different characters in its sequences; a DNA alignment has at most 64\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      count(c.file);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
  EXPECT_EQ(count(">a\n" + many_characters.substr(1) + "\n>b\n" + many_characters.substr(1) + "\n>c\n" +
                  many_characters.substr(1) + "\n>d\n" + many_characters.substr(1) + "\n")
                .size(),
            64u);
}

// Long enough (over 64 MiB) to be indexed and counted in two halves from a
// file read in blocks, so that the second halves start in mid-record and
// counting starts from a checkpoint.
TEST(Getcolumns, LongFileIndexedAndCountedInHalves) {
  std::mt19937 rng(5);
  const std::size_t columns = 17000001;
  const std::string alphabet = "ACGTACGTACGTN-";
  std::vector<std::uint8_t> codes[4];
  std::string taxa[4];
  for (int t = 0; t < 4; ++t) {
    codes[t].resize(columns);
    taxa[t].resize(columns);
    for (std::size_t i = 0; i < columns; ++i) {
      codes[t][i] = static_cast<std::uint8_t>(rng() % alphabet.size());
      taxa[t][i] = alphabet[codes[t][i]];
    }
  }
  const std::string path = vesk2_test::scratch_path("long.fa");
  {
    std::ofstream out(path, std::ios::binary);
    for (int t = 0; t < 4; ++t) {
      out << ">t" << t << "\r\n";
      for (std::size_t at = 0; at < columns; at += 61) out << taxa[t].substr(at, 61) << "\r\n";
    }
  }
  std::ostringstream warnings;
  const Alignment alignment = readFASTA(path, warnings);
  std::remove(path.c_str());
  EXPECT_EQ(alignment.names, (std::vector<std::string>{"t0", "t1", "t2", "t3"}));
  EXPECT_EQ(alignment.seq_length, columns);
  ASSERT_GT(alignment.records[1].checkpoints.size(), 1u);

  std::vector<std::uint64_t> by_code(alphabet.size() * alphabet.size() * alphabet.size() * alphabet.size());
  for (std::size_t i = 0; i < columns; ++i) {
    ++by_code[((codes[0][i] * alphabet.size() + codes[1][i]) * alphabet.size() + codes[2][i]) * alphabet.size() +
              codes[3][i]];
  }
  PatternCounts expected;
  for (std::size_t key = 0; key < by_code.size(); ++key) {
    if (by_code[key] == 0) continue;
    std::string pattern(4, ' ');
    for (std::size_t t = 0, rest = key; t < 4; ++t, rest /= alphabet.size())
      pattern[3 - t] = alphabet[rest % alphabet.size()];
    expected[pattern] += by_code[key];
  }
  EXPECT_EQ(Getcolumns(alignment), expected);

  for (const std::uint64_t first :
       {std::uint64_t{0}, std::uint64_t{1} << 20, std::uint64_t{8500000}, std::uint64_t{columns - 7}}) {
    SCOPED_TRACE(first);
    SequenceCursor cursor(*alignment.source, alignment.records[2], first);
    std::string read;
    for (std::string_view span; read.size() < 7 && !(span = cursor.peek()).empty(); cursor.advance(span.size()))
      read += span;
    EXPECT_EQ(read.substr(0, 7), taxa[2].substr(first, 7));
  }
}

PatternCounts counts_of(const PatternHash& table) {
  PatternCounts counts;
  table.for_each([&](std::uint32_t key, std::uint64_t n) {
    std::string pattern(4, '\0');
    for (int t = 0; t < 4; ++t) pattern[t] = static_cast<char>(key >> (8 * t));
    counts[pattern] = n;
  });
  return counts;
}

struct KernelCase {
  const char* what;
  int columns;
  int codes_run_out_at;  // column from which the wider alphabet is drawn
  const char* alphabet;
  const char* wider_alphabet;
  int longest_stretch;
};

// Stretches of every length around the 64-column rounds, with new bytes met
// at every place in a round, bytes above ASCII that still get a code, and the
// codes running out midway.
TEST_P(EachSimdKernel, CountsLikeAMapOfPatterns) {
  const KernelCase cases[] = {
      {"DNA in long stretches", 20000, 20000, "ACGT", "", 3000},
      {"new bytes at every place in a round", 6000, 0, "AC", "ACGTNacgtn-", 200},
      {"stretches shorter than a round", 6000, 0, "ACGTN-", "ACGTN-", 70},
      {"bytes above ASCII with codes", 6000, 3000, "AC\xc3\xa9", "AC\xc3\xa9GT", 150},
      {"codes running out midway", 20000, 8000, "ACGT", "ACGTNRYKMSWBDHVacgt-?", 3000},
  };
  std::mt19937 rng(11);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string taxa[4];
    PatternCounts expected;
    for (int column = 0; column < c.columns; ++column) {
      const std::string alphabet = column < c.codes_run_out_at ? c.alphabet : c.wider_alphabet;
      std::string pattern;
      for (auto& taxon : taxa) {
        // Mostly equal columns, as in real alignments, so that equal keys follow each other.
        const bool same = !pattern.empty() && rng() % 4 != 0;
        taxon += same ? pattern.back() : alphabet[rng() % alphabet.size()];
        pattern += taxon.back();
      }
      ++expected[pattern];
    }
    PatternTable table(GetParam());
    for (std::size_t at = 0; at < taxa[0].size();) {
      const std::size_t n = std::min<std::size_t>(1 + rng() % c.longest_stretch, taxa[0].size() - at);
      const char* const columns[4] = {&taxa[0][at], &taxa[1][at], &taxa[2][at], &taxa[3][at]};
      table.add_columns(columns, n);
      at += n;
    }
    EXPECT_EQ(table.hashed_patterns() > 0, std::string(c.wider_alphabet).size() > 16);
    PatternCounts counts;
    table.add_to(counts);
    EXPECT_EQ(counts, expected);
  }
}

INSTANTIATE_TEST_SUITE_P(PatternTable, EachSimdKernel, kEverySimdKernel, simd_kernel_test_name);

TEST(PatternHash, CountsBeyondThirtyTwoBits) {
  PatternHash table;
  const std::uint64_t big = (std::uint64_t{1} << 32) + 5;
  table.add(0x41414141u, big);
  table.add(0x41414141u, big);
  table.add(0, 1);  // four NUL bytes are a pattern like any other
  EXPECT_EQ(counts_of(table), (PatternCounts{{std::string(4, '\0'), 1}, {"AAAA", 2 * big}}));
}

TEST(PatternHash, KeepsEveryPatternAsItGrows) {
  PatternHash table;
  PatternCounts expected;
  for (std::uint32_t key = 0; key < 5000; ++key) {
    const std::uint32_t spread = key * 2654435761u;
    table.add(spread, key + 1);
    std::string pattern(4, '\0');
    for (int t = 0; t < 4; ++t) pattern[t] = static_cast<char>(spread >> (8 * t));
    expected[pattern] = key + 1;
  }
  EXPECT_EQ(counts_of(table), expected);
}

std::string random_fasta(std::mt19937& rng) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Now and then a lone CR or a NUL byte, which the readers must refuse alike.
  const std::string alphabet =
      std::string("ACGTACGTACGTACGTACGTN-acgt\t >\xff") + (pick(8) == 0 ? std::string("\r\0", 2) : std::string());
  const int records = 1 + pick(6);
  const int length = pick(40);
  const bool crlf = pick(2) == 0;
  const char* eol = crlf ? "\r\n" : "\n";
  std::string file = pick(20) == 0 ? "x" : pick(20) == 0 ? "\xef\xbb\xbf" : "";
  for (int r = 0; r < records; ++r) {
    file += ">" + std::string(1, static_cast<char>('a' + pick(4))) + (pick(4) == 0 ? " x\t" : "") + eol;
    const int own_length = pick(10) == 0 ? length + 1 : length;
    const int width = 1 + pick(12);
    for (int i = 0; i < own_length; ++i) {
      file += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
      if ((i + 1) % width == 0) {
        file += eol;
        if (pick(8) == 0) file += eol;
      }
    }
    if (pick(3) != 0 || r + 1 < records) file += eol;
  }
  return file;
}

TEST(FastPath, AgreesWithAPlainReaderOnRandomAlignments) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 3000; ++trial) {
    const std::string file = random_fasta(rng);
    SCOPED_TRACE(testing::PrintToString(file));
    const Plain plain = read_plainly(file);
    std::ostringstream warnings;
    Alignment alignment;
    PatternCounts counts;
    std::string error;
    try {
      alignment = read_fasta_bytes(file, "x.fa", warnings);
      counts = Getcolumns(alignment);
    } catch (const InputError& e) {
      error = e.message();
    }
    ASSERT_EQ(error, plain.error);
    if (!error.empty()) continue;
    EXPECT_EQ(alignment.names, plain.names);
    EXPECT_EQ(counts, plain.counts);
    const std::size_t block = 1 + trial % 7;
    const SimdKernel kernel = trial % 2 == 0 ? SimdKernel::kPortable : fastest_simd_kernel();
    for (std::size_t t = 0; t < 4; ++t) {
      SequenceCursor cursor(*alignment.source, alignment.records[t], 0, block, kernel);
      std::string sequence;
      for (std::string_view span; !(span = cursor.peek()).empty(); cursor.advance(span.size())) sequence += span;
      EXPECT_EQ(sequence, plain.sequences[t]);
    }
  }
}

TEST(SimdKernel, ChosenByVesk2Simd) {
  const SimdKernel fastest = simd_kernel_for_setting(nullptr);
  EXPECT_TRUE(runs_here(fastest));
  EXPECT_EQ(fastest, fastest_simd_kernel());
  EXPECT_TRUE(runs_here(SimdKernel::kPortable));
  auto chosen = [](const char* setting) {
    try {
      return simd_kernel_name(simd_kernel_for_setting(setting));
    } catch (const InputError& error) {
      return error.message();
    }
  };
  for (const SimdKernel kernel : kSimdKernels) {
    const std::string name = simd_kernel_name(kernel);
    EXPECT_EQ(chosen(name.c_str()),
              runs_here(kernel)
                  ? name
                  : "error: VESK2_SIMD=" + name + " asks for a kernel that this CPU or this build cannot run\n");
    if (kernel < fastest) {
      EXPECT_TRUE(runs_here(kernel));
    }
  }
  for (const char* setting : {"AVX2", "", "sse", "avx2 "}) {
    EXPECT_EQ(chosen(setting),
              "error: VESK2_SIMD=" + std::string(setting) + " names no kernel; it may be portable, avx2 or avx512\n");
  }
}

// The report is the same whichever kernel counts; one that cannot run here
// is an input fault.
TEST(SimdKernel, ForcedInVesk2) {
  const vesk2_test::Outcome unforced = vesk2_test::run_vesk2("diagonal.fa\n1\n");
  ASSERT_EQ(unforced.status, 0);
  for (const SimdKernel kernel : kSimdKernels) {
    SCOPED_TRACE(simd_kernel_name(kernel));
    const vesk2_test::Outcome forced =
        vesk2_test::run_vesk2_command("printf 'diagonal.fa\\n1\\n' | VESK2_SIMD=" + simd_kernel_name(kernel), "");
    if (runs_here(kernel)) {
      EXPECT_EQ(forced.out, unforced.out);
      EXPECT_EQ(forced.status, 0);
    } else {
      EXPECT_EQ(forced.out.substr(forced.out.find("error: ")),
                "error: VESK2_SIMD=" + simd_kernel_name(kernel) +
                    " asks for a kernel that this CPU or this build cannot run\n");
      EXPECT_EQ(forced.status, 1);
    }
    EXPECT_EQ(forced.err, "");
  }
  const vesk2_test::Outcome unknown =
      vesk2_test::run_vesk2_command("printf 'diagonal.fa\\n1\\n' | VESK2_SIMD=fast", "");
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.out.find("error: VESK2_SIMD=fast names no kernel; it may be portable, avx2 or avx512\n"),
            std::string::npos);
}

}  // namespace
}  // namespace vesk2
