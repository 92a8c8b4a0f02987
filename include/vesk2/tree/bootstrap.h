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

// Weights of replicate `replicate` of the two-stage bootstrap of loci: the
// `loci` loci drawn with replacement, each as likely as any, then the sites
// of each locus drawn with replacement from its own unique columns, those
// whose `locus_of_column` (parallel to `weights`) is its index. A locus
// drawn k times takes k S_l sites from its columns in one draw, since k
// draws of its S_l sites sum to that. Drawn, as bootstrap_weights draws,
// from one generator of (seed, replicate): first the loci, as a multinomial
// of `loci` trials over `loci` weights of 1, then each locus in turn, its
// columns in their order. Throws std::invalid_argument for a locus_of_column
// of another length or a locus past `loci`.
std::vector<std::uint64_t> locus_bootstrap_weights(const std::vector<std::uint64_t>& weights,
                                                   const std::vector<std::uint32_t>& locus_of_column,
                                                   std::uint32_t loci, std::uint64_t seed, std::uint64_t replicate);

}  // namespace vesk2
