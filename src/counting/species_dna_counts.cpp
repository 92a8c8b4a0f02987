#include "vesk2/counting/species_dna_counts.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "counting/species_kernels.h"
#include "counting/weight_classes.h"
#include "vesk2/counting/site_matrix.h"

namespace vesk2 {
namespace {

// Keeps every product of four counts over a chunk of columns within 64 bits.
constexpr std::size_t kMaxSpeciesSize = 4095;
constexpr std::size_t kMinClassColumns = 64;
constexpr std::size_t kMaxByteProduct = 127;
constexpr std::size_t kMaxShortProduct = 1024;

std::size_t padded(std::size_t columns) {
  return (columns + kSpeciesColumnStep - 1) / kSpeciesColumnStep * kSpeciesColumnStep;
}

unsigned char single_state(std::uint8_t bases) {
  for (unsigned char s = 0; s < kDnaStates; ++s) {
    if (bases == 1u << s) return s;
  }
  return kDnaStates;
}

}  // namespace

SpeciesDnaCounts::SpeciesDnaCounts(const SiteMatrix& matrix, const std::vector<std::vector<std::size_t>>& groups)
    : columns_(matrix.unique_columns()), bases_(groups.size() * kDnaStates * columns_) {
  if (!is_dna_alphabet(matrix)) throw std::invalid_argument("species counts need an alignment of DNA");
  std::vector<unsigned char> state_of_code;
  for (const unsigned char byte : matrix.alphabet()) state_of_code.push_back(single_state(dna_bases_of(byte)));
  for (std::size_t g = 0; g < groups.size(); ++g) {
    if (groups[g].empty() || groups[g].size() > kMaxSpeciesSize) {
      throw std::invalid_argument("species " + std::to_string(g) + " has " + std::to_string(groups[g].size()) +
                                  " sequences, not 1 to " + std::to_string(kMaxSpeciesSize));
    }
    sizes_.push_back(groups[g].size());
    for (const std::size_t t : groups[g]) {
      if (t >= matrix.taxa())
        throw std::invalid_argument("species " + std::to_string(g) + " holds taxon " + std::to_string(t) + " of " +
                                    std::to_string(matrix.taxa()));
      for (std::size_t j = 0; j < columns_; ++j) {
        const unsigned char s = state_of_code[matrix.code(t, j)];
        if (s < kDnaStates) ++bases_[(g * kDnaStates + s) * columns_ + j];
      }
    }
  }
}

SpeciesDnaCounts::Weights::Weights(const SpeciesDnaCounts& counts, const std::vector<std::uint64_t>& weights)
    : source_(&counts) {
  if (weights.size() != counts.columns()) {
    throw std::invalid_argument("weights for " + std::to_string(weights.size()) + " columns given to counts of " +
                                std::to_string(counts.columns()));
  }
  const WeightClasses classes = weight_classes(weights, kMinClassColumns);
  for (const WeightClasses::Class& c : classes.classes) {
    segments_.push_back({c.weight, columns_, padded(c.columns.size())});
    columns_ += segments_.back().columns;
  }
  const std::size_t rows = counts.species() * kDnaStates;
  bases_.assign(rows * columns_, 0);
  single_weights_ = classes.single_weights;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint16_t* from = counts.bases_.data() + r * counts.columns();
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      std::uint16_t* to = bases_.data() + r * columns_ + segments_[k].first;
      for (const std::size_t j : classes.classes[k].columns) *to++ = from[j];
    }
    for (const std::size_t j : classes.single_columns) single_bases_.push_back(from[j]);
  }
}

SpeciesDnaCounts::Counter::Counter(const SpeciesDnaCounts& counts, const Weights& weights, SimdKernel kernel)
    : source_(counts), weights_(weights), simd_(kernel), scratch_(kSpeciesScratchBytes / sizeof(std::uint64_t)) {
  if (weights.source_ != &counts) throw std::invalid_argument("weights prepared for other species counts");
}

SpeciesKernel SpeciesDnaCounts::Counter::kernel_for(const Quartet& species) const {
  const std::vector<std::size_t>& sizes = source_.sizes_;
  const std::size_t product = std::max(sizes[species[0]] * sizes[species[1]], sizes[species[2]] * sizes[species[3]]);
  if (simd_ == SimdKernel::kAvx512 && product <= kMaxByteProduct && runs_here(SpeciesKernel::kAvx512Bytes)) {
    return SpeciesKernel::kAvx512Bytes;
  }
  if (product > kMaxShortProduct || simd_ == SimdKernel::kPortable) return SpeciesKernel::kPortable;
  return simd_ == SimdKernel::kAvx512 ? SpeciesKernel::kAvx512Shorts : SpeciesKernel::kAvx2Shorts;
}

void SpeciesDnaCounts::Counter::count(const Quartet& species, DnaCounts& counts) {
  for (const std::size_t g : species) {
    if (g >= source_.species()) {
      throw std::out_of_range("species " + std::to_string(g) + " of a quartet, of " +
                              std::to_string(source_.species()));
    }
  }
  last_kernel_ = kernel_for(species);
  std::array<std::uint64_t, kDnaPatterns> total{};
  for (const Weights::Segment& segment : weights_.segments_) {
    SpeciesRows rows;
    for (std::size_t i = 0; i < kTaxa; ++i) {
      for (std::size_t x = 0; x < kDnaStates; ++x) rows.bases[i][x] = weights_.bases(species[i], x) + segment.first;
    }
    std::array<std::uint64_t, kDnaPatterns> pooled{};
    pool_species_patterns(last_kernel_, rows, segment.columns, scratch_.data(), pooled.data());
    for (std::size_t p = 0; p < kDnaPatterns; ++p) total[p] += segment.weight * pooled[p];
  }
  for (std::size_t s = 0; s < weights_.single_weights_.size(); ++s) {
    std::array<std::array<std::uint64_t, kDnaStates>, kTaxa> n;
    for (std::size_t i = 0; i < kTaxa; ++i) {
      for (std::size_t x = 0; x < kDnaStates; ++x) n[i][x] = weights_.single_bases(species[i], x)[s];
    }
    for (std::size_t p = 0; p < kDnaPatterns; ++p) {
      total[p] += weights_.single_weights_[s] * n[0][p >> 6] * n[1][p >> 4 & 3] * n[2][p >> 2 & 3] * n[3][p & 3];
    }
  }
  for (std::size_t p = 0; p < kDnaPatterns; ++p) counts[p] = static_cast<double>(total[p]);
}

}  // namespace vesk2
