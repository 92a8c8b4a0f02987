#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "vesk2/quartet_score.h"

namespace vesk2 {

// The report: taxon names, topologies, scores and weights, each line flushed.
void write_report(std::ostream& out, const std::vector<std::string>& names, const SplitValues& scores,
                  const SplitValues& weights);

}  // namespace vesk2
