#include "vesk2/quartet_score.h"

#include <gtest/gtest.h>

#include <vector>

namespace vesk2 {
namespace {

TEST(SplitWeights, InverseScoresNormalised) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SplitValues weights = split_weights(c.scores);
    for (int s = 0; s < 3; ++s) EXPECT_FLOAT_EQ(weights[s], c.weights[s]);
  }
}

}  // namespace
}  // namespace vesk2
