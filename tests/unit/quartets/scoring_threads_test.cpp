#include "vesk2/quartets/scoring_threads.h"

#include <gtest/gtest.h>

#include <random>

#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/common/input_error.h"

namespace {

vesk2::Alignment random_alignment(std::size_t taxa, std::size_t sites, unsigned seed) {
  std::mt19937 generator(seed);
  std::string fasta;
  for (std::size_t t = 0; t < taxa; ++t) {
    fasta += ">s" + std::to_string(t) + "\n";
    for (std::size_t i = 0; i < sites; ++i) fasta += "ACGT"[generator() % 4];
    fasta += "\n";
  }
  return vesk2::read_alignment_bytes(fasta, "random.fa");
}

std::vector<vesk2::ScoredQuartet> scored(const vesk2::QuartetSet& set, const vesk2::QuartetCounts& counts,
                                         unsigned threads) {
  std::vector<vesk2::ScoredQuartet> rows;
  vesk2::ScoringThreads pool(threads);
  vesk2::score_quartets(set, *vesk2::counts_scoring(counts, 2), {&pool, nullptr},
                        [&](const vesk2::ScoredQuartet& row) { rows.push_back(row); });
  return rows;
}

TEST(QuartetScorer, SameRowsInTheSetsOrderForAnyThreadCount) {
  const vesk2::Alignment alignment = random_alignment(12, 60, 3);
  const vesk2::QuartetCounts counts = [&](const vesk2::Quartet& q) { return vesk2::count_patterns(alignment, q); };
  const vesk2::QuartetSet set = vesk2::QuartetSet::random(12, 300, 9);
  const auto one = scored(set, counts, 1);
  ASSERT_EQ(one.size(), 300u);
  std::vector<vesk2::Quartet> order;
  set.take(0, 300, order);
  for (std::size_t i = 0; i < one.size(); ++i) {
    ASSERT_EQ(one[i].taxa, order[i]);
    const vesk2::SplitValues alone = vesk2::score_splits(vesk2::count_patterns(alignment, order[i]), 2);
    EXPECT_EQ(one[i].scores, alone);
    EXPECT_EQ(one[i].weights, vesk2::split_weights(alone));
  }
  for (const unsigned threads : {2u, 5u}) {
    const auto many = scored(set, counts, threads);
    ASSERT_EQ(many.size(), one.size());
    for (std::size_t i = 0; i < one.size(); ++i) {
      EXPECT_EQ(many[i].taxa, one[i].taxa);
      EXPECT_EQ(many[i].scores, one[i].scores);
    }
  }
}

TEST(QuartetScorer, AFailureStopsTheRunBeforeAnyLaterRow) {
  const vesk2::QuartetSet set = vesk2::QuartetSet::all(9);
  const vesk2::QuartetCounts failing = [](const vesk2::Quartet& q) -> vesk2::PatternCounts {
    if (q[0] == 2) throw vesk2::InputError("bad\n");
    return {{"ACGT", 1}};
  };
  // The first quartet with taxon 2 first comes after the 56 + 35 with 0 or 1 first.
  constexpr std::size_t kFirstFailing = 91;
  for (const unsigned threads : {1u, 2u, 3u}) {
    vesk2::ScoringThreads pool(threads);
    std::size_t rows = 0;
    EXPECT_THROW(vesk2::score_quartets(set, *vesk2::counts_scoring(failing, 1), {&pool, nullptr},
                                       [&](const vesk2::ScoredQuartet&) { ++rows; }),
                 vesk2::InputError);
    EXPECT_LT(rows, kFirstFailing);
    // The threads serve the next scoring as if nothing had failed.
    std::size_t next = 0;
    vesk2::score_quartets(vesk2::QuartetSet::all(5), *vesk2::counts_scoring(failing, 1), {&pool, nullptr},
                          [&](const vesk2::ScoredQuartet&) { ++next; });
    EXPECT_EQ(next, 5u);
  }
}

}  // namespace
