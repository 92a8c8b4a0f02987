#pragma once

namespace vesk2 {

// Which splits of a scored quartet feed the assembly: the winning one with
// its weight (tied winners sharing it), all three, each with its own, or all
// three, each with its calibrated support.
enum class QuartetWeighting { kBest, kAll, kSupport };

}  // namespace vesk2
