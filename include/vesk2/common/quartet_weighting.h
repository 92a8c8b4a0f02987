#pragma once

namespace vesk2 {

// Which splits of a scored quartet feed the assembly: the winning one with
// its weight (tied winners sharing it), or all three, each with its own.
enum class QuartetWeighting { kBest, kAll };

}  // namespace vesk2
