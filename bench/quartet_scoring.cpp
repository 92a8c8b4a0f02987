// Time per quartet of score_splits on DNA pattern counts (three 16 x 16
// flattenings, six singular value decompositions), and the share of it
// spent building the flattenings.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vesk2/quartet_score.h"

namespace {

std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// Columns on the tree ((1,2),(3,4)): each taxon keeps its parent's base with
// probability `keep`.
vesk2::PatternCounts dna_counts(std::uint64_t columns, double keep, std::uint64_t seed) {
  static const char kBases[] = "ACGT";
  std::uint64_t state = seed;
  const auto uniform = [&] { return static_cast<double>(splitmix64(state) >> 11) * 0x1.0p-53; };
  const auto base = [&] { return kBases[splitmix64(state) % 4]; };
  vesk2::PatternCounts counts;
  for (std::uint64_t c = 0; c < columns; ++c) {
    const char root = base();
    const char left = uniform() < keep ? root : base();
    const char right = uniform() < keep ? root : base();
    std::string pattern = {left, left, right, right};
    for (char& x : pattern) x = uniform() < keep ? x : base();
    ++counts[pattern];
  }
  return counts;
}

template <typename Work>
double microseconds_each(int repeats, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) work();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / repeats;
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t columns = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 2000;
  const vesk2::PatternCounts counts = dna_counts(columns, 0.85, 1);
  volatile float sink = 0.0f;
  const double flattening = microseconds_each(repeats, [&] {
    for (const vesk2::Split& split : vesk2::kSplits) sink = sink + static_cast<float>(vesk2::Flattening(counts, split.row_taxa, split.col_taxa)(0, 0));
  });
  const double scoring = microseconds_each(repeats, [&] { sink = sink + vesk2::score_splits(counts, 1)[0]; });
  std::printf("patterns\tscore_splits_us\tflattenings_us\tsvd_and_normalising_us\n%zu\t%.2f\t%.2f\t%.2f\n", counts.size(),
              scoring, flattening, scoring - flattening);
  return 0;
}
