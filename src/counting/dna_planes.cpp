#include "vesk2/counting/dna_planes.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "counting/plane_kernels.h"
#include "counting/weight_classes.h"
#include "vesk2/counting/site_matrix.h"

namespace vesk2 {
namespace {

// Below this many columns a weight's planes would cost more words than
// counting its columns one by one.
constexpr std::size_t kMinClassColumns = 64;
constexpr std::size_t kWordBits = 64;

std::size_t words_for(std::size_t columns) { return (columns + kWordBits - 1) / kWordBits; }

void set_bit(std::uint64_t* plane, std::size_t j) { plane[j / kWordBits] |= std::uint64_t{1} << (j % kWordBits); }

// Bit i of `out` from bit columns[i] of `plane`, a word at a time.
void gather_bits(const std::uint64_t* plane, const std::vector<std::size_t>& columns, std::uint64_t* out) {
  for (std::size_t first = 0; first < columns.size(); first += kWordBits) {
    const std::size_t end = std::min(columns.size(), first + kWordBits);
    std::uint64_t word = 0;
    for (std::size_t i = first; i < end; ++i) {
      const std::size_t j = columns[i];
      word |= (plane[j / kWordBits] >> (j % kWordBits) & 1) << (i - first);
    }
    out[first / kWordBits] = word;
  }
}

bool bit(const std::uint64_t* plane, std::size_t j) { return (plane[j / kWordBits] >> (j % kWordBits) & 1) != 0; }

unsigned char single_state(std::uint8_t bases) {
  for (unsigned char s = 0; s < kDnaStates; ++s) {
    if (bases == 1u << s) return s;
  }
  return DnaPlanes::kNoSingleBase;
}

}  // namespace

DnaPlanes::DnaPlanes(const SiteMatrix& matrix)
    : taxa_(matrix.taxa()), columns_(matrix.unique_columns()), planes_(taxa_ * kDnaStates * words()) {
  if (!is_dna_alphabet(matrix)) throw std::invalid_argument("bit planes need an alignment of DNA");
  std::vector<unsigned char> state_of_code;
  for (const unsigned char byte : matrix.alphabet()) state_of_code.push_back(single_state(dna_bases_of(byte)));
  for (std::size_t t = 0; t < taxa_; ++t) {
    for (std::size_t j = 0; j < columns_; ++j) {
      const unsigned char s = state_of_code[matrix.code(t, j)];
      if (s != kNoSingleBase) set_bit(planes_.data() + (t * kDnaStates + s) * words(), j);
    }
  }
}

unsigned char DnaPlanes::state(std::size_t t, std::size_t j) const {
  for (unsigned char s = 0; s < kDnaStates; ++s) {
    if (bit(planes_.data() + (t * kDnaStates + s) * words(), j)) return s;
  }
  return kNoSingleBase;
}

DnaPlanes::Weights::Weights(const DnaPlanes& planes, const std::vector<std::uint64_t>& weights) : source_(&planes) {
  if (weights.size() != planes.columns()) {
    throw std::invalid_argument("weights for " + std::to_string(weights.size()) + " columns given to planes of " +
                                std::to_string(planes.columns()));
  }
  const WeightClasses classes = weight_classes(weights, kMinClassColumns);
  for (const WeightClasses::Class& c : classes.classes) {
    segments_.push_back({c.weight, words_, words_for(c.columns.size())});
    words_ += segments_.back().words;
  }
  planes_.assign(planes.taxa() * kDnaStates * words_, 0);
  for (std::size_t k = 0; k < segments_.size(); ++k) {
    for (std::size_t p = 0; p < planes.taxa() * kDnaStates; ++p) {
      gather_bits(planes.planes_.data() + p * planes.words(), classes.classes[k].columns,
                  planes_.data() + p * words_ + segments_[k].first_word);
    }
  }
  single_weights_ = classes.single_weights;
  for (std::size_t t = 0; t < planes.taxa(); ++t) {
    for (const std::size_t j : classes.single_columns) single_states_.push_back(planes.state(t, j));
  }
}

DnaPlanes::Counter::Counter(const DnaPlanes& planes, const Weights& weights, SimdKernel kernel)
    : Counter(planes, weights, plane_kernel_for(kernel)) {}

DnaPlanes::Counter::Counter(const DnaPlanes& planes, const Weights& weights, PlaneKernel kernel)
    : weights_(weights), kernel_(kernel), pair_planes_(kDnaStates * kDnaStates * weights.words_) {
  if (weights.source_ != &planes) throw std::invalid_argument("weights prepared for other planes");
  if (!runs_here(kernel)) throw std::invalid_argument("a plane kernel this CPU cannot run");
}

void DnaPlanes::Counter::pair_up(std::size_t a, std::size_t b) {
  if (has_pair_ && pair_taxa_[0] == a && pair_taxa_[1] == b) return;
  const std::size_t words = weights_.words_;
  for (std::size_t x0 = 0; x0 < kDnaStates; ++x0) {
    for (std::size_t x1 = 0; x1 < kDnaStates; ++x1) {
      const std::uint64_t* first = weights_.plane(a, x0);
      const std::uint64_t* second = weights_.plane(b, x1);
      std::uint64_t* both = pair_planes_.data() + (kDnaStates * x0 + x1) * words;
      for (std::size_t w = 0; w < words; ++w) both[w] = first[w] & second[w];
    }
  }
  pair_taxa_ = {a, b};
  has_pair_ = true;
}

void DnaPlanes::Counter::count(const Quartet& quartet, DnaCounts& counts) {
  const std::size_t taxa = weights_.source_->taxa();
  for (const std::size_t t : quartet) {
    if (t >= taxa) throw std::out_of_range("taxon " + std::to_string(t) + " of a quartet, of " + std::to_string(taxa));
  }
  pair_up(quartet[0], quartet[1]);
  std::array<std::uint64_t, kDnaPatterns> total{};
  for (const Weights::Segment& segment : weights_.segments_) {
    QuartetPlanes planes;
    for (std::size_t p = 0; p < kDnaStates * kDnaStates; ++p) {
      planes.pair[p] = pair_planes_.data() + p * weights_.words_ + segment.first_word;
    }
    for (std::size_t s = 0; s < kDnaStates; ++s) {
      planes.third[s] = weights_.plane(quartet[2], s) + segment.first_word;
      planes.fourth[s] = weights_.plane(quartet[3], s) + segment.first_word;
    }
    std::array<std::uint64_t, kDnaPatterns> bits{};
    count_plane_patterns(kernel_, planes, segment.words, bits.data());
    for (std::size_t p = 0; p < kDnaPatterns; ++p) total[p] += segment.weight * bits[p];
  }
  const std::size_t singles = weights_.single_weights_.size();
  for (std::size_t i = 0; i < singles; ++i) {
    std::size_t pattern = 0;
    bool counted = true;
    for (const std::size_t t : quartet) {
      const unsigned char s = weights_.single_states_[t * singles + i];
      counted = counted && s != kNoSingleBase;
      pattern = pattern * kDnaStates + s;
    }
    if (counted) total[pattern] += weights_.single_weights_[i];
  }
  for (std::size_t p = 0; p < kDnaPatterns; ++p) counts[p] = static_cast<double>(total[p]);
}

}  // namespace vesk2
