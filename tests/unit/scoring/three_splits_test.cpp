#include "vesk2/scoring/three_splits.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "random_patterns.h"
#include "reference_scoring.h"

namespace vesk2 {
namespace {

TEST(SplitWeights, InverseScoresNormalised) {
  constexpr float kInfinite = std::numeric_limits<float>::infinity();
  struct Case {
    const char* label;
    SplitValues scores;
    SplitValues weights;
  };
  const std::vector<Case> cases = {
      {"worked example", {2.5f, 1.25f, 5.0f}, {0.4f / 1.4f, 0.8f / 1.4f, 0.2f / 1.4f}},
      {"equal scores", {0.7f, 0.7f, 0.7f}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
      {"one zero score takes all", {0.5f, 0.0f, 2.0f}, {0.0f, 1.0f, 0.0f}},
      {"two zero scores share", {0.0f, 3.0f, 0.0f}, {0.5f, 0.0f, 0.5f}},
      {"three zero scores", {0.0f, 0.0f, 0.0f}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
      {"an infinite score weighs nothing", {1.0f, kInfinite, 3.0f}, {0.75f, 0.0f, 0.25f}},
      {"two infinite scores", {kInfinite, 2.0f, kInfinite}, {0.0f, 1.0f, 0.0f}},
      {"three infinite scores", {kInfinite, kInfinite, kInfinite}, {1.0f / 3, 1.0f / 3, 1.0f / 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SplitValues weights = split_weights(c.scores);
    for (int s = 0; s < 3; ++s) EXPECT_FLOAT_EQ(weights[s], c.weights[s]);
  }
}

// Columns drawn from eight hidden classes: in each, taxon 1 is fixed, taxon 3
// independent of taxa 2 and 4, and taxon 2 one of two letters. So 12|34 has
// eight row keys, 13|24 is a sum of eight products (exact rank 6 here, on 13 x
// 15 and 12 x 15 normalised matrices), and 14|23 has rank 10: with two
// partitions the first two score 0 and share the weight.
TEST(ScoreSplits, SplitsOfExactRankWithinTheCutShareTheWeight) {
  const std::vector<std::pair<std::string, std::uint64_t>> columns = {
      {"GGTG", 3},  {"GGTA", 3}, {"GTTT", 3},  {"GTTC", 3}, {"GGGG", 7}, {"GGGA", 7}, {"GTGT", 7}, {"GTGC", 7},
      {"GGCC", 3},  {"GGCT", 3}, {"GTCG", 3},  {"GTCA", 3}, {"GGAC", 3}, {"GGAT", 3}, {"GTAG", 3}, {"GTAA", 3},
      {"CCTG", 5},  {"CCTT", 5}, {"CGTT", 5},  {"CGTA", 5}, {"CCAG", 5}, {"CCAT", 5}, {"CGAT", 5}, {"CGAA", 5},
      {"AAAG", 8},  {"AAAC", 3}, {"ACAT", 8},  {"ACAG", 3}, {"AATG", 7}, {"AATC", 7}, {"ACTT", 7}, {"ACTG", 7},
      {"AAGG", 12}, {"AAGC", 7}, {"ACGT", 12}, {"ACGG", 7}, {"AACA", 5}, {"AACG", 5}, {"ACCC", 5}, {"ACCT", 5},
      {"AAAA", 5},  {"ACAC", 5}, {"AAGA", 5},  {"ACGC", 5}, {"GGCG", 4}, {"GGCA", 4}, {"GTCT", 4}, {"GTCC", 4},
      {"TTTG", 4},  {"TTTT", 4}, {"TATT", 4},  {"TATA", 4}, {"TTCG", 4}, {"TTCT", 4}, {"TACT", 4}, {"TACA", 4},
      {"TTAG", 4},  {"TTAT", 4}, {"TAAT", 4},  {"TAAA", 4},
  };
  const PatternCounts counts(columns.begin(), columns.end());
  const SplitValues scores = score_splits(counts, 2);
  EXPECT_EQ(scores[0], 0.0f);
  EXPECT_EQ(scores[1], 0.0f);
  EXPECT_GT(scores[2], 1e-3f);
  const SplitValues weights = split_weights(scores);
  EXPECT_EQ(weights, (SplitValues{0.5f, 0.5f, 0.0f}));
  EXPECT_GT(score_splits(counts, 1)[1], 1e-3f);  // rank 6 is above the cut of one partition
}

TEST(ScoreSplits, SameBitsAsPlainComputation) {
  for (const LabelledCounts& table : assorted_pattern_tables()) {
    for (const int partitions : {0, 1, 2, 3}) {
      SCOPED_TRACE(std::string(table.label) + ", partitions " + std::to_string(partitions));
      const SplitValues scores = score_splits(table.counts, partitions);
      const SplitValues expected = reference::score_splits(table.counts, partitions);
      EXPECT_EQ(std::memcmp(scores.data(), expected.data(), sizeof scores), 0)
          << scores[0] << " " << scores[1] << " " << scores[2] << " vs " << expected[0] << " " << expected[1] << " "
          << expected[2];
    }
  }
}

class RecordedProgress final : public Progress {
 public:
  void reading(std::uint64_t, std::uint64_t) override {}
  void counting(unsigned) override {}
  void scoring(unsigned done, unsigned total) override { calls.emplace_back(done, total); }
  std::vector<std::pair<unsigned, unsigned>> calls;
};

TEST(ScoreSplits, ToldProgressOnlyForLargeMatrices) {
  // Over 34 letters most pairs of them turn up as row keys and column keys.
  std::mt19937 generator(1);
  std::uniform_int_distribution<int> letter('0', '0' + 33);
  PatternCounts wide;
  for (int c = 0; c < 5000; ++c) {
    std::string pattern(kTaxa, ' ');
    for (char& x : pattern) x = static_cast<char>(letter(generator));
    ++wide[pattern];
  }
  RecordedProgress progress;
  score_splits(wide, 1, &progress);
  EXPECT_EQ(progress.calls,
            (std::vector<std::pair<unsigned, unsigned>>{{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}}));

  RecordedProgress small;
  score_splits(PatternCounts{{"ACGT", 5}, {"AAAA", 9}}, 1, &small);
  EXPECT_TRUE(small.calls.empty());
}

}  // namespace
}  // namespace vesk2
