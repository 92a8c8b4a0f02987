#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quartets_options.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/quartet_set.h"

namespace vesk2 {

// The digest of what decides a run's results: the program's version, the
// alignment's sequences as scored, the taxa (and their sequences), the
// quartet set and the options that change a score, a tree or a replicate.
// Output names, threads and ranks are left out: they change none.
std::uint64_t run_fingerprint(const QuartetsOptions& options, const TaxonAlignment& alignment,
                              const std::vector<std::vector<std::size_t>>& taxon_sequences, const QuartetSet& set);

}  // namespace vesk2
