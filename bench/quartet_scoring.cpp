// Time per quartet of score_splits on DNA pattern counts (three 16 x 16
// flattenings, six singular value decompositions), and the share of it
// spent building the flattenings; each against the plain computation of the
// same scores as the baseline. With a third argument, `fast` or `plain`, only
// that way is run, each quartet through a function of its own, for callgrind:
//   valgrind --tool=callgrind --toggle-collect='*score_quartet_*' build/bench/quartet_scoring 100000 20 fast
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "reference_scoring.h"
#include "simulated_counts.h"
#include "vesk2/scoring/three_splits.h"

namespace {

template <typename Work>
double microseconds_each(int repeats, Work work) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < repeats; ++r) work();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / repeats;
}

__attribute__((noinline)) vesk2::SplitValues score_quartet_fast(const vesk2::PatternCounts& counts) {
  return vesk2::score_splits(counts, 1);
}

__attribute__((noinline)) vesk2::SplitValues score_quartet_plain(const vesk2::PatternCounts& counts) {
  return vesk2::reference::score_splits(counts, 1);
}

struct Costs {
  double scoring_us;
  double flattening_us;
};

template <typename Flatten, typename Score>
Costs costs(int repeats, Flatten flatten, Score score) {
  volatile float sink = 0.0f;
  const double flattening = microseconds_each(repeats, [&] {
    for (const vesk2::Split& split : vesk2::kSplits) sink = sink + static_cast<float>(flatten(split)(0, 0));
  });
  const double scoring = microseconds_each(repeats, [&] { sink = sink + score()[0]; });
  return {scoring, flattening};
}

}  // namespace

int main(int argc, char** argv) {
  const std::uint64_t columns = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 100000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 2000;
  const std::string only = argc > 3 ? argv[3] : "";
  const vesk2::PatternCounts counts = simulated_counts("ACGT", columns, 0.85, 1);
  if (only == "fast" || only == "plain") {
    volatile float sink = 0.0f;
    for (int r = 0; r < repeats; ++r)
      sink = sink + (only == "fast" ? score_quartet_fast : score_quartet_plain)(counts)[0];
    return 0;
  }
  const vesk2::SplitValues fast_scores = score_quartet_fast(counts);
  const vesk2::SplitValues plain_scores = score_quartet_plain(counts);
  if (std::memcmp(fast_scores.data(), plain_scores.data(), sizeof fast_scores) != 0) {
    std::fprintf(stderr, "the two ways give different scores\n");
    return 1;
  }
  // Alternated, so that both see the same load on a shared machine.
  Costs fast{0, 0};
  Costs plain{0, 0};
  const int rounds = 5;
  for (int round = 0; round < rounds; ++round) {
    const Costs f = costs(
        repeats / rounds,
        [&](const vesk2::Split& split) { return vesk2::Flattening(counts, split.row_taxa, split.col_taxa); },
        [&] { return score_quartet_fast(counts); });
    const Costs p = costs(
        repeats / rounds, [&](const vesk2::Split& split) { return vesk2::reference::flattening(counts, split); },
        [&] { return score_quartet_plain(counts); });
    fast = {fast.scoring_us + f.scoring_us / rounds, fast.flattening_us + f.flattening_us / rounds};
    plain = {plain.scoring_us + p.scoring_us / rounds, plain.flattening_us + p.flattening_us / rounds};
  }
  std::printf("patterns\tway\tscore_splits_us\tflattenings_us\tsvd_and_normalising_us\n");
  for (const auto& [way, c] : {std::pair<const char*, Costs>{"plain", plain}, {"fast", fast}}) {
    std::printf("%zu\t%s\t%.2f\t%.2f\t%.2f\n", counts.size(), way, c.scoring_us, c.flattening_us,
                c.scoring_us - c.flattening_us);
  }
  std::printf("plain/fast\tscore_splits %.2f\tflattenings %.2f\n", plain.scoring_us / fast.scoring_us,
              plain.flattening_us / fast.flattening_us);
  return 0;
}
