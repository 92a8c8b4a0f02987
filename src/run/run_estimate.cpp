#include "vesk2/run/run_estimate.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace vesk2 {
namespace {

using namespace estimate;

// The side of a quartet's flattening: a pair of codes, as far as the
// columns can show them.
std::uint64_t flattening_side(const RunShape& shape) {
  return std::min(shape.codes * shape.codes, std::max<std::uint64_t>(shape.unique_columns, 1));
}

std::uint64_t site_matrix_bytes(const RunShape& shape) {
  const std::uint64_t replicate_weights = shape.replicates > 0 ? 8 * shape.unique_columns : 0;
  return shape.sequences * shape.unique_columns + 8 * shape.unique_columns + replicate_weights;
}

std::uint64_t set_bytes(const RunShape& shape) {
  switch (shape.set) {
    case RunShape::Set::kRandom: return kRankBytes * shape.quartets;
    case RunShape::Set::kListed: return kListedBytes * shape.quartets;
    case RunShape::Set::kAll: break;
  }
  return 0;
}

std::uint64_t sampling_bytes(const RunShape& shape) {
  return shape.set == RunShape::Set::kRandom ? kSamplingBytes * shape.quartets : 0;
}

// Distinct patterns of a quartet, as far as the columns can show them.
std::uint64_t patterns(const RunShape& shape) {
  const std::uint64_t side = flattening_side(shape);
  return std::min(shape.unique_columns, side * side);
}

std::uint64_t thread_bytes(const RunShape& shape) {
  const std::uint64_t side = flattening_side(shape);
  return kBatchRows * kBatchRowBytes + kPatternBytes * patterns(shape) + kFlatteningCopies * 8 * side * side;
}

std::uint64_t tree_bytes(const RunShape& shape) {
  if (!shape.tree) return 0;
  const std::uint64_t splits = shape.weighting == QuartetWeighting::kAll ? 3 * shape.quartets : shape.quartets;
  const std::uint64_t support = shape.replicates > 0 ? kSupportBytes * shape.quartets : 0;
  return kSplitBytes * splits + support + kAssemblyCellBytes * shape.taxa * shape.taxa;
}

double scoring_seconds(const RunShape& shape) {
  const double side = static_cast<double>(flattening_side(shape));
  const double pattern_share = std::max(kLeastPatternShare, std::min(1.0, static_cast<double>(patterns(shape)) / 256.0));
  const double fixed = kQuartetSeconds * pattern_share * std::max(1.0, side * side * side / (16.0 * 16.0 * 16.0));
  const double per_quartet = fixed + kColumnSeconds * static_cast<double>(shape.unique_columns);
  const double passes = 1.0 + static_cast<double>(shape.replicates);
  return static_cast<double>(shape.quartets) * shape.pooled * passes * per_quartet /
         static_cast<double>(std::max(1u, shape.threads));
}

}  // namespace

RunEstimate estimate_run(const RunShape& shape) {
  const std::uint64_t held = kBaseBytes + site_matrix_bytes(shape) + set_bytes(shape);
  const std::uint64_t scoring = tree_bytes(shape) + std::max(1u, shape.threads) * thread_bytes(shape);
  return {held + std::max(sampling_bytes(shape), scoring), scoring_seconds(shape)};
}

// The elementary symmetric sums e_0..e_4 of the sizes, e_4 over C(groups, 4).
double mean_pooled_quartets(const std::vector<std::size_t>& group_sizes) {
  double sums[5] = {1, 0, 0, 0, 0};
  double choices[5] = {1, 0, 0, 0, 0};
  for (const std::size_t size : group_sizes) {
    for (int k = 4; k > 0; --k) {
      sums[k] += sums[k - 1] * static_cast<double>(size);
      choices[k] += choices[k - 1];
    }
  }
  return choices[4] > 0 ? sums[4] / choices[4] : 1.0;
}

std::optional<std::uint64_t> parse_memory_size(std::string_view text) {
  const std::size_t unit_at = std::min(text.size(), text.find_first_not_of("0123456789."));
  const std::string number(text.substr(0, unit_at));
  const std::string_view unit = text.substr(unit_at);
  const std::size_t points = static_cast<std::size_t>(std::count(number.begin(), number.end(), '.'));
  if (number.size() == points || points > 1 || unit.size() > 1) return std::nullopt;
  static constexpr std::string_view kUnits = "KMGT";
  int power = 0;
  if (!unit.empty()) {
    const std::size_t at = kUnits.find(static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0]))));
    if (at == std::string_view::npos) return std::nullopt;
    power = static_cast<int>(at) + 1;
  }
  if (power == 0 && points > 0) return std::nullopt;  // a fraction of a byte
  const long double bytes = std::strtold(number.c_str(), nullptr) * std::pow(1024.0L, power);
  if (!(bytes >= 1.0L) || bytes > static_cast<long double>(std::numeric_limits<std::uint64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(bytes);
}

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

}  // namespace vesk2
