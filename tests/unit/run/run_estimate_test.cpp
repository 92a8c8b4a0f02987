#include "vesk2/run/run_estimate.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using vesk2::RunShape;

// 10^6 quartets of 10^4 columns on 2 threads, each score at its own cost.
TEST(RunEstimate, EachScoreOfPreparedCountsAtItsOwnCost) {
  RunShape shape;
  shape.taxa = shape.sequences = 100;
  shape.unique_columns = 10000;
  shape.quartets = 1000000;
  shape.threads = 2;
  shape.prepared_counts = true;
  const struct {
    vesk2::ScoreKind score;
    bool fixed_size_kernel;
    double seconds;
  } cases[] = {
      {vesk2::ScoreKind::kVesk2, true, 1e6 * (21e-6 + 1e4 * 0.38e-9) / 2},
      {vesk2::ScoreKind::kParalinear, false, 1e6 * (5.7e-6 + 1e4 * 0.6e-9) / 2},
      {vesk2::ScoreKind::kSvd, false, 1e6 * (32e-6 + 1e4 * 0.6e-9) / 2},
      // --exact: the general decomposition, 370 us and 1.4 ns a column.
      {vesk2::ScoreKind::kVesk2, false, 1e6 * (370e-6 + 1e4 * 1.4e-9) / 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.score));
    shape.score = c.score;
    shape.fixed_size_kernel = c.fixed_size_kernel;
    EXPECT_NEAR(vesk2::estimate_run(shape).seconds, c.seconds, 1e-6);
  }
}

// Worked by hand from the model's terms; each case makes a different term
// the largest.
TEST(RunEstimate, WorkedExamples) {
  RunShape drawn;  // a random set, whose drawing outweighs the threads
  drawn.taxa = drawn.sequences = 200;
  drawn.unique_columns = 1000;
  drawn.quartets = 1000000;
  drawn.set = vesk2::QuartetSet::Kind::kRandom;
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
  // 12*3921225 + the run's best 1*3921225 + the splits chosen 3*2*3921225 +
  // the replicate's best and its copy 2*3921225 + assembly 16*100^2 + a
  // thread 2048*40 + 96*50 patterns + 48*256.
  EXPECT_EQ(vesk2::estimate_run(species).bytes, 8388608u + 15800 + 47054700 + 35291025 + 160000 + 81920 + 4800 + 12288);
  // Eleven assemblies of 100 taxa, 12 us * 100^2 + 8 ns * 100^3 = 0.128 s
  // each, the ten of the replicates on one thread.
  EXPECT_NEAR(vesk2::estimate_run(species).assembly_seconds, 11 * 0.128, 1e-9);
  RunShape thousand = species;  // one tree of 1000 taxa: 12 s + 8 s
  thousand.taxa = 1000;
  thousand.replicates = 0;
  EXPECT_NEAR(vesk2::estimate_run(thousand).assembly_seconds, 20.0, 1e-9);
  // The local support of its labels holds 12 bytes a quartet more.
  RunShape labelled = thousand;
  labelled.local_support = true;
  EXPECT_EQ(vesk2::estimate_run(labelled).bytes - vesk2::estimate_run(thousand).bytes, 12u * 3921225);
  thousand.tree = false;
  EXPECT_EQ(vesk2::estimate_run(thousand).assembly_seconds, 0.0);
  // Past 65535 replicates the three counts take 32 bits each.
  RunShape many = species;
  many.replicates = 65536;
  EXPECT_EQ(vesk2::estimate_run(many).bytes - vesk2::estimate_run(species).bytes, 6u * 3921225);
  // 50 of 256 patterns: 370 us * 50/256 + 50 * 1.4 ns, pooled 2.5 times, 11 passes.
  EXPECT_NEAR(vesk2::estimate_run(species).seconds, 3921225 * 2.5 * 11 * (370e-6 * 50 / 256 + 50 * 1.4e-9), 1e-6);

  RunShape wide;  // a listed set over ten codes and a million columns
  wide.taxa = wide.sequences = 8;
  wide.codes = 10;
  wide.unique_columns = 1000000;
  wide.quartets = 70;
  wide.set = vesk2::QuartetSet::Kind::kListed;
  wide.threads = 4;
  // 8 MiB + matrix 8*10^6 + 8*10^6 + listed 32*70 + threads 4*(2048*40 +
  // 96*100^2 + 48*100^2).
  EXPECT_EQ(vesk2::estimate_run(wide).bytes, 8388608u + 16000000 + 2240 + 4 * (81920 + 960000 + 480000));
  // Flattenings of side 100: (100/16)^3 times 370 us, and 10^6 * 1.4 ns.
  EXPECT_NEAR(vesk2::estimate_run(wide).seconds, 1.605310546875, 1e-9);

  // Loci of 3 * 10^6 sites, 4 bytes a site, and as many for each column kept apart by them.
  RunShape located = wide;
  located.sites_with_loci = 3000000;
  EXPECT_EQ(vesk2::estimate_run(located).bytes - vesk2::estimate_run(wide).bytes, 12000000u);
  located.columns_by_locus = true;
  EXPECT_EQ(vesk2::estimate_run(located).bytes - vesk2::estimate_run(wide).bytes, 12000000u + 4000000);
}

// A search of 100 taxa first judges each of its 97 branches on 16 quartets
// and is expected to cache four times as many; fewer taxa, or more quartets
// a branch, and it may take every quartet.
TEST(RunEstimate, TheSearchCachesItsQuartetsBesideItsDistances) {
  EXPECT_EQ(vesk2::expected_search_quartets(100, 16), 4u * 16 * 97);
  EXPECT_EQ(vesk2::expected_search_quartets(12, 16), 495u);
  EXPECT_EQ(vesk2::expected_search_quartets(100, std::numeric_limits<std::uint64_t>::max()), 3921225u);
  EXPECT_EQ(vesk2::expected_search_quartets(3, 16), 0u);

  RunShape scored;
  scored.taxa = scored.sequences = 100;
  scored.unique_columns = 1000;
  scored.quartets = 6208;
  RunShape searched = scored;
  searched.search = true;
  // A cached quartet: a 112-byte map node, its bucket, two copies of 80
  // bytes and a sort key of 16; and two 100 x 100 matrices of doubles.
  EXPECT_EQ(vesk2::estimate_run(searched).bytes - vesk2::estimate_run(scored).bytes,
            6208u * (112 + 8 + 80 + 80 + 16) + 2 * 8 * 100 * 100);
}

}  // namespace
