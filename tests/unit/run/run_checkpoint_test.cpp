#include "vesk2/run/run_checkpoint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "run/packing.h"
#include "vesk2/common/input_error.h"

namespace {

using vesk2::RunCheckpoint;
using vesk2::SplitValues;

class Checkpoints : public testing::Test {
 protected:
  void TearDown() override {
    for (const char* suffix : {"", ".scores-0", ".scores-1", ".replicate-0", ".replicate-1", ".tmp"}) {
      std::remove((path_ + suffix).c_str());
    }
  }

  // Each row's sites are twice its first score, so that a replay shows
  // whether the two stayed together.
  static vesk2::ScoreRows rows_of(const std::vector<SplitValues>& scores) {
    vesk2::ScoreRows rows;
    rows.scores = scores;
    for (const SplitValues& row : scores) rows.sites.push_back(2.0 * row[0]);
    return rows;
  }

  std::vector<SplitValues> replayed(const RunCheckpoint& checkpoint) {
    std::vector<SplitValues> all;
    checkpoint.replay_scores([&](const vesk2::ScoreRows& rows) {
      for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows.sites[i], 2.0 * rows.scores[i][0]);
      all.insert(all.end(), rows.scores.begin(), rows.scores.end());
    });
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

  static std::string slurp(const std::string& path) {
    std::ostringstream bytes;
    bytes << std::ifstream(path, std::ios::binary).rdbuf();
    return bytes.str();
  }

  const std::string path_ = testing::TempDir() + "vesk2_checkpoint_" + std::to_string(::getpid());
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
    checkpoint.save_replicate({three_taxa_tree(), {}});
  }
  const RunCheckpoint resumed(path_, 42);
  EXPECT_EQ(resumed.scored(), 3u);
  EXPECT_EQ(replayed(resumed), (std::vector<SplitValues>{first[0], first[1], second[0]}));
  ASSERT_EQ(resumed.replicates(), 2u);
  EXPECT_EQ(resumed.replicate(1, 0).best, std::vector<std::int8_t>{});
  const vesk2::ReplicateResult replicate = resumed.replicate(0, 70);
  EXPECT_EQ(replicate.best, every_choice(70));
  EXPECT_EQ(replicate.tree.nodes.size(), 4u);
  EXPECT_EQ(replicate.tree.nodes[0].children, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(replicate.tree.nodes[3].taxon, 2);
}

// A run killed after writing a file but before listing it resumes from the
// list, and its next save takes the unlisted file's place.
TEST_F(Checkpoints, IgnoreWhatWasWrittenButNotListed) {
  {
    RunCheckpoint checkpoint(path_, 7);
    checkpoint.save_scores(rows_of({{1.0f, 2.0f, 3.0f}}));
  }
  const std::string list = slurp(path_);
  {
    RunCheckpoint checkpoint(path_, 7);
    checkpoint.save_scores(rows_of({{4.0f, 5.0f, 6.0f}}));
  }
  std::ofstream(path_, std::ios::binary) << list;
  RunCheckpoint resumed(path_, 7);
  EXPECT_EQ(resumed.scored(), 1u);
  resumed.save_scores(rows_of({{7.0f, 8.0f, 9.0f}}));
  EXPECT_EQ(replayed(RunCheckpoint(path_, 7)), (std::vector<SplitValues>{{1.0f, 2.0f, 3.0f}, {7.0f, 8.0f, 9.0f}}));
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
    try {
      RunCheckpoint(path_, 5).replicate(0, quartets);
      ADD_FAILURE() << quartets << " quartets read";
    } catch (const vesk2::InputError& error) {
      EXPECT_EQ(error.message(), "error: the checkpoint " + path_ + " is damaged: " + path_ +
                                     ".replicate-0 is missing or not as it was saved; remove " + path_ +
                                     " and the files " + path_ + ".* to start again\n");
    }
  }
}

// Version 1 kept one bit a quartet, whether the replicate agreed with the
// run: too little for the picture of the replicates' choices.
TEST_F(Checkpoints, RefuseAnEarlierVersionAndLeaveItAsItIs) {
  const std::string list = "vesk2-quartets checkpoint 1\nfingerprint 2a\nscores 3\nreplicates 1\n";
  std::ofstream(path_, std::ios::binary) << list;
  EXPECT_EQ(failure(42), "error: the checkpoint " + path_ +
                             " was written by another version of vesk2-quartets, which this one cannot resume; "
                             "resume it with that version, or remove " +
                             path_ + " and the files " + path_ + ".* to start again\n");
  EXPECT_EQ(slurp(path_), list);
}

TEST_F(Checkpoints, LeaveAFileThatIsNoCheckpointAsItIs) {
  const std::string alignment = ">a\nACGT\n";
  std::ofstream(path_, std::ios::binary) << alignment;
  EXPECT_EQ(failure(1), "error: " + path_ + " is not a checkpoint of vesk2-quartets, so it is left as it is; " +
                            "give --checkpoint another file\n");
  EXPECT_EQ(slurp(path_), alignment);
}

TEST_F(Checkpoints, RefuseADamagedOrMissingPart) {
  const std::string damaged = "error: the checkpoint " + path_ + " is damaged: " + path_ +
                              ".scores-0 is missing or not as it was saved; remove " + path_ + " and the files " +
                              path_ + ".* to start again\n";
  RunCheckpoint(path_, 3).save_scores(rows_of({{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}}));
  const std::string segment = slurp(path_ + ".scores-0");
  const auto replay_failure = [&] {
    try {
      replayed(RunCheckpoint(path_, 3));
    } catch (const vesk2::InputError& error) {
      return error.message();
    }
    return std::string();
  };
  for (std::size_t at : {std::size_t{0}, std::size_t{20}, segment.size() / 2, segment.size() - 1}) {
    std::string flipped = segment;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x10);
    std::ofstream(path_ + ".scores-0", std::ios::binary) << flipped;
    EXPECT_EQ(replay_failure(), damaged) << "byte " << at;
  }
  std::ofstream(path_ + ".scores-0", std::ios::binary) << segment.substr(0, segment.size() - 3);
  EXPECT_EQ(replay_failure(), damaged);
  std::remove((path_ + ".scores-0").c_str());
  EXPECT_EQ(replay_failure(), damaged);
}

// A link stays, and the checkpoint is kept where it leads: the list in its
// target, the parts beside that.
TEST_F(Checkpoints, ThroughALinkLiveWhereTheLinkLeads) {
  const std::string name = path_.substr(path_.rfind('/') + 1);
  const std::string target = path_ + "_folder/list";
  ASSERT_EQ(::mkdir((path_ + "_folder").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((name + "_folder/list").c_str(), path_.c_str()), 0);
  RunCheckpoint(path_, 9).save_scores(rows_of({{1.0f, 2.0f, 3.0f}}));
  char text[4096];
  const ssize_t n = ::readlink(path_.c_str(), text, sizeof text);
  EXPECT_EQ(std::string(text, n > 0 ? static_cast<std::size_t>(n) : 0), name + "_folder/list");
  EXPECT_EQ(slurp(target).rfind("vesk2-quartets checkpoint 2\n", 0), 0u);
  EXPECT_FALSE(slurp(target + ".scores-0").empty());
  EXPECT_FALSE(std::ifstream(path_ + ".scores-0").good());
  EXPECT_EQ(replayed(RunCheckpoint(path_, 9)), (std::vector<SplitValues>{{1.0f, 2.0f, 3.0f}}));
  std::system(("rm -rf '" + path_ + "_folder'").c_str());
}

TEST(CheckpointParts, AreTheNamesBesideTheListComparedAsFiles) {
  const std::string dir = testing::TempDir() + "vesk2_parts_" + std::to_string(::getpid());
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("ck", (dir + "/link").c_str()), 0);
  ASSERT_EQ(::symlink("ck.scores-0", (dir + "/alias").c_str()), 0);
  const std::string ck = dir + "/ck";
  const struct {
    std::string checkpoint;
    std::string path;
    bool part;
  } cases[] = {
      {ck, ck + ".scores-0", true},
      {ck, ck + ".scores-17", true},
      {ck, ck + ".replicate-3", true},
      {ck, ck + ".tmp", true},
      {ck, ck + ".scores-2.tmp", true},
      {ck, ck + ".replicate-0.tmp", true},
      {ck, dir + "/./ck.scores-1", true},
      {ck, dir + "/sub/../ck.replicate-1", true},
      {ck, dir + "/alias", true},
      {dir + "/link", ck + ".scores-4", true},
      {dir + "/link", dir + "/link.scores-4", false},
      {ck, ck, false},
      {ck, ck + ".nwk", false},
      {ck, ck + ".boot", false},
      {ck, ck + ".scores-01", false},
      {ck, ck + ".scores-", false},
      {ck, ck + ".scores-x", false},
      {ck, ck + ".scores-0.tmp.tmp", false},
      {ck, ck + ".tmp-0", false},
      {ck, ck + "scores-0", false},
      {ck, ck + ".scores", false},
      {ck, dir + "/sub/ck.scores-0", false},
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
