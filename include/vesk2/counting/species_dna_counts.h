#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vesk2/common/quartet.h"
#include "vesk2/common/simd_kernel.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/species_kernel.h"

namespace vesk2 {

class SiteMatrix;

// A species quartet's counts under AmbiguityReading::kSkip, pooled over
// every choice of one sequence of each species: at unique column s of weight
// w_s, w_s n_A,x(s) n_B,y(s) n_C,z(s) n_D,v(s) for pattern (x, y, z, v), with
// n_A,x(s) the sequences of species A that show base x alone there. The same
// as summing count_dna_patterns over the choices, without their number.
class SpeciesDnaCounts {
 public:
  // Groups: the sequences (taxa of the matrix) of each species, of any sizes
  // from 1 to 65,535. Throws std::invalid_argument unless the alphabet is
  // DNA, for an empty or larger group, and for a taxon the matrix lacks.
  SpeciesDnaCounts(const SiteMatrix& matrix, const std::vector<std::vector<std::size_t>>& groups);

  std::size_t species() const { return sizes_.size(); }
  std::size_t columns() const { return columns_; }

  class Counter;

  // Column weights laid out as DnaPlanes::Weights lays them out: the columns
  // of each common weight together (padded with empty columns to whole
  // vectors), the others apart, weight 0 gone. Also the sums over those
  // columns that quartets of species in increasing order share: of the
  // products of the counts of bases 0 to 2 of each species, pair and triple.
  // With these a quartet pools 81 patterns, not 256, and derives the rest.
  class Weights {
   public:
    // Throws std::invalid_argument for weights of another length.
    Weights(const SpeciesDnaCounts& counts, const std::vector<std::uint64_t>& weights);

   private:
    friend class Counter;
    struct Segment {
      std::uint64_t weight;
      std::size_t first;
      std::size_t columns;
    };

    const std::uint16_t* bases(std::size_t species, std::size_t x) const {
      return bases_.data() + (species * kDnaStates + x) * columns_;
    }
    const std::uint16_t* single_bases(std::size_t species, std::size_t x) const {
      return single_bases_.data() + (species * kDnaStates + x) * single_weights_.size();
    }
    using BaseRows = std::array<const std::uint16_t*, kDnaStates>;
    BaseRows rows_of(std::size_t species) const;
    // Adds to total the segments' pooled counts, by weight, from the first
    // pair's products over every column as pool_with_first_pair takes them.
    void pool_with_pair(SpeciesKernel kernel, const void* products, const BaseRows& third, const BaseRows& fourth,
                        std::size_t states, std::size_t fourth_states, void* scratch, std::uint64_t* total) const;
    void share_margins(SimdKernel simd);
    const std::uint64_t* margin(const std::size_t* species, std::size_t k) const;
    const std::uint64_t* missing(std::size_t species) const { return missing_.data() + species * missing_words_; }

    const SpeciesDnaCounts* source_;
    std::size_t columns_ = 0;
    std::vector<Segment> segments_;
    // n_A,x for species A and base x, each columns_ long, segment after segment.
    std::vector<std::uint16_t> bases_;
    std::vector<std::uint64_t> single_weights_;
    std::vector<std::uint16_t> single_bases_;

    bool has_margins_ = false;
    std::uint64_t segments_weight_ = 0;
    // For k species in increasing order (k = 1, 2, 3), at their rank among
    // such sets, 3^k sums by bases.
    std::array<std::vector<std::uint64_t>, kTaxa - 1> margins_;
    // By species, a bit per column where some of its sequences show no single base.
    std::size_t missing_words_ = 0;
    std::vector<std::uint64_t> missing_;
  };

  // Pools quartet after quartet; one for each thread.
  class Counter {
   public:
    // Throws std::invalid_argument for weights prepared for other counts.
    Counter(const SpeciesDnaCounts& counts, const Weights& weights, SimdKernel kernel = fastest_simd_kernel());
    // A quartet of species. Throws std::out_of_range for a species there is not.
    void count(const Quartet& species, DnaCounts& counts);
    // The kernel the last count ran, chosen by the species' sizes.
    SpeciesKernel last_kernel() const { return last_kernel_; }

   private:
    SpeciesKernel kernel_for(const Quartet& species) const;
    void pair_up(const Quartet& species, std::size_t states);
    void pool_quartet(const Quartet& species, std::size_t states, std::uint64_t* total);
    void pool_by_margins(const Quartet& species, std::uint64_t* total);
    std::uint64_t missing_bits(const Quartet& species, std::size_t word) const;
    std::size_t missing_columns(const Quartet& species) const;
    void remove_missing(const Quartet& species, std::uint64_t* total);
    void remove_gathered(const Quartet& species, const std::size_t* columns, std::size_t n, std::uint64_t weight,
                         std::uint64_t* total);

    const SpeciesDnaCounts& source_;
    const Weights& weights_;
    SimdKernel simd_;
    SpeciesKernel last_kernel_ = SpeciesKernel::kPortable;
    std::vector<std::uint64_t> scratch_;
    // The columns remove_missing gathers: by species and base as they are,
    // then by species base 3 as pool_by_margins took it.
    std::vector<std::size_t> gathered_columns_;
    std::vector<std::uint16_t> gathered_;
    // The products of the counts of the last quartet's first two species, for
    // every column, as its kernel took them; states 0 before the first.
    std::array<std::size_t, 2> pair_species_{};
    SpeciesKernel pair_kernel_ = SpeciesKernel::kPortable;
    std::size_t pair_states_ = 0;
    std::vector<std::uint64_t> pair_products_;
  };

 private:
  std::size_t columns_;
  std::vector<std::size_t> sizes_;
  // n_A,x by species and base, each columns_ long.
  std::vector<std::uint16_t> bases_;
};

}  // namespace vesk2
