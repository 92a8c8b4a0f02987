// Whatever the bytes, the program answers with the correct report or one
// clear message and status 1, never a crash or a partial report.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "run_program.h"

namespace {

using namespace vesk2_test;

const std::string kTaxaABCD = "Taxa 1: a\nTaxa 2: b\nTaxa 3: c\nTaxa 4: d\n";
const std::string kEvenWeights = "0.333333\t 0.333333\t 0.333333";
// Every fixture built on diagonal.fa has diagonal flattenings: see cli_test.
const std::string kDiagonalReport = report(kTaxaABCD, "1\t 1\t 1", kEvenWeights);

struct Case {
  const char* label;
  std::string input;
  std::string out;
  int status;
};

void expect_outcomes(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome run = run_vesk2(c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.status);
  }
}

TEST(BadInput, FixtureSweep) {
  const std::string not_fasta = kPrompts + "error: not a FASTA file \n";
  const std::string cr_alone = ": lines must end in LF or CRLF, not CR alone\n";
  expect_outcomes({
      {"empty file", "empty.fa 1", not_fasta, 1},
      {"\">\" alone", "gt_alone.fa 1", kPrompts + "error: gt_alone.fa holds 1 sequence; four sequences are needed\n",
       1},
      {"headers only", "header_only.fa 1", report(kTaxaABCD, "0\t 0\t 0", kEvenWeights), 0},
      {"first byte a space", "leading_space.fa 1", not_fasta, 1},
      {"first byte a newline", "leading_newline.fa 1", not_fasta, 1},
      {"byte-order mark", "byte_order_mark.fa 1", kDiagonalReport, 0},
      {"old Mac line ends", "old_mac.fa 1",
       kPrompts + "error: old_mac.fa has a carriage return inside a line" + cr_alone, 1},
      {"CRLF and LF mixed", "mixed_line_ends.fa 1", kDiagonalReport, 0},
      {"a line ending in CR alone", "lone_cr_line_end.fa 1",
       kPrompts + "error: lone_cr_line_end.fa has a carriage return inside a line of sequence a" + cr_alone, 1},
      {"NUL in a sequence", "nul_in_sequence.fa 1",
       kPrompts + "error: nul_in_sequence.fa looks binary: sequence c holds the byte 0x00\n", 1},
      {"binary file", "binary.bin 1", kPrompts + "error: binary.bin looks binary, not a FASTA file\n", 1},
      {"gzip read on purpose", "diagonal.fa.gz 1", kDiagonalReport, 0},
      {"truncated gzip", "truncated.fa.gz 1",
       kPrompts + "error: cannot read file truncated.fa.gz: its gzip data ends too early\n", 1},
      {"corrupt gzip", "corrupt.fa.gz 1",
       kPrompts + "error: cannot read file corrupt.fa.gz: corrupt gzip data (invalid block type)\n", 1},
      {"gzip holding no FASTA", "not_fasta.txt.gz 1", not_fasta, 1},
      {"gzip holding no FASTA, corrupt further on", "not_fasta_then_corrupt.gz 1", not_fasta, 1},
      {"zip archive", "diagonal.zip 1", kPrompts + "error: diagonal.zip looks like a zip archive, not a FASTA file\n",
       1},
      {"PNG image", "image.png 1", kPrompts + "error: image.png looks like a PNG image, not a FASTA file\n", 1},
      {"truncated in a record", "truncated_record.fa 1", kPrompts + "sequence d doesn't have same length \n", 1},
      {"empty record between full ones", "empty_between.fa 1", kPrompts + "sequence b doesn't have same length \n", 1},
      {"binary padding after the last record", "nul_padding.fa 1",
       kPrompts + "error: nul_padding.fa looks binary: sequence d holds the byte 0x00\n", 1},
      {"escape sequence in a name", "escape_in_name.fa 1",
       kPrompts + "error: escape_in_name.fa looks binary: the name of record 3 holds the byte 0x1b\n", 1},
      {"gzip with zero padding", "zero_padded.fa.gz 1", kDiagonalReport, 0},
      {"names that are not UTF-8", "names_not_utf8.fa 1",
       report("Taxa 1: \xff\xfe\nTaxa 2: caf\xe9\nTaxa 3: \xc3(\nTaxa 4: d\n", "1\t 1\t 1", kEvenWeights), 0},
  });
}

TEST(BadInput, FileNamesThatAreNotPlainFiles) {
  const std::string long_name(5000, 'x');
  expect_outcomes({
      {"/dev/null", "/dev/null 1", kPrompts + "error: not a FASTA file \n", 1},
      {"very long path", long_name + " 1", kPrompts + "cannot open file " + long_name + "\n", 1},
      {"directory", "/ 1", kPrompts + "error: cannot read file /: Is a directory\n", 1},
  });
  const std::string fifo = scratch_path("fifo.fa");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome run =
      run_vesk2_command("(cat diagonal.fa > " + quoted(fifo) + " &); echo " + quoted(fifo + " 1") + " |", "");
  std::remove(fifo.c_str());
  EXPECT_EQ(run.out, kDiagonalReport);
  EXPECT_EQ(run.status, 0);
}

TEST(BadInput, BytesAfterTheGzipDataAreWarnedOfAsGzipDoes) {
  const Outcome run = run_vesk2("trailing_bytes.fa.gz 1");
  EXPECT_EQ(run.out, kDiagonalReport);
  EXPECT_EQ(run.err, "Warning - trailing_bytes.fa.gz has bytes after its gzip data; they are ignored\n");
  EXPECT_EQ(run.status, 0);
}

TEST(BadInput, GzipInEveryForm) {
  expect_outcomes({
      {"BGZF, as bgzip writes", "diagonal_bgzf.fa.gz 1", kDiagonalReport, 0},
      {"two members, split mid-record", "diagonal_members.fa.gz 1", kDiagonalReport, 0},
  });
  const std::string fifo = scratch_path("fifo.fa.gz");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome run =
      run_vesk2_command("(cat diagonal.fa.gz > " + quoted(fifo) + " &); echo " + quoted(fifo + " 1") + " |", "");
  std::remove(fifo.c_str());
  EXPECT_EQ(run.out, kDiagonalReport);
  EXPECT_EQ(run.status, 0);
}

// /proc files report size 0. The program's own environment is one: five
// records, the last named "e" and the NUL that ends the variable.
TEST(BadInput, FileOfReportedSizeZeroIsReadToTheEnd) {
  if (std::getenv("VESK2_WRAPPER") != nullptr) GTEST_SKIP() << "a checker changes the environment it starts";
  const Outcome run =
      run_vesk2_command("echo '/proc/self/environ 1' | env -i \"$(printf '>a=\\nA\\n>b\\nA\\n>c\\nA\\n>d\\nA\\n>e')\"", "");
  EXPECT_EQ(run.out, kPrompts + "error: /proc/self/environ looks binary: the name of record 5 holds the byte 0x00\n");
  EXPECT_EQ(run.status, 1);
}

TEST(BadInput, StandardInputClosedEmptyOrSlow) {
  const std::string no_name =
      "Enter the name of the FASTA file (4 sequences): \n"
      "error: no file name given: standard input ended\n";
  const Outcome closed = run_vesk2_command("", "<&-");
  EXPECT_EQ(closed.out, no_name);
  EXPECT_EQ(closed.status, 1);
  const Outcome empty = run_vesk2_command("", "< /dev/null");
  EXPECT_EQ(empty.out, no_name);
  EXPECT_EQ(empty.status, 1);
  const Outcome slow =
      run_vesk2_command("for c in d i a g o n a l . f a ' ' 1; do printf %s \"$c\"; sleep 0.02; done |", "");
  EXPECT_EQ(slow.out, kDiagonalReport);
  EXPECT_EQ(slow.status, 0);
}

// Large inputs are made at test time rather than kept in the repository.
class LargeInput : public testing::Test {
 protected:
  void TearDown() override { std::remove(path_.c_str()); }
  Outcome run_on(const std::string& make_file, const std::string& before = "") {
    EXPECT_EQ(std::system(("{ " + make_file + "; } > " + quoted(path_)).c_str()), 0);
    return run_vesk2_command(before + " echo " + quoted(path_ + " 1") + " |", "");
  }
  const std::string path_ = scratch_path("large.fa");
};

// Outputs here run to megabytes: compared whole, without a printed diff.
TEST_F(LargeInput, AMillionRecords) {
  const Outcome run = run_on("printf '>a\\nA\\n>b\\nA\\n>c\\nA\\n>d\\nA\\n'; yes '>s\nA' | head -n 1999992");
  EXPECT_EQ(run.out, report(kTaxaABCD, "0\t 0\t 0", kEvenWeights));
  std::string warnings;
  for (int repeat = 0; repeat < 999995; ++repeat) warnings += "Warning - found 2+ sequences with same name s\n";
  warnings += "Warning - " + path_ + " holds 1000000 sequences; only the first four are used\n";
  EXPECT_TRUE(run.err == warnings) << run.err.size() << " bytes of warnings";
  EXPECT_EQ(run.status, 0);
}

TEST_F(LargeInput, AGibibyteOnOneLine) {
  const Outcome run = run_on("printf '>a\\nA\\n>b\\nA\\n>c\\nA\\n>d\\n'; head -c 1073741824 /dev/zero | tr '\\0' A");
  EXPECT_EQ(run.out, kPrompts + "sequence d doesn't have same length \n");
  EXPECT_EQ(run.status, 1);
}

TEST_F(LargeInput, ATenMegabyteHeaderLine) {
  const std::string name(10 << 20, 'n');
  const Outcome run =
      run_on("printf '>'; head -c 10485760 /dev/zero | tr '\\0' n; printf '\\nA\\n>b\\nA\\n>c\\nA\\n>d\\nA\\n'");
  EXPECT_TRUE(run.out == report("Taxa 1: " + name + "\nTaxa 2: b\nTaxa 3: c\nTaxa 4: d\n", "0\t 0\t 0", kEvenWeights))
      << run.out.substr(0, 200);
  EXPECT_EQ(run.status, 0);
}

// On a terminal a large file shows one progress line for the whole file,
// whatever the halves it is read in, wiped before the message. The file is
// mostly a hole, made in no time: binary, so the run ends after reading.
TEST_F(LargeInput, ProgressLineOnATerminal) {
  const std::uint64_t size = std::uint64_t{300} << 20;
  ASSERT_EQ(std::system(("printf '>a\\nA\\n>b\\nA\\n>c\\nA\\n>d\\nA\\n' > " + quoted(path_) + " && truncate -s " +
                         std::to_string(size / 2) + " " + quoted(path_) + " && echo >> " + quoted(path_) +
                         " && truncate -s " + std::to_string(size) + " " + quoted(path_))
                            .c_str()),
            0);
  const std::string terminal = scratch_path("terminal");
  const std::string inner = "echo " + quoted(path_ + " 1") + " | " + quoted(VESK2_BINARY);
  const int status = std::system(("script -qec " + quoted(inner) + " /dev/null > " + quoted(terminal)).c_str());
  const std::string shown = slurp(terminal);
  std::remove(terminal.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  const std::string last = "reading: 300 MiB of 300 MiB (100%)";
  const std::size_t at = shown.rfind("reading: ");
  ASSERT_NE(at, std::string::npos) << shown;
  EXPECT_EQ(shown.substr(at), last + "\r" + std::string(last.size(), ' ') + "\r" + "error: " + path_ +
                                  " looks binary: sequence d holds the byte 0x00\r\n");
  EXPECT_EQ(shown.find("reading: 300 MiB of 300 MiB (100%)"), at) << "the whole size is reached once";
}

TEST_F(LargeInput, MoreThanTheAddressSpaceAllows) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any useful limit";
#endif
  if (std::getenv("VESK2_WRAPPER") != nullptr)
    GTEST_SKIP() << "a checker such as valgrind cannot start under the limit";
  const Outcome run =
      run_on("{ printf '>'; head -c 100000000 /dev/zero | tr '\\0' A; printf '\\nA\\n'; } | gzip -1", "ulimit -v 65536;");
  EXPECT_EQ(run.out, kPrompts + "\nerror: out of memory while analysing " + path_ + "\n\n");
  EXPECT_EQ(run.status, 1);
}

// The sequence itself is inflated again where it is read, never held whole.
TEST_F(LargeInput, GzipSequenceLargerThanTheAddressSpace) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any useful limit";
#endif
  if (std::getenv("VESK2_WRAPPER") != nullptr)
    GTEST_SKIP() << "a checker such as valgrind cannot start under the limit";
  const Outcome run =
      run_on("{ printf '>a\\n'; head -c 100000000 /dev/zero | tr '\\0' A; } | gzip -1", "ulimit -v 65536;");
  EXPECT_EQ(run.out, kPrompts + "error: " + path_ + " holds 1 sequence; four sequences are needed\n");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
