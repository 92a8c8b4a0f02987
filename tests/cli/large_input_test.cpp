// Inputs of a gibibyte and a million records take seconds each, so they sit
// apart from the quick suite and CTest labels them heavy.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_program.h"

namespace {

using namespace vesk2_test;

const std::string kTaxaABCD = "Taxa 1: a\nTaxa 2: b\nTaxa 3: c\nTaxa 4: d\n";
const std::string kEvenWeights = "0.333333\t 0.333333\t 0.333333";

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

// Runs under `ulimit -v 90112`, 88 MiB: less than the inputs' 100 MB, and
// room for OpenBLAS, whose library alone maps 36 MB. Nothing that reserves
// address space of its own can start under it.
class UnderAnAddressSpaceLimit : public LargeInput {
 protected:
  void SetUp() override {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any useful limit";
#endif
    if (std::getenv("VESK2_WRAPPER") != nullptr)
      GTEST_SKIP() << "a checker such as valgrind cannot start under the limit";
  }
  Outcome run_limited(const std::string& make_file) { return run_on(make_file, "ulimit -v 90112;"); }
};

TEST_F(UnderAnAddressSpaceLimit, AHeaderLargerThanTheLimitRunsOutOfMemory) {
  const Outcome run =
      run_limited("{ printf '>'; head -c 100000000 /dev/zero | tr '\\0' A; printf '\\nA\\n'; } | gzip -1");
  EXPECT_EQ(run.out, kPrompts + "\nerror: out of memory while analysing " + path_ + "\n\n");
  EXPECT_EQ(run.status, 1);
}

// The sequence itself is inflated again where it is read, never held whole.
TEST_F(UnderAnAddressSpaceLimit, AGzipSequenceLargerThanTheLimitIsRead) {
  const Outcome run = run_limited("{ printf '>a\\n'; head -c 100000000 /dev/zero | tr '\\0' A; } | gzip -1");
  EXPECT_EQ(run.out, kPrompts + "error: " + path_ + " holds 1 sequence; four sequences are needed\n");
  EXPECT_EQ(run.status, 1);
}

// A batch system's limit on a machine whose BLAS is OpenBLAS: its pool of a
// thread a core, each claiming 128 MiB as it starts, once kept both
// programs from exiting, after all their output, or ended them before main.
// Each run must end as it ends without the limit.
TEST_F(UnderAnAddressSpaceLimit, BothProgramsEndAsWithoutIt) {
  const std::string examples = quoted(VESK2_EXAMPLES);
  const std::string quartets = quoted(VESK2_QUARTETS_BINARY);
  const std::vector<std::string> commands = {
      quartets + " --version",
      quartets + " -t 1 " + examples + "/twelve_taxa.fa",
      quartets + " -t 2 --tree /dev/null " + examples + "/twelve_taxa.fa",
      "printf '%s\\n1\\n' " + examples + "/quartet.fa | " + quoted(VESK2_BINARY),
  };
  const std::string out = scratch_path("limited");
  for (const std::string& command : commands) {
    // Standard error goes to the same file, after standard output is sent there.
    const std::string run = "sh -c " + quoted("{ " + command + "; } > " + quoted(out) + " 2>&1");
    ASSERT_EQ(std::system(run.c_str()), 0) << command;
    const std::string expected = slurp(out);
    for (const int kib : {65536, 600000, 1000000}) {
      const int status = std::system(("ulimit -v " + std::to_string(kib) + "; timeout 60 " + run).c_str());
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << " under " << kib << " KiB: " << status;
      EXPECT_EQ(slurp(out), expected) << command << " under " << kib << " KiB";
    }
  }
  std::remove(out.c_str());
}

}  // namespace
