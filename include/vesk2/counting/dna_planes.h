#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vesk2/common/quartet.h"
#include "vesk2/common/simd_kernel.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/plane_kernel.h"

namespace vesk2 {

class SiteMatrix;

// A quartet's counts under AmbiguityReading::kSkip, as count_dna_patterns
// gives them, from bits: for each taxon and base, a plane with a bit per
// unique column, set where the taxon shows exactly that base. A pattern's
// count is then the popcount of four planes ANDed, 64 columns a word.
class DnaPlanes {
 public:
  // Throws std::invalid_argument unless the matrix's alphabet is DNA.
  explicit DnaPlanes(const SiteMatrix& matrix);

  std::size_t taxa() const { return taxa_; }
  std::size_t columns() const { return columns_; }
  // The base taxon t shows alone in unique column j, or kNoSingleBase.
  static constexpr unsigned char kNoSingleBase = kDnaStates;
  unsigned char state(std::size_t t, std::size_t j) const;

  class Counter;

  // Column weights laid out for counting: the columns of each weight that
  // many columns share gathered into planes of their own, counted once and
  // multiplied by the weight, so that a bootstrap replicate (weights mostly
  // 0 to 10) costs no more than the first pass; columns of rarer weights (the
  // heavy constant ones, say) counted one by one; columns of weight 0 gone.
  class Weights {
   public:
    // Throws std::invalid_argument for weights of another length than the
    // planes' columns.
    Weights(const DnaPlanes& planes, const std::vector<std::uint64_t>& weights);

   private:
    friend class Counter;
    struct Segment {
      std::uint64_t weight;
      std::size_t first_word;
      std::size_t words;
    };

    const std::uint64_t* plane(std::size_t t, std::size_t s) const {
      return planes_.data() + (t * kDnaStates + s) * words_;
    }

    const DnaPlanes* source_;
    std::size_t words_ = 0;
    std::vector<Segment> segments_;
    // By taxon and base, each plane words_ long, segment after segment.
    std::vector<std::uint64_t> planes_;
    std::vector<std::uint64_t> single_weights_;
    // By taxon, a state for each column counted one by one.
    std::vector<unsigned char> single_states_;
  };

  // Counts quartet after quartet; one for each thread. Keeps the ANDed planes
  // of the quartet's first two taxa, so that quartets in lexicographic order
  // build them once for many.
  class Counter {
   public:
    // Throws std::invalid_argument for weights prepared for other planes.
    Counter(const DnaPlanes& planes, const Weights& weights, SimdKernel kernel = fastest_simd_kernel());
    // Also throws std::invalid_argument for a kernel that cannot run here.
    Counter(const DnaPlanes& planes, const Weights& weights, PlaneKernel kernel);
    // Throws std::out_of_range for a taxon the planes do not hold.
    void count(const Quartet& quartet, DnaCounts& counts);
    PlaneKernel kernel() const { return kernel_; }

   private:
    void pair_up(std::size_t a, std::size_t b);

    const Weights& weights_;
    PlaneKernel kernel_;
    std::array<std::size_t, 2> pair_taxa_;
    bool has_pair_ = false;
    // Plane (x0, x1) at 4 x0 + x1, each weights_.words_ long.
    std::vector<std::uint64_t> pair_planes_;
  };

 private:
  static constexpr std::size_t kWordBits = 64;
  std::size_t words() const { return (columns_ + kWordBits - 1) / kWordBits; }

  std::size_t taxa_;
  std::size_t columns_;
  // By taxon and base, each words() long.
  std::vector<std::uint64_t> planes_;
};

}  // namespace vesk2
