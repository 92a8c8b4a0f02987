#include "vesk2/counting/dna_states.h"

#include <numeric>

#include "vesk2/counting/site_matrix.h"

namespace vesk2 {
namespace {

constexpr std::uint8_t kA = 1, kC = 2, kG = 4, kT = 8;

constexpr std::array<std::uint8_t, 256> bases_by_byte() {
  std::array<std::uint8_t, 256> bases{};
  for (std::uint8_t& b : bases) b = kNotDna;
  const auto set = [&](char upper, std::uint8_t value) {
    bases[static_cast<unsigned char>(upper)] = value;
    bases[static_cast<unsigned char>(upper - 'A' + 'a')] = value;
  };
  set('A', kA), set('C', kC), set('G', kG), set('T', kT), set('U', kT);
  set('R', kA | kG), set('Y', kC | kT), set('S', kC | kG), set('W', kA | kT), set('K', kG | kT), set('M', kA | kC);
  set('B', kC | kG | kT), set('D', kA | kG | kT), set('H', kA | kC | kT), set('V', kA | kC | kG);
  set('N', 0);
  bases[static_cast<unsigned char>('?')] = 0;
  bases[static_cast<unsigned char>('-')] = 0;
  bases[static_cast<unsigned char>('.')] = 0;
  return bases;
}

constexpr std::array<std::uint8_t, 256> kBasesByByte = bases_by_byte();

// 1296 = 6^4: every product of four shares of 1, 1/2 or 1/3 is a whole
// multiple of 1/1296.
constexpr std::uint64_t kShareUnits = 1296;

constexpr std::uint64_t share_units(std::uint8_t bases) {
  switch (bases == 0 ? 0 : (bases & 1) + (bases >> 1 & 1) + (bases >> 2 & 1) + (bases >> 3 & 1)) {
    case 1:
      return 6;
    case 2:
      return 3;
    case 3:
      return 2;
    default:
      return 0;
  }
}

}  // namespace

std::uint8_t dna_bases_of(unsigned char byte) { return kBasesByByte[byte]; }

bool is_dna_alphabet(const SiteMatrix& matrix) {
  for (const unsigned char byte : matrix.alphabet()) {
    if (dna_bases_of(byte) == kNotDna) return false;
  }
  return true;
}

void count_dna_patterns(const SiteMatrix& matrix, const Quartet& quartet, const std::uint64_t* weights,
                        AmbiguityReading reading, DnaCounts& counts) {
  const std::vector<unsigned char>& alphabet = matrix.alphabet();
  std::array<std::uint64_t, kDnaPatterns> units{};
  for (std::size_t j = 0; j < matrix.unique_columns(); ++j) {
    if (weights[j] == 0) continue;
    std::array<std::uint8_t, kTaxa> bases{};
    std::uint64_t share = 1;
    for (std::size_t i = 0; i < kTaxa; ++i) {
      bases[i] = dna_bases_of(alphabet[matrix.code(quartet[i], j)]);
      const std::uint64_t taxon_share = share_units(bases[i]);
      if (taxon_share == 0 || (reading == AmbiguityReading::kSkip && taxon_share != 6)) share = 0;
      share *= taxon_share;
    }
    if (share == 0) continue;
    for (std::size_t x0 = 0; x0 < kDnaStates; ++x0) {
      if (!(bases[0] >> x0 & 1)) continue;
      for (std::size_t x1 = 0; x1 < kDnaStates; ++x1) {
        if (!(bases[1] >> x1 & 1)) continue;
        for (std::size_t x2 = 0; x2 < kDnaStates; ++x2) {
          if (!(bases[2] >> x2 & 1)) continue;
          for (std::size_t x3 = 0; x3 < kDnaStates; ++x3) {
            if (bases[3] >> x3 & 1) units[dna_pattern(x0, x1, x2, x3)] += share * weights[j];
          }
        }
      }
    }
  }
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    counts[p] = static_cast<double>(units[p]) / static_cast<double>(kShareUnits);
  }
}

double counted_sites(const DnaCounts& counts) { return std::accumulate(counts.begin(), counts.end(), 0.0); }

}  // namespace vesk2
