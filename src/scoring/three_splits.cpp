#include "vesk2/scoring/three_splits.h"

#include <algorithm>
#include <cmath>

#include "vesk2/scoring/split_score.h"

namespace vesk2 {

const std::array<Split, 3> kSplits = {{
    {{0, 1}, {2, 3}},
    {{0, 2}, {1, 3}},
    {{0, 3}, {1, 2}},
}};

SplitValues score_splits(const PatternCounts& counts, int partitions, Progress* progress) {
  // Two normalised matrices a split.
  constexpr unsigned kMatrices = 2 * kSplits.size();
  SplitValues scores{};
  unsigned scored = 0;
  bool shown = false;
  for (std::size_t s = 0; s < kSplits.size(); ++s) {
    const arma::mat F = Flattening(counts, kSplits[s].row_taxa, kSplits[s].col_taxa);
    const bool told = progress != nullptr && is_large_flattening(F);
    if (told && !shown) progress->scoring(scored, kMatrices);
    shown = shown || told;
    scores[s] = Vesk2(F, partitions, [&] {
      ++scored;
      if (told) progress->scoring(scored, kMatrices);
    });
  }
  return scores;
}

SplitValues split_weights(const SplitValues& scores) {
  SplitValues weights{};
  int zeros = 0;
  for (const float score : scores) zeros += score == 0.0f;
  if (zeros > 0) {
    for (std::size_t s = 0; s < scores.size(); ++s) weights[s] = scores[s] == 0.0f ? 1.0f / zeros : 0.0f;
    return weights;
  }
  if (std::all_of(scores.begin(), scores.end(), [](float score) { return std::isinf(score); })) {
    weights.fill(1.0f / 3.0f);
    return weights;
  }
  SplitValues inverses{};
  for (std::size_t s = 0; s < scores.size(); ++s) inverses[s] = 1.0f / scores[s];
  const float sum = inverses[0] + inverses[1] + inverses[2];
  for (std::size_t s = 0; s < scores.size(); ++s) weights[s] = inverses[s] / sum;
  return weights;
}

int best_split(const SplitValues& scores) {
  int best = 0;
  for (int s = 1; s < 3; ++s) {
    if (scores[s] < scores[best]) best = s;
  }
  for (int s = 0; s < 3; ++s) {
    if (s != best && scores[s] == scores[best]) return -1;
  }
  return best;
}

}  // namespace vesk2
