#pragma once

#include <cstdint>
#include <vector>

namespace vesk2 {

// Weights of bootstrap replicate `replicate` (0-based): S = sum(weights) sites
// drawn with replacement, each showing unique column i with probability
// weights[i] / S; the result, parallel to `weights`, sums to S.
//
// The draw depends on (seed, replicate) alone, so replicates may be computed
// in any order, on any thread or machine, and give the same weights. Only
// integer arithmetic and correctly rounded IEEE operations enter it (no
// library distributions, no libm logarithms), so the weights are the same for
// every compiler and standard library. S up to 2^53.
//
// The multinomial is drawn as a chain of binomials, column i taking
// Binomial(sites left, weights[i] / weight left); each binomial costs O(1)
// expected time, so a replicate costs O(U) time and memory for U unique
// columns whatever S is.
std::vector<std::uint64_t> bootstrap_weights(const std::vector<std::uint64_t>& weights, std::uint64_t seed,
                                             std::uint64_t replicate);

}  // namespace vesk2
