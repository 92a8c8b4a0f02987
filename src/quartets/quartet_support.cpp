#include "vesk2/quartets/quartet_support.h"

#include <algorithm>
#include <cmath>
#include <optional>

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

namespace {

// k X_i of each split, none where each split gets a third.
std::optional<std::array<double, 3>> support_exponents(const SplitValues& scores, double sites,
                                                       const ScoreReading& reading) {
  const double closest = std::max({closeness(scores[0]), closeness(scores[1]), closeness(scores[2])});
  if (!(closest > 0.0) || !(sites > 0.0) || !std::isfinite(sites)) return std::nullopt;
  const double scale = support_sharpness(reading) * std::sqrt(sites);
  std::array<double, 3> exponents{};
  for (std::size_t s = 0; s < 3; ++s) exponents[s] = scale * (closest - closeness(scores[s]));
  return exponents;
}

}  // namespace

SplitValues quartet_support(const SplitValues& scores, double sites, const ScoreReading& reading) {
  const std::optional<std::array<double, 3>> exponents = support_exponents(scores, sites, reading);
  if (!exponents) return {1.0f / 3, 1.0f / 3, 1.0f / 3};
  double raw[3];
  for (std::size_t s = 0; s < 3; ++s) raw[s] = std::exp(-(*exponents)[s]);
  const double sum = raw[0] + raw[1] + raw[2];
  SplitValues support{};
  for (std::size_t s = 0; s < 3; ++s) support[s] = static_cast<float>(raw[s] / sum);
  return support;
}

// The lowest score's exponent is 0, so the sum is at least 1 and its log is
// safe, where the support itself of a far split would round to 0.
SplitValues quartet_log_support(const SplitValues& scores, double sites, const ScoreReading& reading) {
  const std::optional<std::array<double, 3>> exponents = support_exponents(scores, sites, reading);
  const auto third = static_cast<float>(-std::log(3.0));
  if (!exponents) return {third, third, third};
  const double log_sum = std::log(std::exp(-(*exponents)[0]) + std::exp(-(*exponents)[1]) + std::exp(-(*exponents)[2]));
  SplitValues logs{};
  for (std::size_t s = 0; s < 3; ++s) logs[s] = static_cast<float>(-(*exponents)[s] - log_sum);
  return logs;
}

}  // namespace vesk2
