/*
 * Counts, for four species at a time, the weighted ways to draw one sequence from each so that a
 * column shows each of the 256 base patterns. Base counts per species and column are tallied once;
 * a set of weights then regroups the columns into segments of equal weight and, if memory allows,
 * sums patterns for one, two and three species in advance. A counter pools a quartet either in
 * full or from 81 patterns and those sums, then corrects the columns with missing bases. It reuses
 * its buffers and the last pair's products between calls, so one counter cannot serve two threads
 * at once.
 */
#include "vesk2/counting/species_dna_counts.h"

#include <algorithm>
#include <array>
#include <numeric>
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
// Compared with the product of two species sizes, the largest value a pair product can take; 127
// is also the largest signed byte.
constexpr std::size_t kMaxByteProduct = 127;
constexpr std::size_t kMaxShortProduct = 1024;
// Beyond this the sums of every triple of species cost more memory than they save time.
constexpr std::size_t kMaxMarginBytes = std::size_t{1} << 28;
// Serves both as the number of bases tabulated in the sums, 0 to 2, and as the index of base 3,
// which is derived from them.
constexpr std::size_t kInnerStates = kDnaStates - 1;
constexpr std::size_t kWordBits = 64;
constexpr std::size_t kGatherColumns = 2048;
// Rows 4 KiB apart would make every store of a gathered column alias the others.
constexpr std::size_t kGatherStride = kGatherColumns + 32;

// Rounds up to a whole number of kernel steps. With a step of 64, 65 columns become 128 while 0
// stays 0.
std::size_t padded(std::size_t columns) {
  return (columns + kSpeciesColumnStep - 1) / kSpeciesColumnStep * kSpeciesColumnStep;
}

// Picks the narrowest arithmetic that holds the product. Under AVX-512 a product of 127 takes the
// byte kernel if this machine runs it and shorts otherwise, 128 to 1024 takes shorts, and 1025
// falls back to the portable kernel.
SpeciesKernel kernel_for(SimdKernel simd, std::size_t product) {
  if (simd == SimdKernel::kAvx512 && product <= kMaxByteProduct && runs_here(SpeciesKernel::kAvx512Bytes)) {
    return SpeciesKernel::kAvx512Bytes;
  }
  if (product > kMaxShortProduct || simd == SimdKernel::kPortable) return SpeciesKernel::kPortable;
  return simd == SimdKernel::kAvx512 ? SpeciesKernel::kAvx512Shorts : SpeciesKernel::kAvx2Shorts;
}

// Each division is exact, because the result after step i is itself a binomial coefficient. For n
// < k a factor of zero comes up before n - i can wrap, so the result is 0, which rank_of relies
// on.
std::size_t choose(std::size_t n, std::size_t k) {
  std::size_t result = 1;
  for (std::size_t i = 0; i < k; ++i) result = result * (n - i) / (i + 1);
  return result;
}

// The rank of a set of k species, given in increasing order, among all such sets.
std::size_t rank_of(const std::size_t* species, std::size_t k) {
  // The order must be strictly increasing for ranks to be unique. {0, 2, 3} gives 0 + 1 + 1 = 2,
  // after {0, 1, 2} at 0 and {0, 1, 3} at 1. The rank does not depend on the number of species.
  std::size_t rank = 0;
  for (std::size_t i = 0; i < k; ++i) rank += choose(species[i], i + 1);
  return rank;
}

std::size_t power_of_three(std::size_t k) { return k == 0 ? 1 : 3 * power_of_three(k - 1); }

// A mask with no bit or with several bits, such as a gap or an ambiguity, yields kDnaStates, which
// callers read as no single base.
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
    // The upper limit also keeps each tally within the 16 bits it is stored in.
    if (groups[g].empty() || groups[g].size() > kMaxSpeciesSize) {
      throw std::invalid_argument("species " + std::to_string(g) + " has " + std::to_string(groups[g].size()) +
                                  " sequences, not 1 to " + std::to_string(kMaxSpeciesSize));
    }
    sizes_.push_back(groups[g].size());
    for (const std::size_t t : groups[g]) {
      if (t >= matrix.taxa())
        throw std::invalid_argument("species " + std::to_string(g) + " holds taxon " + std::to_string(t) + " of " +
                                    std::to_string(matrix.taxa()));
      // Rows run by species, then base, then column. A sequence without a single base adds to no
      // row, so a column's four counts may sum to less than the species size; the missing bits
      // later record exactly this.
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
    // The segment starts where the previous one ended and its length includes padding, so kernels
    // can run in whole steps without reaching columns of another weight.
    segments_.push_back({c.weight, columns_, padded(c.columns.size())});
    columns_ += segments_.back().columns;
    // Uses the real column count, not the padded one: this total stands for the sum over no
    // species, where padding would count as columns.
    segments_weight_ += c.weight * c.columns.size();
  }
  const std::size_t rows = counts.species() * kDnaStates;
  // Padding stays zero in every row, so each product over it vanishes.
  bases_.assign(rows * columns_, 0);
  single_weights_ = classes.single_weights;
  for (std::size_t r = 0; r < rows; ++r) {
    const std::uint16_t* from = counts.bases_.data() + r * counts.columns();
    for (std::size_t k = 0; k < segments_.size(); ++k) {
      std::uint16_t* to = bases_.data() + r * columns_ + segments_[k].first;
      for (const std::size_t j : classes.classes[k].columns) *to++ = from[j];
    }
    // Appended row by row, in the same species and base order as the segments, so a single
    // column's counts are found by row and position.
    for (const std::size_t j : classes.single_columns) single_bases_.push_back(from[j]);
  }
  missing_words_ = (columns_ + kWordBits - 1) / kWordBits;
  missing_.assign(counts.species() * missing_words_, 0);
  for (std::size_t k = 0; k < segments_.size(); ++k) {
    const std::size_t first = segments_[k].first;
    const std::size_t real = classes.classes[k].columns.size();
    for (std::size_t g = 0; g < counts.species(); ++g) {
      // Padding is left unmarked. Its counts fall short of the species size too, but the margins
      // never included it, so taking it out would subtract something that was never added.
      for (std::size_t j = first; j < first + real; ++j) {
        std::size_t shown = 0;
        for (std::size_t x = 0; x < kDnaStates; ++x) shown += bases(g, x)[j];
        if (shown < counts.sizes_[g])
          missing_[g * missing_words_ + j / kWordBits] |= std::uint64_t{1} << (j % kWordBits);
      }
    }
  }
  // Comes last because it reads the segments and the regrouped counts.
  share_margins(fastest_simd_kernel());
}

SpeciesDnaCounts::Weights::BaseRows SpeciesDnaCounts::Weights::rows_of(std::size_t species) const {
  BaseRows rows;
  for (std::size_t x = 0; x < kDnaStates; ++x) rows[x] = bases(species, x);
  return rows;
}

// Adds to total without clearing it, so callers start from zeros. Each segment is pooled
// unweighted and multiplied by its weight once per pattern, not once per column.
void SpeciesDnaCounts::Weights::pool_with_pair(SpeciesKernel kernel, const void* products, const BaseRows& third,
                                               const BaseRows& fourth, std::size_t states, std::size_t fourth_states,
                                               void* scratch, std::uint64_t* total) const {
  // The products form one row for each of the 16 base pairs, columns_ values apart, so a segment's
  // start is its first column times the size of one value.
  const std::size_t value_bytes = first_pair_bytes(kernel) / (kDnaStates * kDnaStates);
  for (const Segment& segment : segments_) {
    SpeciesRows rows;
    for (std::size_t x = 0; x < kDnaStates; ++x) {
      rows.bases[2][x] = third[x] + segment.first;
      rows.bases[3][x] = fourth[x] + segment.first;
    }
    // Rows 0 and 1 stay unset, since the products stand in for the first two species.
    const void* first = static_cast<const unsigned char*>(products) + segment.first * value_bytes;
    std::array<std::uint64_t, kDnaPatterns> pooled{};
    pool_with_first_pair(kernel, first, columns_, rows, segment.columns, states, fourth_states, scratch, pooled.data());
    for (std::size_t p = 0; p < kDnaPatterns; ++p) total[p] += segment.weight * pooled[p];
  }
}

// Pairs and triples pooled as quartets with stand-ins for the others that
// show base 0 once in every column, the pair's products shared by its triples.
void SpeciesDnaCounts::Weights::share_margins(SimdKernel simd) {
  // Only the triples are measured, as they outgrow the pairs and singles from four species on. At
  // 27 sums of 8 bytes per triple, 196 species need about 267 million bytes and fit, while 197 do
  // not.
  const std::size_t n = source_->species();
  if (n < kTaxa || choose(n, kTaxa - 1) * power_of_three(kTaxa - 1) * sizeof(std::uint64_t) > kMaxMarginBytes) return;
  for (std::size_t k = 1; k < kTaxa; ++k) margins_[k - 1].assign(choose(n, k) * power_of_three(k), 0);
  for (const Segment& segment : segments_) {
    for (std::size_t g = 0; g < n; ++g) {
      for (std::size_t x = 0; x < kInnerStates; ++x) {
        const std::uint16_t* row = bases(g, x) + segment.first;
        margins_[0][g * kInnerStates + x] +=
            segment.weight * std::accumulate(row, row + segment.columns, std::uint64_t{0});
      }
    }
  }
  // The ones also cover the padding, which is harmless because the pair's products are zero there.
  const std::vector<std::uint16_t> ones(columns_, 1), zeros(columns_, 0);
  const BaseRows stand_in = {ones.data(), zeros.data(), zeros.data(), zeros.data()};
  const std::size_t largest = *std::max_element(source_->sizes_.begin(), source_->sizes_.end());
  std::vector<std::uint64_t> scratch(kSpeciesScratchBytes / sizeof(std::uint64_t)), products;
  std::array<std::size_t, kTaxa - 1> set{};
  const auto keep = [&](std::size_t k, const std::array<std::uint64_t, kDnaPatterns>& pooled) {
    std::uint64_t* to = margins_[k - 1].data() + rank_of(set.data(), k) * power_of_three(k);
    for (std::size_t e = 0; e < power_of_three(k); ++e) {
      std::size_t pattern = 0;
      for (std::size_t i = k, rest = e; i-- > 0; rest /= 3) pattern += rest % 3 << 2 * (kTaxa - 1 - i);
      to[e] = pooled[pattern];
    }
  };
  for (set[0] = 0; set[0] < n; ++set[0]) {
    for (set[1] = set[0] + 1; set[1] < n; ++set[1]) {
      const SpeciesKernel kernel =
          kernel_for(simd, std::max(source_->sizes_[set[0]] * source_->sizes_[set[1]], largest));
      // The kernel can change from pair to pair and with it the size of a product, hence the
      // resize here. Whole 64-bit words are allocated, rounded up from bytes.
      products.resize((first_pair_bytes(kernel) * columns_ + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
      SpeciesRows pair;
      for (std::size_t x = 0; x < kDnaStates; ++x) {
        pair.bases[0][x] = bases(set[0], x);
        pair.bases[1][x] = bases(set[1], x);
      }
      multiply_first_pair(kernel, pair, columns_, kInnerStates, products.data());
      std::array<std::uint64_t, kDnaPatterns> pooled{};
      pool_with_pair(kernel, products.data(), stand_in, stand_in, kInnerStates, 1, scratch.data(), pooled.data());
      keep(2, pooled);
      for (set[2] = set[1] + 1; set[2] < n; ++set[2]) {
        pooled.fill(0);
        pool_with_pair(kernel, products.data(), rows_of(set[2]), stand_in, kInnerStates, 1, scratch.data(),
                       pooled.data());
        keep(3, pooled);
      }
    }
  }
  has_margins_ = true;
}

// Needs the tables to have been built, k from 1 to 3 and species in increasing order.
const std::uint64_t* SpeciesDnaCounts::Weights::margin(const std::size_t* species, std::size_t k) const {
  return margins_[k - 1].data() + rank_of(species, k) * power_of_three(k);
}

SpeciesDnaCounts::Counter::Counter(const SpeciesDnaCounts& counts, const Weights& weights, SimdKernel kernel)
    : source_(counts),
      weights_(weights),
      simd_(kernel),
      scratch_(kSpeciesScratchBytes / sizeof(std::uint64_t)),
      gathered_((kDnaStates + 1) * kTaxa * kGatherStride) {
  // Compares addresses, not contents, so weights made from an equal copy of the counts are
  // refused.
  if (weights.source_ != &counts) throw std::invalid_argument("weights prepared for other species counts");
}

// Takes the larger of the two pair products, since one kernel multiplies both. Sizes 10, 12, 5 and
// 30 give 120 and 150, so 150 decides and bytes are ruled out. It indexes the sizes unchecked, so
// count validates the species first.
SpeciesKernel SpeciesDnaCounts::Counter::kernel_for(const Quartet& species) const {
  const std::vector<std::size_t>& sizes = source_.sizes_;
  return vesk2::kernel_for(simd_,
                           std::max(sizes[species[0]] * sizes[species[1]], sizes[species[2]] * sizes[species[3]]));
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
  // Margins are stored for increasing sets only, so other orders and repeated species take the
  // full path. The limit of a third follows from 512 * missing < 175 * columns, which holds up to
  // about 0.34 of the columns.
  const bool increasing = species[0] < species[1] && species[1] < species[2] && species[2] < species[3];
  // Each column missing a base costs two pools of 256 patterns, against 175 saved on every column.
  if (weights_.has_margins_ && increasing && missing_columns(species) * 3 < weights_.columns_) {
    pool_by_margins(species, total.data());
  } else {
    pool_quartet(species, kDnaStates, total.data());
  }
  for (std::size_t s = 0; s < weights_.single_weights_.size(); ++s) {
    std::array<std::array<std::uint64_t, kDnaStates>, kTaxa> n;
    for (std::size_t i = 0; i < kTaxa; ++i) {
      for (std::size_t x = 0; x < kDnaStates; ++x) n[i][x] = weights_.single_bases(species[i], x)[s];
    }
    // A pattern holds two bits per species, the first highest: 27 is 00 01 10 11, bases 0, 1, 2
    // and 3. These columns use their actual counts directly and so need no correction for missing
    // bases.
    for (std::size_t p = 0; p < kDnaPatterns; ++p) {
      total[p] += weights_.single_weights_[s] * n[0][p >> 6] * n[1][p >> 4 & 3] * n[2][p >> 2 & 3] * n[3][p & 3];
    }
  }
  for (std::size_t p = 0; p < kDnaPatterns; ++p) counts[p] = static_cast<double>(total[p]);
}

// Keeps the products of the first two species, so quartets visited with the same leading pair
// reuse them. The kernel is part of the key because it fixes their format, and a larger third or
// fourth species can change it.
void SpeciesDnaCounts::Counter::pair_up(const Quartet& species, std::size_t states) {
  if (pair_states_ == states && pair_kernel_ == last_kernel_ && pair_species_[0] == species[0] &&
      pair_species_[1] == species[1])
    return;
  const std::size_t bytes = first_pair_bytes(last_kernel_) * weights_.columns_;
  pair_products_.resize((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
  SpeciesRows rows;
  for (std::size_t i = 0; i < 2; ++i) {
    for (std::size_t x = 0; x < kDnaStates; ++x) rows.bases[i][x] = weights_.bases(species[i], x);
  }
  multiply_first_pair(last_kernel_, rows, weights_.columns_, states, pair_products_.data());
  pair_species_ = {species[0], species[1]};
  pair_kernel_ = last_kernel_;
  pair_states_ = states;
}

void SpeciesDnaCounts::Counter::pool_quartet(const Quartet& species, std::size_t states, std::uint64_t* total) {
  pair_up(species, states);
  weights_.pool_with_pair(last_kernel_, pair_products_.data(), weights_.rows_of(species[2]),
                          weights_.rows_of(species[3]), states, states, scratch_.data(), total);
}

// As if every sequence that shows no single base showed base 3: then each
// species' counts sum to its size in every column, so that a pattern with
// base 3 somewhere is that size times a smaller set's sum, less the patterns
// with bases 0 to 2 there. Index 3 below stands for that sum until the last
// step turns it into base 3. The columns where that is not so are then taken out.
void SpeciesDnaCounts::Counter::pool_by_margins(const Quartet& species, std::uint64_t* total) {
  // Missing bases affect only base 3, so these 81 patterns and the margins are exact as they
  // stand.
  std::array<std::uint64_t, kDnaPatterns> inner{};
  pool_quartet(species, kInnerStates, inner.data());
  // By the positions a pattern keeps (bit 3 - i for position i), what it reads.
  std::array<const std::uint64_t*, std::size_t{1} << kTaxa> sums;
  std::array<std::uint64_t, std::size_t{1} << kTaxa> factors;
  for (std::size_t kept = 0; kept < sums.size(); ++kept) {
    std::array<std::size_t, kTaxa> set{};
    std::size_t k = 0;
    factors[kept] = 1;
    for (std::size_t i = 0; i < kTaxa; ++i) {
      if ((kept >> (kTaxa - 1 - i) & 1) != 0) {
        set[k++] = species[i];
      } else {
        factors[kept] *= source_.sizes_[species[i]];
      }
    }
    // With nothing kept, the sum is the total weight of the real columns; with all four kept there
    // is no margin, and null sends the reader to inner.
    sums[kept] = k == 0 ? &weights_.segments_weight_ : k == kTaxa ? nullptr : weights_.margin(set.data(), k);
  }
  // Pattern 55 is bases 0, 3, 1, 3: positions 0 and 2 are kept, giving kept = 10 and entry = 0 * 3
  // + 1 = 1. It reads that pair's sum and multiplies it by the sizes of species 1 and 3.
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    std::size_t kept = 0, entry = 0;
    for (std::size_t i = 0; i < kTaxa; ++i) {
      const std::size_t x = p >> 2 * (kTaxa - 1 - i) & 3;
      if (x == kInnerStates) continue;
      kept |= std::size_t{1} << (kTaxa - 1 - i);
      entry = entry * 3 + x;
    }
    total[p] = sums[kept] == nullptr ? inner[p] : factors[kept] * sums[kept][entry];
  }
  // Works on one position at a time. For pattern 55 at position 1 the step is 16, so patterns 39,
  // 23 and 7 are subtracted; they have bases 2, 1 and 0 there and do not change in this pass,
  // while position 3 still stands for a sum in all of them.
  for (std::size_t i = 0; i < kTaxa; ++i) {
    const std::size_t step = std::size_t{1} << 2 * (kTaxa - 1 - i);
    for (std::size_t p = 0; p < kDnaPatterns; ++p) {
      if ((p / step & 3) != kInnerStates) continue;
      total[p] -= total[p - step] + total[p - 2 * step] + total[p - 3 * step];
    }
  }
  remove_missing(species, total);
}

std::size_t SpeciesDnaCounts::Counter::missing_columns(const Quartet& species) const {
  std::size_t columns = 0;
  for (std::size_t w = 0; w < weights_.missing_words_; ++w) {
    columns += static_cast<std::size_t>(__builtin_popcountll(missing_bits(species, w)));
  }
  return columns;
}

std::uint64_t SpeciesDnaCounts::Counter::missing_bits(const Quartet& species, std::size_t w) const {
  std::uint64_t bits = 0;
  // A union, so a column that several species miss is counted and corrected once.
  for (const std::size_t g : species) bits |= weights_.missing(g)[w];
  return bits;
}

// The columns where a species of the quartet misses some base, gathered by
// segment into rows of their own and pooled twice: as they are and as
// pool_by_margins took them.
void SpeciesDnaCounts::Counter::remove_missing(const Quartet& species, std::uint64_t* total) {
  for (const Weights::Segment& segment : weights_.segments_) {
    gathered_columns_.clear();
    // Relies on segments starting and ending on 64-column boundaries, so that no word is shared by
    // two segments with different weights.
    for (std::size_t w = segment.first / kWordBits; w < (segment.first + segment.columns) / kWordBits; ++w) {
      // Takes the lowest set bit as a column, then clears it, until the word is empty.
      for (std::uint64_t bits = missing_bits(species, w); bits != 0; bits &= bits - 1) {
        gathered_columns_.push_back(w * kWordBits + static_cast<std::size_t>(__builtin_ctzll(bits)));
      }
    }
    for (std::size_t begin = 0; begin < gathered_columns_.size(); begin += kGatherColumns) {
      const std::size_t n = std::min(kGatherColumns, gathered_columns_.size() - begin);
      remove_gathered(species, gathered_columns_.data() + begin, n, segment.weight, total);
    }
  }
}

void SpeciesDnaCounts::Counter::remove_gathered(const Quartet& species, const std::size_t* columns, std::size_t n,
                                                std::uint64_t weight, std::uint64_t* total) {
  const std::size_t padded_n = padded(n);
  // The buffer holds 20 rows: 16 with the counts as they are, then one per species with its
  // altered base 3.
  const auto row = [&](std::size_t r) { return gathered_.data() + r * kGatherStride; };
  std::array<SpeciesRows, 2> rows;
  for (std::size_t i = 0; i < kTaxa; ++i) {
    std::uint16_t* filled = row(kTaxa * kDnaStates + i);
    std::fill_n(filled, padded_n, static_cast<std::uint16_t>(source_.sizes_[species[i]]));
    for (std::size_t x = 0; x < kDnaStates; ++x) {
      const std::uint16_t* from = weights_.bases(species[i], x);
      std::uint16_t* to = row(i * kDnaStates + x);
      for (std::size_t k = 0; k < n; ++k) to[k] = from[columns[k]];
      std::fill(to + n, to + padded_n, std::uint16_t{0});
      // After all four bases are subtracted and base 3 is added back, this row is the size less
      // bases 0 to 2. For size 5 and counts 1, 0, 2, 1 it runs 4, 4, 2, 1 and ends at 2, against a
      // true base 3 count of 1.
      for (std::size_t k = 0; k < n; ++k) filled[k] = static_cast<std::uint16_t>(filled[k] - to[k]);
      rows[0].bases[i][x] = rows[1].bases[i][x] = to;
    }
    const std::uint16_t* base3 = rows[0].bases[i][kInnerStates];
    for (std::size_t k = 0; k < n; ++k) filled[k] = static_cast<std::uint16_t>(filled[k] + base3[k]);
    // Clears the size written over the padding above, which would otherwise be pooled as real
    // sequences.
    std::fill(filled + n, filled + padded_n, std::uint16_t{0});
    rows[1].bases[i][kInnerStates] = filled;
  }
  std::array<std::array<std::uint64_t, kDnaPatterns>, 2> pooled{};
  for (std::size_t k = 0; k < 2; ++k) {
    // The kernel chosen for the quartet still fits, since the altered base 3 count never exceeds
    // the species size.
    pool_species_patterns(last_kernel_, rows[k], padded_n, kDnaStates, scratch_.data(), pooled[k].data());
  }
  // The altered counts are at least the true ones, so the difference is not negative, and it is
  // zero for patterns without base 3.
  for (std::size_t p = 0; p < kDnaPatterns; ++p) total[p] -= weight * (pooled[1][p] - pooled[0][p]);
}

}  // namespace vesk2
