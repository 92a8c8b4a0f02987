#include "vesk2/scoring/pair_distances.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "vesk2/counting/dna_planes.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/scoring/peer_scores.h"

namespace vesk2 {
namespace {

static_assert(DnaPlanes::kNoSingleBase == kDnaStates, "no single base is the state after the last");

// The single base of each code of the matrix, or kNoSingleBase.
std::vector<unsigned char> single_base_of_code(const SiteMatrix& matrix) {
  std::vector<unsigned char> base_of;
  for (const unsigned char byte : matrix.alphabet()) {
    const std::uint8_t bases = dna_bases_of(byte);
    unsigned char base = DnaPlanes::kNoSingleBase;
    for (unsigned char s = 0; s < kDnaStates; ++s) {
      if (bases == 1u << s) base = s;
    }
    base_of.push_back(base);
  }
  return base_of;
}

// kNoSingleBase is a fifth state, whose row and column are then dropped:
// no branch in the loop over the columns.
constexpr std::size_t kStatesWithNone = kDnaStates + 1;
using CountsWithNone = std::array<std::uint64_t, kStatesWithNone * kStatesWithNone>;

constexpr std::size_t kStretchColumns = SiteMatrix::kBlockColumns;
// Pair tables held at once: 50 MB.
constexpr std::size_t kHeldTables = std::size_t{1} << 18;

void add_pair(const unsigned char* x, const unsigned char* y, const std::uint64_t* weights, std::size_t columns,
              CountsWithNone& counts) {
  for (std::size_t j = 0; j < columns; ++j) counts[x[j] * kStatesWithNone + y[j]] += weights[j];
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

// The pairs' tables are summed a stretch of columns at a time, from the
// stretch's single bases, so that no copy of the whole matrix is held beside
// it; the pairs are taken a group of first taxa at a time, so that their
// tables stay bounded, and each group reads the matrix once.
std::vector<double> paralinear_distances(const SiteMatrix& matrix,
                                         const std::vector<std::vector<std::size_t>>& groups) {
  if (!is_dna_alphabet(matrix)) throw std::invalid_argument("paralinear distances need an alignment of DNA");
  const std::vector<unsigned char> base_of = single_base_of_code(matrix);
  const std::vector<std::vector<std::size_t>> taxa = groups.empty() ? one_sequence_each(matrix.taxa()) : groups;
  const std::size_t n = taxa.size();
  const std::size_t columns = matrix.unique_columns();
  const std::size_t stretch = std::min(columns, kStretchColumns);
  std::vector<unsigned char> bases(matrix.taxa() * stretch);
  std::vector<double> distances(n * n, 0.0);
  std::vector<CountsWithNone> tables;
  for (std::size_t first_a = 0; first_a < n;) {
    const std::size_t end_a = std::min(n, first_a + std::max<std::size_t>(1, kHeldTables / n));
    const auto table = [&](std::size_t a, std::size_t b) -> CountsWithNone& { return tables[(a - first_a) * n + b]; };
    tables.assign((end_a - first_a) * n, CountsWithNone{});
    for (std::size_t first = 0; first < columns; first += stretch) {
      const std::size_t width = std::min(stretch, columns - first);
      for (std::size_t s = 0; s < matrix.taxa(); ++s) {
        for (std::size_t j = 0; j < width; ++j) bases[s * width + j] = base_of[matrix.code(s, first + j)];
      }
      const std::uint64_t* weights = matrix.weights().data() + first;
      for (std::size_t a = first_a; a < end_a; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
          for (const std::size_t x : taxa[a]) {
            for (const std::size_t y : taxa[b]) {
              add_pair(bases.data() + x * width, bases.data() + y * width, weights, width, table(a, b));
            }
          }
        }
      }
    }
    for (std::size_t a = first_a; a < end_a; ++a) {
      for (std::size_t b = a + 1; b < n; ++b) {
        distances[a * n + b] = distances[b * n + a] = paralinear_distance(of_single_bases(table(a, b)));
      }
    }
    first_a = end_a;
  }
  return distances;
}

}  // namespace vesk2
