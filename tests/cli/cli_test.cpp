// Runs the built program as a user does: answers piped in, every stream and
// the exit status checked.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

using namespace vesk2_test;

const std::string kTaxaABCD = "Taxa 1: a\nTaxa 2: b\nTaxa 3: c\nTaxa 4: d\n";

// diagonal.fa: columns AAAA x10, CCCC x8, GGGG x6, TTTT x4, NNNN x3. Every
// flattening is diagonal, both normalised forms are the 5x5 identity, and
// with one partition the single value left in each tail is 1.
const std::string kDiagonalReport = report(kTaxaABCD, "1\t 1\t 1", "0.333333\t 0.333333\t 0.333333");

TEST(Cli, FullReports) {
  struct Case {
    const char* label;
    std::string input;
    std::string arguments;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"diagonal alignment", "diagonal.fa\n1\n", "", kDiagonalReport},
      {"CRLF twin", "diagonal_crlf.fa\n1\n", "", kDiagonalReport},
      {"answers on one line", "diagonal.fa 1\n", "", kDiagonalReport},
      {"arguments are ignored", "diagonal.fa\n1\n", "other.fa 3", kDiagonalReport},
      // Five 5x5 identities hold 5 values: two partitions leave none.
      {"nothing left in the tails", "diagonal.fa\n2\n", "",
       report(kTaxaABCD, "0\t 0\t 0", "0.333333\t 0.333333\t 0.333333")},
      {"partitions with leading zeros", "diagonal.fa\n001\n", "", kDiagonalReport},
      {"partitions with a plus sign and a zero", "diagonal.fa\n+02\n", "",
       report(kTaxaABCD, "0\t 0\t 0", "0.333333\t 0.333333\t 0.333333")},
      {"headers only", "header_only.fa\n1\n", "", report(kTaxaABCD, "0\t 0\t 0", "0.333333\t 0.333333\t 0.333333")},
      // One column: every row and column sum is 1, so nothing is left to normalise.
      {"single column", "single_column.fa\n1\n", "", report(kTaxaABCD, "0\t 0\t 0", "0.333333\t 0.333333\t 0.333333")},
      // Values from an independent NumPy computation of the normalised matrices' singular values.
      {"shipped example", "../../examples/quartet.fa\n1\n", "",
       report("Taxa 1: human\nTaxa 2: chimp\nTaxa 3: mouse\nTaxa 4: rat\n", "0.222126\t 1.81496\t 1.81216",
              "0.803238\t 0.0983049\t 0.0984568")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome run = run_vesk2(c.input, c.arguments);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST(Cli, WarningsGoToStandardErrorAndTheRunGoesOn) {
  const Outcome repeated = run_vesk2("repeated_name.fa\n1\n");
  EXPECT_EQ(repeated.out,
            report("Taxa 1: a\nTaxa 2: b\nTaxa 3: a\nTaxa 4: d\n", "1\t 1\t 1", "0.333333\t 0.333333\t 0.333333"));
  EXPECT_EQ(repeated.err, "Warning - found 2+ sequences with same name a\n");
  EXPECT_EQ(repeated.status, 0);

  const Outcome five = run_vesk2("five_sequences.fa\n1\n");
  EXPECT_EQ(five.out, kDiagonalReport);
  EXPECT_EQ(five.err, "Warning - five_sequences.fa holds 5 sequences; only the first four are used\n");
  EXPECT_EQ(five.status, 0);
}

TEST(Cli, BadInputGetsOneMessageNoReportAndStatusOne) {
  struct Case {
    const char* label;
    std::string input;
    std::string out;
  };
  const std::string partitions_error = "error: the number of partitions must be a whole number from 1 to 3, not ";
  const std::vector<Case> cases = {
      {"missing file", "no_such.fa\n1\n", kPrompts + "cannot open file no_such.fa\n"},
      {"directory", ".\n1\n", kPrompts + "error: cannot read file .: Is a directory\n"},
      {"not FASTA", "not_fasta.fa\n1\n", kPrompts + "error: not a FASTA file \n"},
      {"empty file", "empty.fa\n1\n", kPrompts + "error: not a FASTA file \n"},
      {"unequal lengths", "unequal_lengths.fa\n1\n", kPrompts + "sequence c doesn't have same length \n"},
      {"three sequences", "three_sequences.fa\n1\n",
       kPrompts + "error: three_sequences.fa holds 3 sequences; four sequences are needed\n"},
      {"partitions abc", "diagonal.fa\nabc\n", kPrompts + partitions_error + "\"abc\"\n"},
      {"partitions 2x", "diagonal.fa\n2x\n", kPrompts + partitions_error + "\"2x\"\n"},
      {"partitions 0", "diagonal.fa\n0\n", kPrompts + partitions_error + "\"0\"\n"},
      {"partitions 4", "diagonal.fa\n4\n", kPrompts + partitions_error + "\"4\"\n"},
      {"partitions -1", "diagonal.fa\n-1\n", kPrompts + partitions_error + "\"-1\"\n"},
      {"partitions -0", "diagonal.fa\n-0\n", kPrompts + partitions_error + "\"-0\"\n"},
      {"partitions 0003x", "diagonal.fa\n0003x\n", kPrompts + partitions_error + "\"0003x\"\n"},
      {"partitions beyond int", "diagonal.fa\n2147483648\n", kPrompts + partitions_error + "\"2147483648\"\n"},
      {"checked before the file is read", "no_such.fa\n9\n", kPrompts + partitions_error + "\"9\"\n"},
      {"file name with a space", "diagonal copy.fa\n1\n", kPrompts + partitions_error + "\"copy.fa\"\n"},
      {"no partitions answer", "diagonal.fa\n",
       kPrompts + "error: no number of partitions given: standard input ended\n"},
      {"no answers", "",
       "Enter the name of the FASTA file (4 sequences): \n"
       "error: no file name given: standard input ended\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome run = run_vesk2(c.input);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
  }
}

// Answers come from a file descriptor that is no file of answers: the real
// fault is named, and endless input ends the run at once.
TEST(Cli, StandardInputThatIsNoAnswer) {
  const std::string longest_path(4095, 'x');
  const std::string too_long = "error: the file name is longer than 4095 bytes, the longest path the system opens\n";
  struct Case {
    const char* label;
    std::string before;
    std::string after;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"a directory", "", "< .",
       "Enter the name of the FASTA file (4 sequences): \n"
       "error: reading standard input failed: Is a directory\n"},
      {"/dev/zero", "", "< /dev/zero", "Enter the name of the FASTA file (4 sequences): \n" + too_long},
      {"endless partitions", "{ echo diagonal.fa; cat /dev/zero; } |", "",
       kPrompts + "error: the number of partitions must be a whole number from 1 to 3, not a word of more than 4095 "
                  "bytes\n"},
      {"the longest path", "echo " + longest_path + " 1 |", "", kPrompts + "cannot open file " + longest_path + "\n"},
      {"a byte longer", "echo x" + longest_path + " 1 |", "",
       "Enter the name of the FASTA file (4 sequences): \n" + too_long},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome run = run_vesk2_command(c.before, c.after);
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 1);
  }
}

// The subshell's own redirection wins over the one that captures the output.
TEST(Cli, AReportThatCannotBeWrittenIsAFailure) {
  struct Case {
    const char* label;
    std::string answers;
    std::string redirection;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"disk full", "diagonal.fa 1", "> /dev/full", "error: cannot write the report: No space left on device\n"},
      {"standard output closed", "diagonal.fa 1", ">&-", "error: cannot write the report: Bad file descriptor\n"},
      // The run has failed already and says so by its status; its message is what was lost.
      {"no report to lose", "no_such.fa 1", "> /dev/full", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome run = run_vesk2_command("echo " + c.answers + " | (", c.redirection + ")");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
    EXPECT_EQ(run.status, 1);
  }
}

}  // namespace
