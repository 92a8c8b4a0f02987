#include "vesk2/quartets/quartet_support.h"

#include <algorithm>
#include <cmath>

namespace vesk2 {

namespace {

// k, in ScoreKind order: every score alike until a calibration on simulated
// quartets sets them.
constexpr double kSharpness[] = {
    1.0,  // vesk2
    1.0,  // svd
    1.0,  // paralinear
};

}  // namespace

double support_sharpness(const ScoreReading& reading) { return kSharpness[static_cast<int>(reading.score)]; }

SplitValues quartet_support(const SplitValues& scores, double sites, const ScoreReading& reading) {
  const SplitValues even = {1.0f / 3, 1.0f / 3, 1.0f / 3};
  double lowest = INFINITY;
  for (const float score : scores) {
    if (std::isfinite(score)) lowest = std::min(lowest, static_cast<double>(score));
  }
  if (!std::isfinite(lowest) || !(sites > 0.0) || !std::isfinite(sites)) return even;
  const double scale = support_sharpness(reading) * sites;
  double raw[3];
  for (int s = 0; s < 3; ++s) {
    const double score = scores[s];
    raw[s] = std::isfinite(score) ? std::exp(-scale * (score * score - lowest * lowest)) : 0.0;
  }
  const double sum = raw[0] + raw[1] + raw[2];
  SplitValues support{};
  for (int s = 0; s < 3; ++s) support[s] = static_cast<float>(raw[s] / sum);
  return support;
}

}  // namespace vesk2
