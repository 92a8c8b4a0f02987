#include "vesk2/tree/bootstrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "tree/multinomial.h"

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

using Loci = std::vector<std::uint32_t>;

// Three loci of 3, 5 and 2 sites: columns 0, 3 and 5 of locus 0, 1 and 4 of
// locus 1, 2 of locus 2.
const Weights kLocusWeights = {1, 4, 2, 1, 1, 1};
const Loci kLocusOfColumn = {0, 1, 2, 0, 1, 0};

// The loci drawn as L trials over L equal weights, then each locus's sites
// from its own columns, as many times as it was drawn, with the generator
// calls in the same order.
Weights drawn_by_hand(const Weights& weights, const Loci& locus_of_column, std::uint32_t loci, std::uint64_t seed,
                      std::uint64_t replicate) {
  BootstrapGenerator generator(seed, replicate);
  const Weights times = multinomial(generator, Weights(loci, 1), loci);
  Weights drawn(weights.size(), 0);
  for (std::uint32_t l = 0; l < loci; ++l) {
    Weights own;
    std::uint64_t sites = 0;
    for (std::size_t j = 0; j < weights.size(); ++j) {
      if (locus_of_column[j] != l) continue;
      own.push_back(weights[j]);
      sites += weights[j];
    }
    const Weights sites_drawn = multinomial(generator, own, times[l] * sites);
    std::size_t next = 0;
    for (std::size_t j = 0; j < weights.size(); ++j) {
      if (locus_of_column[j] == l) drawn[j] = sites_drawn[next++];
    }
  }
  return drawn;
}

TEST(LocusBootstrapWeights, AreTheLociDrawnThenTheSitesOfEach) {
  for (std::uint64_t replicate = 0; replicate < 50; ++replicate) {
    EXPECT_EQ(locus_bootstrap_weights(kLocusWeights, kLocusOfColumn, 3, 5, replicate),
              drawn_by_hand(kLocusWeights, kLocusOfColumn, 3, 5, replicate))
        << replicate;
  }
  // One locus is always drawn once: the site bootstrap, draw for draw.
  const Weights weights = {500, 300, 150, 40, 9, 1};
  for (std::uint64_t replicate = 0; replicate < 20; ++replicate) {
    EXPECT_EQ(locus_bootstrap_weights(weights, Loci(weights.size(), 0), 1, 3, replicate),
              bootstrap_weights(weights, 3, replicate));
  }
  EXPECT_THROW(locus_bootstrap_weights(kLocusWeights, {0, 1}, 3, 5, 0), std::invalid_argument);
  EXPECT_THROW(locus_bootstrap_weights(kLocusWeights, kLocusOfColumn, 2, 5, 0), std::invalid_argument);
}

// Each locus takes k times its sites, k the times it was drawn, and the k
// add up to the number of loci.
TEST(LocusBootstrapWeights, EachLocusTakesItsSitesOnceForEveryDraw) {
  const std::uint64_t locus_sites[] = {3, 5, 2};
  int loci_left_out = 0;
  for (std::uint64_t replicate = 0; replicate < 200; ++replicate) {
    const Weights drawn = locus_bootstrap_weights(kLocusWeights, kLocusOfColumn, 3, 8, replicate);
    std::uint64_t sums[3] = {0, 0, 0};
    for (std::size_t j = 0; j < drawn.size(); ++j) sums[kLocusOfColumn[j]] += drawn[j];
    std::uint64_t times = 0;
    for (int l = 0; l < 3; ++l) {
      ASSERT_EQ(sums[l] % locus_sites[l], 0u) << replicate;
      times += sums[l] / locus_sites[l];
      loci_left_out += sums[l] == 0;
    }
    EXPECT_EQ(times, 3u) << replicate;
  }
  // A locus is left out with probability (2/3)^3 = 8/27: about 178 of 600, give or take 11.
  EXPECT_GT(loci_left_out, 120);
  EXPECT_LT(loci_left_out, 236);
}

TEST(LocusBootstrapWeights, ReplicateDependsOnSeedAndIndexAlone) {
  const Weights weights(400, 3);
  Loci loci(weights.size());
  for (std::size_t j = 0; j < loci.size(); ++j) loci[j] = static_cast<std::uint32_t>(j % 9);
  std::vector<Weights> on_threads(8);
  std::vector<std::thread> threads;
  for (int r = 7; r >= 0; --r) {
    threads.emplace_back([&, r] { on_threads[r] = locus_bootstrap_weights(weights, loci, 9, 42, r); });
  }
  for (auto& thread : threads) thread.join();
  for (std::uint64_t r = 0; r < 8; ++r) EXPECT_EQ(locus_bootstrap_weights(weights, loci, 9, 42, r), on_threads[r]);
  EXPECT_NE(locus_bootstrap_weights(weights, loci, 9, 42, 0), locus_bootstrap_weights(weights, loci, 9, 43, 0));
  EXPECT_NE(locus_bootstrap_weights(weights, loci, 9, 42, 0), locus_bootstrap_weights(weights, loci, 9, 42, 1));
}

// A column of weight w in a locus of S sites, out of L loci, is drawn
// w times on average, with variance w (1 - w / S) + w^2 (1 - 1 / L): the
// sites' binomial variance once the locus is drawn k times, k ~ Binomial(L,
// 1 / L), and that of k w.
TEST(LocusBootstrapWeights, ColumnCountsHaveTheTwoStageMeanAndVariance) {
  const Weights weights = {30, 10, 60, 25, 25, 50};
  const Loci loci = {0, 0, 1, 1, 2, 2};
  const double locus_sites[] = {40, 85, 75};
  constexpr int kReplicates = 6000;
  std::vector<double> sum(weights.size(), 0.0), sum_squares(weights.size(), 0.0);
  for (int r = 0; r < kReplicates; ++r) {
    const Weights drawn = locus_bootstrap_weights(weights, loci, 3, 13, r);
    for (std::size_t j = 0; j < weights.size(); ++j) {
      sum[j] += static_cast<double>(drawn[j]);
      sum_squares[j] += static_cast<double>(drawn[j]) * static_cast<double>(drawn[j]);
    }
  }
  for (std::size_t j = 0; j < weights.size(); ++j) {
    const double w = static_cast<double>(weights[j]);
    const double variance = w * (1 - w / locus_sites[loci[j]]) + w * w * (1 - 1.0 / 3);
    const double mean = sum[j] / kReplicates;
    const double sample_variance = sum_squares[j] / kReplicates - mean * mean;
    EXPECT_NEAR(mean, w, 6 * std::sqrt(variance / kReplicates)) << j;
    // k is far from normal, so its variance's error is given room for a fourth moment of about 3.
    EXPECT_NEAR(sample_variance, variance, 6 * variance * std::sqrt(3.0 / kReplicates)) << j;
  }
}

}  // namespace
}  // namespace vesk2
