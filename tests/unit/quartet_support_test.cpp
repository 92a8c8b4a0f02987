#include "vesk2/quartets/quartet_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace vesk2 {
namespace {

const std::vector<ScoreReading> kReadings = {
    {StateReading::kDna, AmbiguityReading::kSkip, 1, false, ScoreKind::kVesk2, 4},
    {StateReading::kDna, AmbiguityReading::kSkip, 1, false, ScoreKind::kSvd, 4},
    {StateReading::kDna, AmbiguityReading::kSkip, 1, false, ScoreKind::kParalinear, 4},
};

std::string name_of(const ScoreReading& reading) {
  return "score kind " + std::to_string(static_cast<int>(reading.score));
}

// Sites enough that k N (s_i^2 - s_min^2) is `exponent` between the scores
// given, whatever the sharpness k.
double sites_for(const ScoreReading& reading, double exponent, double low, double high) {
  return exponent / (support_sharpness(reading) * (high * high - low * low));
}

TEST(QuartetSupport, SumsToOneAndKeepsTheOrderOfTheScores) {
  const std::vector<SplitValues> scores = {
      {0.1f, 0.2f, 0.3f}, {0.3f, 0.05f, 0.2f}, {0.5f, 0.45f, 0.4f}, {0.0f, 0.01f, 0.02f}, {0.25f, 0.25f, 0.3f}};
  for (const ScoreReading& reading : kReadings) {
    SCOPED_TRACE(name_of(reading));
    for (const SplitValues& s : scores) {
      const SplitValues support = quartet_support(s, sites_for(reading, 2.0, 0.1, 0.2), reading);
      EXPECT_NEAR(support[0] + support[1] + support[2], 1.0, 1e-6);
      for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
          if (s[i] < s[j]) {
            EXPECT_GT(support[i], support[j]) << s[i] << " against " << s[j];
          }
          if (s[i] == s[j]) {
            EXPECT_EQ(support[i], support[j]) << s[i] << " against " << s[j];
          }
        }
      }
    }
  }
}

// Scores 0.1, 0.2, 0.3 over 100 sites: exponents 0, -100 k (0.04 - 0.01) and
// -100 k (0.09 - 0.01).
TEST(QuartetSupport, IsTheNormalisedExponentialOfTheSquaredScores) {
  for (const ScoreReading& reading : kReadings) {
    SCOPED_TRACE(name_of(reading));
    const double k = support_sharpness(reading);
    EXPECT_GT(k, 0.0);
    const double second = std::exp(-3.0 * k);
    const double third = std::exp(-8.0 * k);
    const double sum = 1.0 + second + third;
    const SplitValues support = quartet_support({0.1f, 0.2f, 0.3f}, 100.0, reading);
    EXPECT_NEAR(support[0], 1.0 / sum, 1e-6);
    EXPECT_NEAR(support[1], second / sum, 1e-6);
    EXPECT_NEAR(support[2], third / sum, 1e-6);
  }
}

TEST(QuartetSupport, ResolvesAClearQuartetAndSharesTiesAndTheUnknown) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const ScoreReading& reading = kReadings[0];
  const double sites = sites_for(reading, 100.0, 0.02, 0.2);
  const float third = 1.0f / 3;
  struct Case {
    const char* label;
    SplitValues scores;
    double sites;
    SplitValues support;
  };
  const std::vector<Case> cases = {
      {"the two others far above the lowest", {0.2f, 0.02f, 0.2f}, sites, {0, 1, 0}},
      {"two lowest alike", {0.02f, 0.02f, 0.2f}, sites, {0.5f, 0.5f, 0}},
      {"three alike", {0.1f, 0.1f, 0.1f}, sites, {third, third, third}},
      {"an infinite score", {0.02f, inf, 0.02f}, 1.0, {0.5f, 0, 0.5f}},
      {"a score not a number", {nan, 0.3f, 0.3f}, 1.0, {0, 0.5f, 0.5f}},
      {"two infinite", {inf, inf, 0.7f}, 1.0, {0, 0, 1}},
      {"three infinite", {inf, inf, inf}, sites, {third, third, third}},
      {"none a number", {nan, nan, nan}, sites, {third, third, third}},
      {"infinite and not a number", {inf, nan, inf}, sites, {third, third, third}},
      {"no sites", {0.02f, 0.2f, 0.2f}, 0.0, {third, third, third}},
      {"sites not a number", {0.02f, 0.2f, 0.2f}, std::nan(""), {third, third, third}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const SplitValues support = quartet_support(c.scores, c.sites, reading);
    for (int s = 0; s < 3; ++s) EXPECT_NEAR(support[s], c.support[s], 1e-6) << "split " << s;
  }
}

}  // namespace
}  // namespace vesk2
