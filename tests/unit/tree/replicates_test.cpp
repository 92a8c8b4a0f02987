#include "vesk2/tree/replicates.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace vesk2 {
namespace {

struct Expected {
  std::array<std::uint16_t, 4> taxa;
  float weight;
};

// A quartet of taxa 3, 5, 7, 9: split 12|34 is 3 5 | 7 9, 13|24 is 3 7 | 5 9,
// 14|23 is 3 9 | 5 7.
TEST(AssemblyQuartets, WeighTheSplitsThatFeedTheTree) {
  const struct {
    std::string name;
    QuartetWeighting weighting;
    SplitValues scores;
    SplitValues weights;
    std::vector<Expected> expected;
    double sites = 0.0;
  } cases[] = {
      {"best, one winner", QuartetWeighting::kBest, {2, 1, 4}, {0.25f, 0.5f, 0.25f}, {{{3, 7, 5, 9}, 0.5f}}},
      {"best, a tie of two",
       QuartetWeighting::kBest,
       {1, 3, 1},
       {0.4f, 0.2f, 0.4f},
       {{{3, 5, 7, 9}, 0.2f}, {{3, 9, 5, 7}, 0.2f}}},
      {"best, a tie of three",
       QuartetWeighting::kBest,
       {1, 1, 1},
       {0.3f, 0.3f, 0.3f},
       {{{3, 5, 7, 9}, 0.1f}, {{3, 7, 5, 9}, 0.1f}, {{3, 9, 5, 7}, 0.1f}}},
      {"all",
       QuartetWeighting::kAll,
       {2, 1, 4},
       {0.25f, 0.5f, 0.25f},
       {{{3, 5, 7, 9}, 0.25f}, {{3, 7, 5, 9}, 0.5f}, {{3, 9, 5, 7}, 0.25f}}},
      {"all, with no weight on two splits", QuartetWeighting::kAll, {0, 1, 1}, {1, 0, 0}, {{{3, 5, 7, 9}, 1}}},
      {"a score that is not a number tells nothing", QuartetWeighting::kAll, {NAN, NAN, NAN}, {NAN, NAN, NAN}, {}},
      // Vesk2's score, one partition: over 4 sites the supports of scores 0,
      // ln 2 and infinity are 1, exp(-2.1) and exp(-4.2) over their sum.
      {"support, whatever the weights",
       QuartetWeighting::kSupport,
       {0, 0.6931472f, INFINITY},
       {0.1f, 0.2f, 0.7f},
       {{{3, 5, 7, 9}, 0.87915797f}, {{3, 7, 5, 9}, 0.10765855f}, {{3, 9, 5, 7}, 0.01318348f}},
       4.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssemblyQuartets quartets(c.weighting, ScoreReading{});
    quartets.add({{3, 5, 7, 9}, c.scores, c.weights, c.sites, {}});
    ASSERT_EQ(quartets.quartets().size(), c.expected.size());
    for (std::size_t q = 0; q < c.expected.size(); ++q) {
      EXPECT_EQ(quartets.quartets()[q].taxa, c.expected[q].taxa);
      EXPECT_FLOAT_EQ(quartets.quartets()[q].weight, c.expected[q].weight);
    }
  }
}

// Four replicates of three quartets: the first always 12|34, the second
// 13|24 twice, 14|23 once and a tie once, the third tied twice and 14|23
// twice.
TEST(SplitChoices, CountEachSplitChosenAndShareTheTiesAlike) {
  const std::vector<std::vector<std::int8_t>> replicates = {{0, 1, -1}, {0, 2, -1}, {0, 1, 2}, {0, -1, 2}};
  const struct {
    std::uint64_t chose[3][4];  // per quartet: 12|34, 13|24, 14|23, a tie
    SplitValues shares[3];
  } expected = {{{4, 0, 0, 0}, {0, 2, 1, 1}, {0, 0, 2, 2}},
                {{1, 0, 0}, {1.0f / 12, 7.0f / 12, 4.0f / 12}, {2.0f / 12, 2.0f / 12, 8.0f / 12}}};
  for (const std::uint64_t room : {std::uint64_t{4}, SplitChoices::kMostNarrowReplicates + 1}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " replicates");
    SplitChoices choices(3, room);
    for (const auto& best : replicates) choices.add(best);
    EXPECT_EQ(choices.quartets(), 3u);
    EXPECT_EQ(choices.replicates(), 4u);
    for (std::uint64_t q = 0; q < 3; ++q) {
      for (int s = 0; s < 3; ++s) EXPECT_EQ(choices.chose(q, s), expected.chose[q][s]) << q << " " << s;
      EXPECT_EQ(choices.chose(q, -1), expected.chose[q][3]) << q;
      for (int s = 0; s < 3; ++s) EXPECT_FLOAT_EQ(choices.shares(q)[s], expected.shares[q][s]) << q << " " << s;
    }
    EXPECT_EQ(choices.shares(0), (SplitValues{1, 0, 0})) << "a corner exactly";
  }
}

// Past 16 bits a count goes on: 65537 replicates all choosing 13|24.
TEST(SplitChoices, CountPastSixteenBitsWhenMadeRoomFor) {
  const std::uint64_t replicates = SplitChoices::kMostNarrowReplicates + 2;
  SplitChoices choices(1, replicates);
  for (std::uint64_t r = 0; r < replicates; ++r) choices.add({1});
  EXPECT_EQ(choices.chose(0, 1), replicates);
  EXPECT_EQ(choices.chose(0, -1), 0u);
}

}  // namespace
}  // namespace vesk2
