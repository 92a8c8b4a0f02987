#pragma once

#include <cstdint>
#include <optional>
#include <ostream>

#include "quartets_options.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/run/run_estimate.h"

namespace vesk2 {

// Runs expected to take longer than this are announced with their estimate.
constexpr double kLongRunSeconds = 10.0;

// The quartets the run scores when known before the set is drawn: not for a
// file of them.
std::optional<std::uint64_t> planned_quartets(const QuartetsOptions& options, std::size_t taxa);

// The run of `options` on `alignment`, the table's `taxa` each pooling `pooled`
// quartets of sequences.
RunShape run_shape(const QuartetsOptions& options, const TaxonAlignment& alignment, std::size_t taxa, double pooled,
                   std::uint64_t quartets);

// Before anything is scored or written: says on `err` what a long run is
// expected to take when progress is shown, and throws InputError for a run
// whose memory estimate exceeds --max-memory.
void check_run_budget(const QuartetsOptions& options, const RunShape& shape, bool progress_shown, std::ostream& err);

// While the alignment is read: throws InputError, as check_run_budget does,
// once the program and the `held` bytes of the input exceed --max-memory.
void check_input_budget(const QuartetsOptions& options, std::uint64_t held);

}  // namespace vesk2
