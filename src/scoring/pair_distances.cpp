#include "vesk2/scoring/pair_distances.h"

#include <array>
#include <cstdint>

#include "vesk2/counting/dna_planes.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/scoring/peer_scores.h"

namespace vesk2 {
namespace {

static_assert(DnaPlanes::kNoSingleBase == kDnaStates, "no single base is the state after the last");

// Each sequence's single base in each unique column, or kNoSingleBase.
std::vector<unsigned char> single_bases(const DnaPlanes& planes) {
  std::vector<unsigned char> bases(planes.taxa() * planes.columns());
  for (std::size_t t = 0; t < planes.taxa(); ++t) {
    for (std::size_t j = 0; j < planes.columns(); ++j) bases[t * planes.columns() + j] = planes.state(t, j);
  }
  return bases;
}

// kNoSingleBase is a fifth state, whose row and column are then dropped:
// no branch in the loop over the columns.
constexpr std::size_t kStatesWithNone = kDnaStates + 1;
using CountsWithNone = std::array<std::uint64_t, kStatesWithNone * kStatesWithNone>;

void add_pair(const unsigned char* x, const unsigned char* y, const std::vector<std::uint64_t>& weights,
              CountsWithNone& counts) {
  for (std::size_t j = 0; j < weights.size(); ++j) counts[x[j] * kStatesWithNone + y[j]] += weights[j];
}

PairCounts of_single_bases(const CountsWithNone& counts) {
  PairCounts table{};
  for (std::size_t x = 0; x < kDnaStates; ++x) {
    for (std::size_t y = 0; y < kDnaStates; ++y) {
      table[x * kDnaStates + y] = static_cast<double>(counts[x * kStatesWithNone + y]);
    }
  }
  return table;
}

std::vector<std::vector<std::size_t>> one_sequence_each(std::size_t sequences) {
  std::vector<std::vector<std::size_t>> groups(sequences);
  for (std::size_t s = 0; s < sequences; ++s) groups[s] = {s};
  return groups;
}

}  // namespace

std::vector<double> paralinear_distances(const SiteMatrix& matrix,
                                         const std::vector<std::vector<std::size_t>>& groups) {
  const DnaPlanes planes(matrix);
  const std::vector<unsigned char> bases = single_bases(planes);
  const std::vector<std::vector<std::size_t>> taxa = groups.empty() ? one_sequence_each(matrix.taxa()) : groups;
  const std::size_t n = taxa.size();
  const auto row = [&](std::size_t sequence) { return bases.data() + sequence * planes.columns(); };
  std::vector<double> distances(n * n, 0.0);
  for (std::size_t a = 0; a < n; ++a) {
    for (std::size_t b = a + 1; b < n; ++b) {
      CountsWithNone counts{};
      for (const std::size_t x : taxa[a]) {
        for (const std::size_t y : taxa[b]) add_pair(row(x), row(y), matrix.weights(), counts);
      }
      distances[a * n + b] = distances[b * n + a] = paralinear_distance(of_single_bases(counts));
    }
  }
  return distances;
}

}  // namespace vesk2
