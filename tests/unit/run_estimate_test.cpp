#include "vesk2/run/run_estimate.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vesk2::RunShape;

// Worked by hand from the model's terms; each case makes a different term
// the largest.
TEST(RunEstimate, WorkedExamples) {
  RunShape drawn;  // a random set, whose drawing outweighs the threads
  drawn.taxa = drawn.sequences = 200;
  drawn.unique_columns = 1000;
  drawn.quartets = 1000000;
  drawn.set = RunShape::Set::kRandom;
  drawn.threads = 2;
  // 8 MiB + matrix 200*1000 + 8*1000 + ranks 8*10^6 + drawing 24*10^6
  // (more than two threads' 2*(2048*40 + 96*256 + 48*256)).
  EXPECT_EQ(vesk2::estimate_run(drawn).bytes, 8388608u + 208000 + 8000000 + 24000000);
  // 10^6 quartets, 370 us + 1000 columns * 1.4 ns each, on 2 threads.
  EXPECT_NEAR(vesk2::estimate_run(drawn).seconds, 185.7, 1e-6);

  RunShape species;  // every quartet of 100 species of 300 sequences, replicated
  species.taxa = 100;
  species.sequences = 300;
  species.unique_columns = 50;
  species.quartets = 3921225;
  species.pooled = 2.5;
  species.tree = true;
  species.weighting = vesk2::QuartetWeighting::kBest;
  species.replicates = 10;
  // 8 MiB + matrix 300*50 + 8*50 + replicate weights 8*50 + best splits
  // 12*3921225 + support 7*3921225 + assembly 16*100^2 + a thread 2048*40 +
  // 96*50 patterns + 48*256.
  EXPECT_EQ(vesk2::estimate_run(species).bytes,
            8388608u + 15800 + 47054700 + 27448575 + 160000 + 81920 + 4800 + 12288);
  // 50 of 256 patterns: 370 us * 50/256 + 50 * 1.4 ns, pooled 2.5 times, 11 passes.
  EXPECT_NEAR(vesk2::estimate_run(species).seconds, 3921225 * 2.5 * 11 * (370e-6 * 50 / 256 + 50 * 1.4e-9), 1e-6);

  RunShape wide;  // a listed set over ten codes and a million columns
  wide.taxa = wide.sequences = 8;
  wide.codes = 10;
  wide.unique_columns = 1000000;
  wide.quartets = 70;
  wide.set = RunShape::Set::kListed;
  wide.threads = 4;
  // 8 MiB + matrix 8*10^6 + 8*10^6 + listed 32*70 + threads 4*(2048*40 +
  // 96*100^2 + 48*100^2).
  EXPECT_EQ(vesk2::estimate_run(wide).bytes, 8388608u + 16000000 + 2240 + 4 * (81920 + 960000 + 480000));
  // Flattenings of side 100: (100/16)^3 times 370 us, and 10^6 * 1.4 ns.
  EXPECT_NEAR(vesk2::estimate_run(wide).seconds, 1.605310546875, 1e-9);
}

TEST(MemorySize, BytesAndBinaryUnitsOnly) {
  const std::uint64_t K = 1024, M = K * K, G = M * K, T = G * K;
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"1", 1},
      {"123456789", 123456789},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"1K", K},
      {"500M", 500 * M},
      {"500m", 500 * M},
      {"16G", 16 * G},
      {"2T", 2 * T},
      {"1.5G", G + G / 2},
      {".5K", 512},
      {"0.5k", 512},
      {"16777215T", 16777215 * T},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"0K", std::nullopt},
      {"0.0001K", std::nullopt},  // a tenth of a byte
      {"1.5", std::nullopt},      // a fraction of a byte
      {"18446744073709551616", std::nullopt},
      {"16777216T", std::nullopt},  // 2^64
      {"G", std::nullopt},
      {".", std::nullopt},
      {".K", std::nullopt},
      {"1.2.3M", std::nullopt},
      {"5X", std::nullopt},
      {"5MB", std::nullopt},
      {"5 M", std::nullopt},
      {" 5M", std::nullopt},
      {"-5M", std::nullopt},
      {"+5M", std::nullopt},
      {"1e9", std::nullopt},
      {"99999999999999999999999999999999999999999999999999999999999999T", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vesk2::parse_memory_size(c.text), c.bytes);
  }
}

TEST(PooledQuartets, MeanProductOverEveryFourGroups) {
  EXPECT_DOUBLE_EQ(vesk2::mean_pooled_quartets({1, 1, 1, 1, 1}), 1.0);
  // Sizes 2, 1, 1, 1, 3: the five fours give 2*1*1*1, 2*1*1*3 (three of
  // them) and 1*1*1*3, so (2 + 18 + 3) / 5.
  EXPECT_DOUBLE_EQ(vesk2::mean_pooled_quartets({2, 1, 1, 1, 3}), 23.0 / 5.0);
  EXPECT_DOUBLE_EQ(vesk2::mean_pooled_quartets({2, 2, 2, 2, 2, 2}), 16.0);
}

}  // namespace
