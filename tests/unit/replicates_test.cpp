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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AssemblyQuartets quartets(c.weighting);
    quartets.add({{3, 5, 7, 9}, c.scores, c.weights, 0.0, {}});
    ASSERT_EQ(quartets.quartets().size(), c.expected.size());
    for (std::size_t q = 0; q < c.expected.size(); ++q) {
      EXPECT_EQ(quartets.quartets()[q].taxa, c.expected[q].taxa);
      EXPECT_FLOAT_EQ(quartets.quartets()[q].weight, c.expected[q].weight);
    }
  }
}

}  // namespace
}  // namespace vesk2
