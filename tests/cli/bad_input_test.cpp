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

// A pipe cannot be read twice; the fixture is written into one by a background cat.
void expect_diagonal_report_through_a_fifo(const std::string& fixture) {
  const std::string fifo = scratch_path("fifo_" + fixture);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const Outcome run =
      run_vesk2_command("(cat " + fixture + " > " + quoted(fifo) + " &); echo " + quoted(fifo + " 1") + " |", "");
  std::remove(fifo.c_str());
  EXPECT_EQ(run.out, kDiagonalReport);
  EXPECT_EQ(run.status, 0);
}

TEST(BadInput, FileNamesThatAreNotPlainFiles) {
  const std::string long_name(5000, 'x');
  expect_outcomes({
      {"/dev/null", "/dev/null 1", kPrompts + "error: not a FASTA file \n", 1},
      {"very long path", long_name + " 1",
       "Enter the name of the FASTA file (4 sequences): \n"
       "error: the file name is longer than 4095 bytes, the longest path the system opens\n",
       1},
      {"directory", "/ 1", kPrompts + "error: cannot read file /: Is a directory\n", 1},
  });
  expect_diagonal_report_through_a_fifo("diagonal.fa");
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
  expect_diagonal_report_through_a_fifo("diagonal.fa.gz");
}

// /proc files report size 0. The program's own environment is one: five
// records, the last named "e" and the NUL that ends the variable.
TEST(BadInput, FileOfReportedSizeZeroIsReadToTheEnd) {
  if (std::getenv("VESK2_WRAPPER") != nullptr) GTEST_SKIP() << "a checker changes the environment it starts";
  const Outcome run = run_vesk2_command(
      "echo '/proc/self/environ 1' | env -i \"$(printf '>a=\\nA\\n>b\\nA\\n>c\\nA\\n>d\\nA\\n>e')\"", "");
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

}  // namespace
