#pragma once

#include <cstdint>
#include <vector>

#include "vesk2/common/random.h"

// The draws of the bootstrap, shared with its tests so that they can make
// the same calls.
namespace vesk2 {

// xoshiro256**, its state spread from (seed, replicate) by SplitMix64 so that
// neighbouring replicates get unrelated streams.
class BootstrapGenerator : public Xoshiro256 {
 public:
  BootstrapGenerator(std::uint64_t seed, std::uint64_t replicate) : Xoshiro256(replicate_key(seed, replicate)) {}

  // Uniform on the open interval (0, 1), so that its logarithm is finite.
  double open_unit() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1p-53; }

 private:
  static std::uint64_t replicate_key(std::uint64_t seed, std::uint64_t replicate) {
    return splitmix64(seed) ^ replicate;
  }
};

// A multinomial draw of `trials` over `weights`, as a chain of binomials:
// entry i takes Binomial(trials left, weights[i] / weight left).
std::vector<std::uint64_t> multinomial(BootstrapGenerator& generator, const std::vector<std::uint64_t>& weights,
                                       std::uint64_t trials);

}  // namespace vesk2
