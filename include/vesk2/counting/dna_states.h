#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "vesk2/common/quartet.h"

namespace vesk2 {

class SiteMatrix;

// A, C, G and T, numbered in byte order, so that a pattern of states sorts as
// the pattern of its upper-case letters does.
constexpr std::size_t kDnaStates = 4;
constexpr std::size_t kDnaPatterns = kDnaStates * kDnaStates * kDnaStates * kDnaStates;
constexpr char kDnaLetters[kDnaStates] = {'A', 'C', 'G', 'T'};

// A quartet's counts of its patterns of states: pattern (x0, x1, x2, x3), in
// the quartet's order, at 64 x0 + 16 x1 + 4 x2 + x3.
using DnaCounts = std::array<double, kDnaPatterns>;

constexpr std::size_t dna_pattern(std::size_t x0, std::size_t x1, std::size_t x2, std::size_t x3) {
  return ((x0 * kDnaStates + x1) * kDnaStates + x2) * kDnaStates + x3;
}

// How the characters of an alignment become the states that are counted:
// A, C, G and T (either case, U as T), other DNA characters leaving the
// column out or shared among their bases; or every byte a state of its own.
enum class StateReading { kDna, kBytes };

// How a character that stands for two or three bases counts: it leaves the
// column out, or it counts as an equal share of each base.
enum class AmbiguityReading { kSkip, kDistribute };

// The bases a byte stands for, bit s for state s: one bit for A, C, G, T and
// U in either case, two or three for the IUPAC codes, none for what says
// nothing is known (N, ?, - and .), and kNotDna for any other byte.
constexpr std::uint8_t kNotDna = 0xFF;
std::uint8_t dna_bases_of(unsigned char byte);

// Whether every byte of the matrix's alphabet is DNA.
bool is_dna_alphabet(const SiteMatrix& matrix);

// The quartet's counts under the reading, column by column, with the unique
// columns weighted by `weights` (parallel to matrix.weights()): the reference
// that faster counting must equal. A column counts only where each of the
// four shows at least one base, and under kSkip exactly one. Fractional
// shares are summed as whole multiples of 1/1296 (each taxon's share is 1,
// 1/2 or 1/3), so the counts do not depend on the order of the columns.
// The matrix's alphabet must be DNA.
void count_dna_patterns(const SiteMatrix& matrix, const Quartet& quartet, const std::uint64_t* weights,
                        AmbiguityReading reading, DnaCounts& counts);

// The columns (or their summed weight) that the counts hold.
double counted_sites(const DnaCounts& counts);

}  // namespace vesk2
