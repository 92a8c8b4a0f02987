// A checkpoint resumes only the run that wrote it: every option that changes
// a row changes its fingerprint, and nothing else does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quartets_cli.h"
#include "run_program.h"

namespace {

using namespace vesk2_test;

class CheckpointFolder {
 public:
  CheckpointFolder() : path_(scratch_path("fingerprint")) {
    EXPECT_EQ(std::system(("mkdir -p " + quoted(path_)).c_str()), 0);
    write_file(path_ + "/aln.fa", slurp(kTwelve));
    write_file(path_ + "/species.txt", slurp(std::string(VESK2_EXAMPLES) + "/twelve_taxa.species"));
    write_file(path_ + "/loci.txt", "DNA, first = 1-1000\nDNA, second = 1001-2000\n");
  }
  ~CheckpointFolder() { std::system(("rm -rf " + quoted(path_)).c_str()); }

  // A run from a fresh checkpoint, then a run of other options against it.
  Outcome second_of(const std::string& first, const std::string& second) const {
    const std::string base = quoted(VESK2_QUARTETS_BINARY) + " --checkpoint ck ";
    const Outcome written = run_shell("cd " + quoted(path_) + " && rm -rf ck* && " + base + first + " aln.fa");
    EXPECT_EQ(written.status, 0) << first << ": " << written.err;
    return run_shell("cd " + quoted(path_) + " && " + base + second + " aln.fa");
  }

 private:
  const std::string path_;
};

struct FingerprintCase {
  std::string first;
  std::string second;
};

TEST(Checkpoint, EveryOptionThatChangesARowChangesTheFingerprint) {
  const std::string tree = "-b 2 --tree t.nwk -o t.tsv ";
  const std::vector<FingerprintCase> changed = {
      {tree, tree + "-p 2"},
      {tree, tree + "--states bytes"},
      {tree, tree + "--ambiguous distribute"},
      {tree, tree + "--exact"},
      {tree, tree + "--score paralinear"},
      {tree + "--score svd", tree + "--score svd --rank 5"},
      {tree, tree + "-q random:30"},
      {tree + "-q random:30", tree + "-q random:31"},
      {tree + "-s 3", tree + "-s 4"},
      {tree, tree + "--species species.txt"},
      {tree + "--loci loci.txt", tree + "--loci loci.txt --bootstrap-by locus"},
      {"-b 2 -o t.tsv", "-b 3 -o t.tsv"},
      {tree, tree + "--quartet-weights best"},
      {tree, tree + "--quartet-weights support"},
      {"-b 2 -o t.tsv", tree},
  };
  const CheckpointFolder folder;
  for (const FingerprintCase& c : changed) {
    SCOPED_TRACE(c.first + " then " + c.second);
    const Outcome refused = folder.second_of(c.first, c.second);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("belongs to a run with another input or other options"), std::string::npos)
        << refused.err;
  }
}

TEST(Checkpoint, ThreadsProgressAndOutputNamesLeaveTheFingerprintAlone) {
  const std::string tree = "-b 2 --tree t.nwk -o t.tsv ";
  const std::vector<FingerprintCase> unchanged = {
      {tree + "-t 1", tree + "-t 2"},
      {tree, "--progress " + tree},
      {tree, tree + "--no-progress"},
      {tree, tree.substr(0, tree.find("--quiet"))},
      {tree, "-b 2 --tree other.nwk -o other.tsv"},
      {tree, tree + "--plot p.svg --plot-by weights"},
      {tree, tree + "--quartet-file q.txt"},
      {tree, tree + "--max-memory 4G"},
  };
  const CheckpointFolder folder;
  for (const FingerprintCase& c : unchanged) {
    SCOPED_TRACE(c.first + " then " + c.second);
    const Outcome resumed = folder.second_of(c.first, c.second);
    EXPECT_EQ(resumed.status, 0) << resumed.err;
  }
}

}  // namespace
