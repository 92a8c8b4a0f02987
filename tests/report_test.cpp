#include "report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace vesk2 {
namespace {

std::string format(const SplitValues& scores, const SplitValues& weights) {
  std::ostringstream out;
  write_report(out, {"t1", "t 2", "t3", "t4"}, scores, weights);
  return out.str();
}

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

TEST(WriteReport, LayoutAndNumberFormat) {
  EXPECT_EQ(format({2.5f, 1.25f, 5.0f}, split_weights({2.5f, 1.25f, 5.0f})),
            "\n\n"
            "Taxa 1: t1\nTaxa 2: t 2\nTaxa 3: t3\nTaxa 4: t4\n"
            "\n\n"
            "Topologies : \t12|34 \t \t 13|24 \t \t 14|23\n"
            "scores : \t2.5\t 1.25\t 5\n"
            "weights : \t0.285714\t 0.571429\t 0.142857\n");
  const std::string odd = format({1234567.0f, 0.00001f, 0.0f}, {NAN, 1.0f / 3, 0.0f});
  EXPECT_NE(odd.find("scores : \t1.23457e+06\t 1e-05\t 0\n"), std::string::npos) << odd;
  EXPECT_NE(odd.find("weights : \tnan\t 0.333333\t 0\n"), std::string::npos) << odd;
}

}  // namespace
}  // namespace vesk2
