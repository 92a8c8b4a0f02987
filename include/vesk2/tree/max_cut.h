#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "vesk2/tree/tree.h"

namespace vesk2 {

// The split taxa[0] taxa[1] | taxa[2] taxa[3] of four distinct taxa, with the
// weight the caller gives it (the winning split alone, or each of the three
// splits of a scored quartet, tied splits sharing their weight). Kept to 12
// bytes, since a run may hold tens of millions.
struct WeightedQuartet {
  std::array<std::uint16_t, 4> taxa;
  float weight;
};

// Taxa of 0..taxon_count-1 in no quartet of positive weight, in order. The
// assembly cannot place them, so the caller reports them first.
std::vector<int> uncovered_taxa(const std::vector<WeightedQuartet>& quartets, int taxon_count);

// The unrooted binary tree over taxa 0..taxon_count-1 that the weighted
// quartet max-cut assembles from `quartets` (any subset of all quartets, in
// any order), the same for a seed. Where the quartets of a step carry no
// weight at all, that step's taxa are split evenly in their order, an
// arbitrary resolution. Throws std::invalid_argument for taxon_count below
// 4, a quartet naming a taxon out of range or one twice, a weight negative
// or not finite, or an uncovered taxon.
// Told as an assembly goes: `done` of the `total` steps, a split each, the
// taxon count - 3 of a resolved tree. The first steps, of the most taxa,
// take the longest.
class AssemblyProgress {
 public:
  virtual ~AssemblyProgress() = default;
  virtual void assembled(std::uint64_t done, std::uint64_t total) = 0;
};

// `progress`, if given, hears of each step.
Tree assemble_tree(std::vector<WeightedQuartet> quartets, int taxon_count, std::uint64_t seed,
                   AssemblyProgress* progress = nullptr);

}  // namespace vesk2
