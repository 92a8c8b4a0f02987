#include "vesk2/run/run_checkpoint.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "run/packing.h"
#include "vesk2/common/input_error.h"

namespace {

using vesk2::RunCheckpoint;
using vesk2::SplitValues;

// Each test keeps its checkpoint in a folder of its own, so that what the
// folder holds is what the checkpoint left.
class Checkpoints : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::mkdir(folder_.c_str(), 0755), 0); }
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  // Each row's sites are twice its first score, so that a replay shows
  // whether the two stayed together.
  static vesk2::ScoreRows rows_of(const std::vector<SplitValues>& scores) {
    vesk2::ScoreRows rows;
    rows.scores = scores;
    for (const SplitValues& row : scores) rows.sites.push_back(2.0 * row[0]);
    return rows;
  }

  static std::vector<SplitValues> replayed(const RunCheckpoint& checkpoint) {
    std::vector<SplitValues> all;
    checkpoint.replay_scores([&](const vesk2::ScoreRows& rows) {
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows.sites[i], 2.0 * rows.scores[i][0]);
      all.insert(all.end(), rows.scores.begin(), rows.scores.end());
    });
    return all;
  }

  static std::vector<vesk2::ReplicateResult> replicates_of(const RunCheckpoint& checkpoint, std::uint64_t quartets) {
    std::vector<vesk2::ReplicateResult> all;
    checkpoint.replay_replicates(quartets, [&](vesk2::ReplicateResult replicate) { all.push_back(replicate); });
    return all;
  }

  std::string failure(std::uint64_t fingerprint) {
    try {
      RunCheckpoint checkpoint(path_, fingerprint);
    } catch (const vesk2::InputError& error) {
      return error.message();
    }
    return "";
  }

  // Of a resume of `fingerprint` that replays every save.
  std::string replay_failure(std::uint64_t fingerprint, std::uint64_t quartets = 0) {
    try {
      const RunCheckpoint checkpoint(path_, fingerprint);
      replayed(checkpoint);
      replicates_of(checkpoint, quartets);
    } catch (const vesk2::InputError& error) {
      return error.message();
    }
    return "";
  }

  std::string damaged(const std::string& file) const {
    return "error: the checkpoint " + path_ + " is damaged: " + file + " is missing or not as it was saved; remove " +
           path_ + " and the files " + path_ + ".* to start again\n";
  }

  std::string files() const {
    std::string names;
    DIR* dir = ::opendir(folder_.c_str());
    std::vector<std::string> sorted;
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] != '.') sorted.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    std::sort(sorted.begin(), sorted.end());
    for (const std::string& name : sorted) names += name + " ";
    return names;
  }

  static std::string slurp(const std::string& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
  }

  const std::string folder_ = testing::TempDir() + "vesk2_checkpoint_" + std::to_string(::getpid());
  const std::string path_ = folder_ + "/ck";
};

vesk2::Tree three_taxa_tree() {
  vesk2::Tree tree;
  tree.taxon_count = 3;
  tree.nodes = {{-1, {1, 2, 3}}, {0, {}}, {1, {}}, {2, {}}};
  return tree;
}

// Best splits 0, 1, 2 and a tie, over three words of 32 quartets.
std::vector<std::int8_t> every_choice(std::size_t quartets) {
  std::vector<std::int8_t> best(quartets);
  for (std::size_t q = 0; q < quartets; ++q) best[q] = static_cast<std::int8_t>((q * 7 + q / 5) % 4) - 1;
  return best;
}

TEST_F(Checkpoints, GiveBackWhatWasSavedInOrder) {
  const std::vector<SplitValues> first = {{0.5f, 1.0f, 2.0f}, {0.0f, 0.25f, -1.0f}};
  const std::vector<SplitValues> second = {{3.0f, 2.0f, 1.0f}};
  {
    RunCheckpoint checkpoint(path_, 42);
    EXPECT_EQ(checkpoint.scored(), 0u);
    checkpoint.save_scores(rows_of(first));
    checkpoint.save_scores(rows_of(second));
    checkpoint.save_replicate({three_taxa_tree(), every_choice(70)});
    checkpoint.save_replicate({three_taxa_tree(), every_choice(70)});
  }
  const RunCheckpoint resumed(path_, 42);
  EXPECT_EQ(resumed.scored(), 3u);
  EXPECT_EQ(replayed(resumed), (std::vector<SplitValues>{first[0], first[1], second[0]}));
  ASSERT_EQ(resumed.replicates(), 2u);
  const std::vector<vesk2::ReplicateResult> replicates = replicates_of(resumed, 70);
  ASSERT_EQ(replicates.size(), 2u);
  EXPECT_EQ(replicates[1].best, every_choice(70));
  const vesk2::ReplicateResult& replicate = replicates[0];
  EXPECT_EQ(replicate.best, every_choice(70));
  EXPECT_EQ(replicate.tree.nodes.size(), 4u);
  EXPECT_EQ(replicate.tree.nodes[0].children, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(replicate.tree.nodes[3].taxon, 2);
}

// However many saves, a checkpoint is its list and one file of each kind of
// save, and the list stays four lines that count their bytes.
TEST_F(Checkpoints, KeepThreeFilesHoweverManySaves) {
  std::vector<SplitValues> all;
  {
    RunCheckpoint checkpoint(path_, 11);
    EXPECT_EQ(files(), "ck ");
    for (int save = 0; save < 300; ++save) {
      const std::vector<SplitValues> rows = {{static_cast<float>(save), 1.0f, 2.0f}, {0.5f, 0.25f, -1.0f}};
      checkpoint.save_scores(rows_of(rows));
      all.insert(all.end(), rows.begin(), rows.end());
      if (save % 3 == 0) checkpoint.save_replicate({three_taxa_tree(), every_choice(40)});
      ASSERT_EQ(files(), "ck ck.replicates ck.scores ") << "after save " << save;
    }
  }
  // Each record: its length, two counted vectors of two rows, its digest.
  const std::size_t record = 8 + (8 + 2 * sizeof(SplitValues)) + (8 + 2 * sizeof(double)) + 8;
  struct stat replicates;
  ASSERT_EQ(::stat((path_ + ".replicates").c_str(), &replicates), 0);
  EXPECT_EQ(slurp(path_ + ".scores").size(), 300 * record);
  EXPECT_EQ(slurp(path_), "vesk2-quartets checkpoint 3\nfingerprint b\nscores 600 " + std::to_string(300 * record) +
                              "\nreplicates 100 " + std::to_string(replicates.st_size) + "\n");
  const RunCheckpoint resumed(path_, 11);
  EXPECT_EQ(replayed(resumed), all);
  const std::vector<vesk2::ReplicateResult> saved = replicates_of(resumed, 40);
  ASSERT_EQ(saved.size(), 100u);
  for (const vesk2::ReplicateResult& replicate : saved) EXPECT_EQ(replicate.best, every_choice(40));
}

// A run killed in an append, or after it but before the list counted it,
// resumes from the list: what follows is cut off, and the next save takes
// its place.
TEST_F(Checkpoints, CutOffWhatTheLastAppendLeftUnlisted) {
  {
    RunCheckpoint checkpoint(path_, 7);
    checkpoint.save_scores(rows_of({{1.0f, 2.0f, 3.0f}}));
    checkpoint.save_replicate({three_taxa_tree(), every_choice(33)});
  }
  const std::string list = slurp(path_);
  const std::string scores = slurp(path_ + ".scores");
  const std::string replicates = slurp(path_ + ".replicates");
  {
    RunCheckpoint checkpoint(path_, 7);
    checkpoint.save_scores(rows_of({{4.0f, 5.0f, 6.0f}, {0.0f, 1.0f, 0.0f}}));
    checkpoint.save_replicate({three_taxa_tree(), std::vector<std::int8_t>(33, 2)});
  }
  const std::string appended_scores = slurp(path_ + ".scores");
  const std::string appended_replicates = slurp(path_ + ".replicates");
  const std::size_t scores_tail = appended_scores.size() - scores.size();
  const std::size_t replicates_tail = appended_replicates.size() - replicates.size();
  for (const double torn : {0.0, 0.01, 0.1, 0.5, 0.99, 1.0}) {
    SCOPED_TRACE(std::to_string(torn) + " of the append written");
    const auto kept = [torn](std::size_t tail) {
      return std::max<std::size_t>(1, static_cast<std::size_t>(torn * tail));
    };
    std::ofstream(path_, std::ios::binary) << list;
    std::ofstream(path_ + ".scores", std::ios::binary) << appended_scores.substr(0, scores.size() + kept(scores_tail));
    std::ofstream(path_ + ".replicates", std::ios::binary)
        << appended_replicates.substr(0, replicates.size() + kept(replicates_tail));
    {
      RunCheckpoint resumed(path_, 7);
      EXPECT_EQ(resumed.scored(), 1u);
      EXPECT_EQ(resumed.replicates(), 1u);
      EXPECT_EQ(slurp(path_ + ".scores"), scores);
      EXPECT_EQ(slurp(path_ + ".replicates"), replicates);
      resumed.save_scores(rows_of({{7.0f, 8.0f, 9.0f}}));
      resumed.save_replicate({three_taxa_tree(), std::vector<std::int8_t>(33, 1)});
    }
    const RunCheckpoint again(path_, 7);
    EXPECT_EQ(replayed(again), (std::vector<SplitValues>{{1.0f, 2.0f, 3.0f}, {7.0f, 8.0f, 9.0f}}));
    const std::vector<vesk2::ReplicateResult> saved = replicates_of(again, 33);
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_EQ(saved[0].best, every_choice(33));
    EXPECT_EQ(saved[1].best, std::vector<std::int8_t>(33, 1));
  }
}

// Bytes changed anywhere in what the list counts, first record, last or
// between, or a file cut short of it or missing, are refused, naming the file.
TEST_F(Checkpoints, RefuseADamagedOrMissingFileOfSaves) {
  {
    RunCheckpoint checkpoint(path_, 3);
    checkpoint.save_scores(rows_of({{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}));
    checkpoint.save_scores(rows_of({{7.0f, 8.0f, 9.0f}}));
    checkpoint.save_scores(rows_of({{0.0f, 8.0f, 9.0f}}));
    checkpoint.save_replicate({three_taxa_tree(), every_choice(64)});
    checkpoint.save_replicate({three_taxa_tree(), every_choice(64)});
    checkpoint.save_replicate({three_taxa_tree(), every_choice(64)});
  }
  ASSERT_EQ(replay_failure(3, 64), "");
  for (const std::string& file : {path_ + ".scores", path_ + ".replicates"}) {
    SCOPED_TRACE(file);
    const std::string saved = slurp(file);
    for (const std::size_t at : {std::size_t{0}, std::size_t{7}, std::size_t{8}, saved.size() / 3, saved.size() / 2,
                                 saved.size() - 9, saved.size() - 1}) {
      std::string flipped = saved;
      flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
      std::ofstream(file, std::ios::binary) << flipped;
      EXPECT_EQ(replay_failure(3, 64), damaged(file)) << "byte " << at;
    }
    std::ofstream(file, std::ios::binary) << saved.substr(0, saved.size() - 3);
    EXPECT_EQ(replay_failure(3, 64), damaged(file));
    std::remove(file.c_str());
    EXPECT_EQ(replay_failure(3, 64), damaged(file));
    std::ofstream(file, std::ios::binary) << saved;
  }
  // Each file's records in the other's place.
  const std::string scores = slurp(path_ + ".scores");
  std::ofstream(path_ + ".scores", std::ios::binary) << slurp(path_ + ".replicates");
  std::ofstream(path_ + ".replicates", std::ios::binary) << scores;
  EXPECT_EQ(replay_failure(3, 64), damaged(path_ + ".scores"));
}

TEST_F(Checkpoints, RefuseAnotherRunsCheckpoint) {
  RunCheckpoint(path_, 1).save_scores(rows_of({{1.0f, 2.0f, 3.0f}}));
  EXPECT_EQ(failure(2), "error: the checkpoint " + path_ + " belongs to a run with another input or other options; " +
                            "resume it with that run's command, or remove " + path_ + " and the files " + path_ +
                            ".* to start again\n");
}

TEST_F(Checkpoints, RefuseAReplicateOfAnotherNumberOfQuartets) {
  RunCheckpoint(path_, 5).save_replicate({three_taxa_tree(), every_choice(64)});
  for (const std::uint64_t quartets : {63u, 65u}) {
    SCOPED_TRACE(quartets);
    EXPECT_EQ(replay_failure(5, quartets), damaged(path_ + ".replicates"));
  }
}

// Version 1 kept one bit a quartet, whether the replicate agreed with the
// run: too little for the picture of the replicates' choices. Version 2 kept
// each save in a file of its own.
TEST_F(Checkpoints, RefuseAnEarlierVersionAndLeaveItAsItIs) {
  const std::string earlier[] = {
      "vesk2-quartets checkpoint 1\nfingerprint 2a\nscores 3\nreplicates 1\n",
      "vesk2-quartets checkpoint 2\nfingerprint 2a\nscores 3\nscores 5\nreplicates 1\n",
  };
  for (const std::string& list : earlier) {
    SCOPED_TRACE(list);
    std::ofstream(path_, std::ios::binary) << list;
    std::ofstream(path_ + ".scores-0", std::ios::binary) << "a save of version 2";
    EXPECT_EQ(failure(42), "error: the checkpoint " + path_ +
                               " was written by another version of vesk2-quartets, which this one cannot resume; "
                               "resume it with that version, or remove " +
                               path_ + " and the files " + path_ + ".* to start again\n");
    EXPECT_EQ(slurp(path_), list);
    EXPECT_EQ(files(), "ck ck.scores-0 ");
  }
}

TEST_F(Checkpoints, LeaveAFileThatIsNoCheckpointAsItIs) {
  const std::string alignment = ">a\nACGT\n";
  std::ofstream(path_, std::ios::binary) << alignment;
  EXPECT_EQ(failure(1), "error: " + path_ + " is not a checkpoint of vesk2-quartets, so it is left as it is; " +
                            "give --checkpoint another file\n");
  EXPECT_EQ(slurp(path_), alignment);
}

// The list goes first, so that a run stopped before its files went starts
// afresh over them.
TEST_F(Checkpoints, RemoveTheirOwnFilesAndNoOther) {
  std::ofstream(path_ + ".nwk") << "(a,b,c);\n";
  {
    RunCheckpoint checkpoint(path_, 4);
    checkpoint.save_scores(rows_of({{1.0f, 2.0f, 3.0f}}));
    checkpoint.save_replicate({three_taxa_tree(), every_choice(8)});
    checkpoint.remove();
  }
  EXPECT_EQ(files(), "ck.nwk ");
  RunCheckpoint(path_, 4).remove();
  EXPECT_EQ(files(), "ck.nwk ");
  std::ofstream(path_ + ".scores") << "saves of a run whose list was removed";
  std::ofstream(path_ + ".replicates") << "saves of a run whose list was removed";
  {
    RunCheckpoint afresh(path_, 4);
    EXPECT_EQ(afresh.scored(), 0u);
    afresh.save_scores(rows_of({{4.0f, 5.0f, 6.0f}}));
  }
  EXPECT_EQ(replayed(RunCheckpoint(path_, 4)), (std::vector<SplitValues>{{4.0f, 5.0f, 6.0f}}));
  EXPECT_EQ(replay_failure(4, 8), "");
}

// A link stays, and the checkpoint is kept where it leads: the list in its
// target, the files of saves beside that; removing them leaves the link.
TEST_F(Checkpoints, ThroughALinkLiveWhereTheLinkLeads) {
  const std::string target = folder_ + "/sub/list";
  ASSERT_EQ(::mkdir((folder_ + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("sub/list", path_.c_str()), 0);
  RunCheckpoint checkpoint(path_, 9);
  checkpoint.save_scores(rows_of({{1.0f, 2.0f, 3.0f}}));
  checkpoint.save_replicate({three_taxa_tree(), every_choice(8)});
  const auto link = [&] {
    char text[4096];
    const ssize_t n = ::readlink(path_.c_str(), text, sizeof text);
    return std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0);
  };
  EXPECT_EQ(link(), "sub/list");
  EXPECT_EQ(slurp(target).rfind("vesk2-quartets checkpoint 3\n", 0), 0u);
  EXPECT_FALSE(slurp(target + ".scores").empty());
  EXPECT_FALSE(slurp(target + ".replicates").empty());
  EXPECT_EQ(files(), "ck sub ");
  EXPECT_EQ(replayed(RunCheckpoint(path_, 9)), (std::vector<SplitValues>{{1.0f, 2.0f, 3.0f}}));
  checkpoint.remove();
  EXPECT_EQ(link(), "sub/list");
  EXPECT_EQ(std::system(("test -z \"$(ls -A '" + folder_ + "/sub')\"").c_str()), 0);
}

TEST(CheckpointParts, AreTheNamesBesideTheListComparedAsFiles) {
  const std::string dir = testing::TempDir() + "vesk2_parts_" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("ck", (dir + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("ck.scores", (dir + "/alias").c_str()), 0);
  const std::string ck = dir + "/ck";
  const struct {
    std::string checkpoint;
    std::string path;
    bool part;
  } cases[] = {
      {ck, ck + ".scores", true},
      {ck, ck + ".replicates", true},
      {ck, ck + ".tmp", true},
      {ck, dir + "/./ck.scores", true},
      {ck, dir + "/sub/../ck.replicates", true},
      {ck, dir + "/alias", true},
      {dir + "/link", ck + ".scores", true},
      {dir + "/link", dir + "/link.scores", false},
      {ck, ck, false},
      {ck, ck + ".nwk", false},
      {ck, ck + ".boot", false},
      {ck, ck + ".scores-0", false},
      {ck, ck + ".replicate-1", false},
      {ck, ck + ".replicate", false},
      {ck, ck + ".scores.tmp", false},
      {ck, ck + ".tmp.tmp", false},
      {ck, ck + "scores", false},
      {ck, ck + ".scores.tsv", false},
      {ck, dir + "/sub/ck.scores", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.checkpoint + " and " + c.path);
    EXPECT_EQ(RunCheckpoint::is_part(c.checkpoint, c.path), c.part);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(Packing, RefusesATreeWhoseNodesPointNowhere) {
  vesk2::Tree tree = three_taxa_tree();
  tree.nodes[0].children[1] = 9;
  vesk2::Packer out;
  out.put_tree(tree);
  vesk2::Unpacker in(out.bytes());
  EXPECT_THROW(in.get_tree(), vesk2::Unpacker::Damaged);
}

}  // namespace
