#include "vesk2/quartets/quartet_support.h"

#include <algorithm>
#include <cmath>

namespace vesk2 {
namespace {

// The sharpness k of each score, from the calibration study of
// validation/calibration/calibrate.py: the `chosen` rows (form `similarity`)
// of its table validation/results/calibration-transform/constants.tsv,
// rounded to three significant figures. A test holds the two together.
constexpr double kVesk2Sharpness[] = {2.10, 2.42, 2.73};  // by partitions
constexpr double kSvdSharpnessAtRank4 = 6.60;
constexpr double kSvdSharpnessAtRank10 = 13.5;
constexpr double kParalinearSharpness = 3.88;

// exp(-s), 0 for a score that is infinite or not a number.
double closeness(float score) { return std::isfinite(score) ? std::exp(-static_cast<double>(score)) : 0.0; }

}  // namespace

double support_sharpness(const ScoreReading& reading) {
  switch (reading.score) {
    case ScoreKind::kVesk2:
      return kVesk2Sharpness[std::clamp(reading.partitions, 1, 3) - 1];
    case ScoreKind::kSvd:
      return kSvdSharpnessAtRank4 + (kSvdSharpnessAtRank10 - kSvdSharpnessAtRank4) * (reading.rank - 4) / 6.0;
    case ScoreKind::kParalinear:
      break;
  }
  return kParalinearSharpness;
}

SplitValues quartet_support(const SplitValues& scores, double sites, const ScoreReading& reading) {
  const SplitValues even = {1.0f / 3, 1.0f / 3, 1.0f / 3};
  const double closest = std::max({closeness(scores[0]), closeness(scores[1]), closeness(scores[2])});
  if (!(closest > 0.0) || !(sites > 0.0) || !std::isfinite(sites)) return even;
  const double scale = support_sharpness(reading) * std::sqrt(sites);
  double raw[3];
  for (int s = 0; s < 3; ++s) raw[s] = std::exp(-scale * (closest - closeness(scores[s])));
  const double sum = raw[0] + raw[1] + raw[2];
  SplitValues support{};
  for (int s = 0; s < 3; ++s) support[s] = static_cast<float>(raw[s] / sum);
  return support;
}

}  // namespace vesk2
