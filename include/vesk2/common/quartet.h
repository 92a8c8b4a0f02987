#pragma once

#include <array>
#include <cstddef>

namespace vesk2 {

// Sequences in a quartet.
constexpr std::size_t kTaxa = 4;

// Records of a quartet, by index into the alignment, in pattern order.
using Quartet = std::array<std::size_t, kTaxa>;

}  // namespace vesk2
