#pragma once

#include <cstdint>
#include <string>

#include "quartets_options.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/taxa.h"

namespace vesk2 {

// What a run read and is about to score, so that a wrong map or partition
// shows before the tree: the sequences and sites, the shares of cells that
// say little, the species, the loci and the quartets.
std::string reading_summary(const QuartetsOptions& options, const TaxonAlignment& alignment, const Taxa& taxa,
                            std::uint64_t quartets);

// The files a finished run wrote, the tree first.
std::string written_summary(const QuartetsOptions& options);

}  // namespace vesk2
