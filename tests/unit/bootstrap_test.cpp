#include "vesk2/tree/bootstrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace vesk2 {
namespace {

using Weights = std::vector<std::uint64_t>;

std::uint64_t total(const Weights& weights) {
  return std::accumulate(weights.begin(), weights.end(), std::uint64_t{0});
}

TEST(BootstrapWeights, EveryReplicateHoldsAllSitesAndNoneOnEmptyColumns) {
  const std::vector<Weights> cases = {
      {}, {7}, {0, 5, 0}, Weights(1000, 1), {1, 2, 3, 0, 4, 100000, 9, 0}, {600000000, 300000000, 99999993, 7},
  };
  for (const auto& weights : cases) {
    SCOPED_TRACE(weights.size());
    for (std::uint64_t replicate = 0; replicate < 20; ++replicate) {
      const Weights drawn = bootstrap_weights(weights, 1, replicate);
      ASSERT_EQ(drawn.size(), weights.size());
      EXPECT_EQ(total(drawn), total(weights));
      for (std::size_t i = 0; i < weights.size(); ++i) {
        if (weights[i] == 0) {
          EXPECT_EQ(drawn[i], 0u);
        }
      }
    }
  }
  EXPECT_EQ(bootstrap_weights({0, 5, 0}, 3, 9), (Weights{0, 5, 0}));
}

TEST(BootstrapWeights, ReplicateDependsOnSeedAndIndexAlone) {
  const Weights weights(500, 2);
  std::vector<Weights> on_threads(8);
  std::vector<std::thread> threads;
  // Replicates computed in reverse order, four at a time, on other threads.
  for (int r = 7; r >= 0; --r) threads.emplace_back([&, r] { on_threads[r] = bootstrap_weights(weights, 42, r); });
  for (auto& thread : threads) thread.join();
  for (std::uint64_t r = 0; r < 8; ++r) EXPECT_EQ(bootstrap_weights(weights, 42, r), on_threads[r]) << r;

  EXPECT_NE(bootstrap_weights(weights, 42, 0), bootstrap_weights(weights, 43, 0));
  EXPECT_NE(bootstrap_weights(weights, 42, 0), bootstrap_weights(weights, 42, 1));
  EXPECT_NE(bootstrap_weights(weights, 0, 1), bootstrap_weights(weights, 1, 0));
}

// Each column's count is Binomial(S, w / S): its mean and variance over many
// replicates, within six standard errors.
TEST(BootstrapWeights, ColumnCountsHaveBinomialMeanAndVariance) {
  const std::vector<Weights> cases = {
      {500, 300, 150, 40, 9, 1},
      {600000000, 300000000, 99999993, 7},
      Weights(30, 1),
  };
  constexpr int kReplicates = 4000;
  for (const auto& weights : cases) {
    SCOPED_TRACE(weights.size());
    const double sites = static_cast<double>(total(weights));
    std::vector<double> sum(weights.size(), 0.0), sum_squares(weights.size(), 0.0);
    for (int r = 0; r < kReplicates; ++r) {
      const Weights drawn = bootstrap_weights(weights, 7, r);
      for (std::size_t i = 0; i < weights.size(); ++i) {
        sum[i] += static_cast<double>(drawn[i]);
        sum_squares[i] += static_cast<double>(drawn[i]) * static_cast<double>(drawn[i]);
      }
    }
    for (std::size_t i = 0; i < weights.size(); ++i) {
      const double p = static_cast<double>(weights[i]) / sites;
      const double variance = sites * p * (1 - p);
      const double mean = sum[i] / kReplicates;
      const double sample_variance = sum_squares[i] / kReplicates - mean * mean;
      EXPECT_NEAR(mean, static_cast<double>(weights[i]), 6 * std::sqrt(variance / kReplicates)) << i;
      // The sample variance's standard error is about variance * sqrt(2 / R) when the counts are near normal.
      if (variance > 5) {
        EXPECT_NEAR(sample_variance, variance, 6 * variance * std::sqrt(2.0 / kReplicates)) << i;
      }
    }
  }
}

// The first column's count against the exact binomial distribution, by a
// chi-square statistic far beyond its chance range.
TEST(BootstrapWeights, FirstColumnFollowsTheBinomialDistribution) {
  struct Case {
    const char* label;
    Weights weights;
  };
  const std::vector<Case> cases = {
      {"few expected, counted by gaps", {1, 3}},
      {"half, by rejection", {20, 20}},
      {"rare side, by rejection", {30, 170}},
      {"common side, by rejection of the rare one", {170, 30}},
  };
  constexpr int kReplicates = 20000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::uint64_t n = total(c.weights);
    const double p = static_cast<double>(c.weights[0]) / static_cast<double>(n);
    std::vector<int> observed(n + 1, 0);
    for (int r = 0; r < kReplicates; ++r) ++observed[bootstrap_weights(c.weights, 11, r)[0]];
    double chi_square = 0.0;
    int cells = 0;
    for (std::uint64_t k = 0; k <= n; ++k) {
      const double log_pmf = std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0) + k * std::log(p) +
                             (n - k) * std::log1p(-p);
      const double expected = kReplicates * std::exp(log_pmf);
      if (expected < 5) {
        EXPECT_LE(observed[k], 5 * expected + 10) << k;
        continue;
      }
      chi_square += (observed[k] - expected) * (observed[k] - expected) / expected;
      ++cells;
    }
    EXPECT_LT(chi_square, cells + 8 * std::sqrt(2.0 * cells));
  }
}

}  // namespace
}  // namespace vesk2
