#include "vesk2/quartets/quartet_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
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

// Sites enough that k sqrt(N) (exp(-low) - exp(-high)) is `exponent`,
// whatever the sharpness k.
double sites_for(const ScoreReading& reading, double exponent, double low, double high) {
  const double root = exponent / (support_sharpness(reading) * (std::exp(-low) - std::exp(-high)));
  return root * root;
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

// Vesk2's score with one partition (k = 2.10), scores 0, ln 2 and infinite
// over 4 sites: X = 2 (1 - 1, 1 - 1/2, 1 - 0) = 0, 1, 2, so the supports are
// 1, exp(-2.1), exp(-4.2) over their sum 1.137452.
TEST(QuartetSupport, IsTheNormalisedExponentialOfTheScoresCloseness) {
  const ScoreReading& reading = kReadings[0];
  const float inf = std::numeric_limits<float>::infinity();
  const SplitValues support = quartet_support({0.0f, static_cast<float>(std::log(2.0)), inf}, 4.0, reading);
  EXPECT_NEAR(support[0], 0.879158, 1e-6);
  EXPECT_NEAR(support[1], 0.107659, 1e-6);
  EXPECT_NEAR(support[2], 0.013183, 1e-6);
}

// The sharpness of each score as fitted; svd's is linear in the rank.
// The same case in logs: -k X_i - ln 1.137452. Where the support of a far
// split rounds to 0 its log stays -k X_i less the log of the sum, here 2
// for two lowest alike: X = 10^4 (1 - exp(-1)) = 6321.21, so -13275.2.
TEST(QuartetSupport, ItsLogHoldsWhatTheSupportRoundsToZero) {
  const ScoreReading& reading = kReadings[0];
  const float inf = std::numeric_limits<float>::infinity();
  const SplitValues logs = quartet_log_support({0.0f, static_cast<float>(std::log(2.0)), inf}, 4.0, reading);
  const double log_sum = std::log(1.137452);
  EXPECT_NEAR(logs[0], -log_sum, 1e-5);
  EXPECT_NEAR(logs[1], -2.1 - log_sum, 1e-5);
  EXPECT_NEAR(logs[2], -4.2 - log_sum, 1e-5);
  const SplitValues far = quartet_log_support({0.0f, 0.0f, 1.0f}, 1e8, reading);
  EXPECT_EQ(quartet_support({0.0f, 0.0f, 1.0f}, 1e8, reading)[2], 0.0f);
  EXPECT_NEAR(far[0], -std::log(2.0), 1e-6);
  EXPECT_NEAR(far[2], -2.1 * 1e4 * (1 - std::exp(-1.0)) - std::log(2.0), 0.01);
  const SplitValues unknown = quartet_log_support({0.1f, 0.2f, 0.3f}, 0.0, reading);
  for (const float log_third : unknown) EXPECT_NEAR(log_third, -std::log(3.0), 1e-6);
}

TEST(QuartetSupport, SharpnessFollowsTheScoreItsPartitionsAndItsRank) {
  ScoreReading reading;
  for (const auto& [partitions, k] : {std::pair{1, 2.10}, {2, 2.42}, {3, 2.73}}) {
    reading.partitions = partitions;
    EXPECT_DOUBLE_EQ(support_sharpness(reading), k);
  }
  reading.score = ScoreKind::kSvd;
  for (const auto& [rank, k] : {std::pair{4, 6.60}, {10, 13.5}, {7, 10.05}, {1, 3.15}}) {
    reading.rank = rank;
    EXPECT_NEAR(support_sharpness(reading), k, 1e-12) << "rank " << rank;
  }
  reading.score = ScoreKind::kParalinear;
  EXPECT_DOUBLE_EQ(support_sharpness(reading), 3.88);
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
      // X of an infinite score is sqrt(N) exp(-s_min): 0.980199, 0.496585, 0.740818.
      {"an infinite score", {0.02f, inf, 0.02f}, 1.0, {0.470001f, 0.059998f, 0.470001f}},
      {"two infinite", {inf, inf, 0.7f}, 1.0, {0.206730f, 0.206730f, 0.586540f}},
      {"a score not a number as infinite", {nan, 0.3f, 0.3f}, 1.0, {0.095447f, 0.452276f, 0.452276f}},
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

// The sharpness the program uses is the calibration study's fitted k, to
// the three significant figures it is written with: within half a unit of
// that last figure, plus the table's own rounding to four figures.
TEST(QuartetSupport, SharpnessIsTheCalibrationStudysChosenConstant) {
  std::ifstream table(VESK2_CALIBRATION_TABLE);
  ASSERT_TRUE(table) << VESK2_CALIBRATION_TABLE;
  const std::map<std::string, ScoreReading> reading_of = {
      {"vesk2-p1", {StateReading::kDna, AmbiguityReading::kSkip, 1, false, ScoreKind::kVesk2, 4}},
      {"vesk2-p2", {StateReading::kDna, AmbiguityReading::kSkip, 2, false, ScoreKind::kVesk2, 8}},
      {"vesk2-p3", {StateReading::kDna, AmbiguityReading::kSkip, 3, false, ScoreKind::kVesk2, 12}},
      {"svd-r4", {StateReading::kDna, AmbiguityReading::kSkip, 1, false, ScoreKind::kSvd, 4}},
      {"svd-r10", {StateReading::kDna, AmbiguityReading::kSkip, 1, false, ScoreKind::kSvd, 10}},
      {"paralinear", {StateReading::kDna, AmbiguityReading::kSkip, 1, false, ScoreKind::kParalinear, 4}},
  };
  const auto half_unit_of_figure = [](double value, int figures) {
    return 0.5 * std::pow(10.0, std::floor(std::log10(value)) - (figures - 1));
  };
  std::string line;
  std::getline(table, line);
  std::set<std::string> checked;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::vector<std::string> row;
    for (std::string field; std::getline(fields, field, '\t');) row.push_back(field);
    ASSERT_EQ(row.size(), 15u) << line;
    if (row[14] != "yes") continue;
    SCOPED_TRACE(row[0]);
    ASSERT_EQ(reading_of.count(row[0]), 1u);
    const double fitted = std::stod(row[2]);
    const double used = support_sharpness(reading_of.at(row[0]));
    EXPECT_LE(std::abs(used - fitted), half_unit_of_figure(used, 3) + half_unit_of_figure(fitted, 4)) << used;
    checked.insert(row[0]);
  }
  EXPECT_EQ(checked.size(), reading_of.size());
}

}  // namespace
}  // namespace vesk2
