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

  // A run from a fresh checkpoint, kept, then a run of other options against it.
  Outcome second_of(const std::string& first, const std::string& second) const {
    const std::string base = quoted(VESK2_QUARTETS_BINARY) + " --checkpoint ck ";
    const Outcome written =
        run_shell("cd " + quoted(path_) + " && rm -rf ck* && " + base + "--keep-checkpoint " + first + " aln.fa");
    EXPECT_EQ(written.status, 0) << first << ": " << written.err;
    return run_shell("cd " + quoted(path_) + " && " + base + second + " aln.fa");
  }
  Outcome shell(const std::string& command) const {
    return run_shell("cd " + quoted(path_) + " && { " + command + "; }");
  }
  Outcome run(const std::string& arguments) const {
    return shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress " + arguments);
  }
  std::string file(const std::string& name) const { return slurp(path_ + "/" + name); }
  // The names that begin with ck, a line each.
  std::string checkpoint_files() const { return shell("ls -A | grep '^ck' || :").out; }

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

// The checkpoint's files go once the outputs are written, unless kept; a
// kept one makes a rerun a replay that saves nothing, with or without
// --keep-checkpoint, and a run that fails keeps them.
TEST(Checkpoint, ARunThatCompletesRemovesItsFilesUnlessTheyAreKept) {
  const CheckpointFolder folder;
  const std::string outputs = "-b 2 --tree t.nwk -o t.tsv aln.fa";
  ASSERT_EQ(folder.run(outputs).status, 0);
  const std::string table = folder.file("t.tsv"), tree = folder.file("t.nwk") + folder.file("t.nwk.boot");
  const auto expect_the_outputs = [&](const Outcome& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(folder.file("t.tsv"), table);
    EXPECT_EQ(folder.file("t.nwk") + folder.file("t.nwk.boot"), tree);
  };
  expect_the_outputs(folder.run("--checkpoint ck " + outputs));
  EXPECT_EQ(folder.checkpoint_files(), "");

  expect_the_outputs(folder.run("--keep-checkpoint --checkpoint ck " + outputs));
  EXPECT_EQ(folder.checkpoint_files(), "ck\nck.replicates\nck.scores\n");
  const std::string kept = folder.file("ck") + folder.file("ck.scores") + folder.file("ck.replicates");
  EXPECT_EQ(kept.rfind("vesk2-quartets checkpoint 3\n", 0), 0u);
  const Outcome again = folder.run("--keep-checkpoint --checkpoint ck " + outputs);
  expect_the_outputs(again);
  EXPECT_NE(again.err.find("\nresumed: 100 % done\n"), std::string::npos) << again.err;
  EXPECT_EQ(folder.file("ck") + folder.file("ck.scores") + folder.file("ck.replicates"), kept);

  const Outcome failed = folder.run("--checkpoint ck -b 2 --tree t.nwk -o /dev/full aln.fa");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(folder.file("ck") + folder.file("ck.scores") + folder.file("ck.replicates"), kept);

  const Outcome last = folder.run("--checkpoint ck " + outputs);
  expect_the_outputs(last);
  EXPECT_NE(last.err.find("\nresumed: 100 % done\n"), std::string::npos) << last.err;
  EXPECT_EQ(folder.checkpoint_files(), "");

  const Outcome alone = folder.run("--keep-checkpoint " + outputs);
  EXPECT_EQ(alone.status, 2);
  EXPECT_EQ(alone.err, "vesk2-quartets: --keep-checkpoint requires --checkpoint; see vesk2-quartets --help\n");
}

// A damaged file of saves is refused, named, and left for the user to see.
TEST(Checkpoint, ADamagedFileOfSavesIsRefusedAndKept) {
  const CheckpointFolder folder;
  const std::string command = "--keep-checkpoint --checkpoint ck -b 2 --tree t.nwk -o t.tsv aln.fa";
  ASSERT_EQ(folder.run(command).status, 0);
  ASSERT_EQ(folder.shell("rm t.* && printf '\\377' | dd of=ck.scores bs=1 seek=100 conv=notrunc status=none").status,
            0);
  const std::string damaged = folder.file("ck.scores");
  const Outcome refused = folder.run(command);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.substr(refused.err.find("error")),
            "error: the checkpoint ck is damaged: ck.scores is missing or not as it was saved; remove ck and the "
            "files ck.* to start again\n");
  EXPECT_EQ(folder.file("ck.scores"), damaged);
  EXPECT_EQ(folder.shell("ls t.* 2> /dev/null || :").out, "");
}

}  // namespace
