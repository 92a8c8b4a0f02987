#include "run_budget.h"

#include <algorithm>

#include "quartets_messages.h"
#include "vesk2/common/input_error.h"
#include "vesk2/quartets/quartet_set.h"

namespace vesk2 {

std::optional<std::uint64_t> planned_quartets(const QuartetsOptions& options, std::size_t taxa) {
  switch (options.quartets.kind) {
    case QuartetSet::Kind::kAll:
      return quartet_count(taxa);
    case QuartetSet::Kind::kRandom:
      return std::min(options.quartets.wanted, quartet_count(taxa));
    case QuartetSet::Kind::kListed:
      break;
  }
  return std::nullopt;
}

RunShape run_shape(const QuartetsOptions& options, const TaxonAlignment& alignment, std::size_t taxa, double pooled,
                   std::uint64_t quartets) {
  const SiteMatrix& matrix = alignment.matrix();
  RunShape shape;
  shape.taxa = taxa;
  shape.sequences = matrix.taxa();
  shape.unique_columns = matrix.unique_columns();
  shape.sites_with_loci = alignment.loci() ? alignment.loci()->locus_of_site.size() : 0;
  shape.columns_by_locus = !matrix.locus_of_column().empty();
  // DNA states count four codes, whatever bytes stand for them.
  shape.codes = options.reading.states == StateReading::kDna ? kDnaStates : matrix.alphabet().size();
  shape.prepared_counts =
      options.reading.states == StateReading::kDna && options.reading.ambiguity == AmbiguityReading::kSkip;
  shape.fixed_size_kernel = !options.reading.exact && options.reading.score == ScoreKind::kVesk2;
  shape.score = options.reading.score;
  shape.quartets = quartets;
  shape.pooled = pooled;
  const bool every_one = options.quartets.kind == QuartetSet::Kind::kRandom && quartets == quartet_count(taxa);
  shape.set = every_one ? QuartetSet::Kind::kAll : options.quartets.kind;
  shape.tree = !options.tree.empty();
  // A search holds its quartets in its cache, and assembles nothing.
  if (searches(options)) {
    shape.set = QuartetSet::Kind::kAll;
    shape.tree = false;
    shape.search = true;
  }
  shape.local_support = shape.tree && options.support_tree.empty() && options.support == SupportKind::kLocal;
  shape.weighting = options.weighting;
  shape.replicates = options.bootstrap;
  shape.threads = options.threads;
  return shape;
}

void check_run_budget(const QuartetsOptions& options, const RunShape& shape, bool progress_shown, std::ostream& err) {
  const RunEstimate estimate = estimate_run(shape);
  if (estimate.bytes > options.max_memory) {
    throw InputError(quartets_message::too_much_memory(estimate.bytes, options.max_memory));
  }
  if (progress_shown && estimate.seconds + estimate.assembly_seconds > kLongRunSeconds) {
    err << quartets_message::expected_run(estimate.bytes, estimate.seconds, shape.quartets, shape.replicates,
                                          shape.threads)
        << quartets_message::expected_assembly(estimate.assembly_seconds, shape.taxa, shape.replicates) << std::flush;
  }
}

void check_input_budget(const QuartetsOptions& options, std::uint64_t held) {
  const std::uint64_t bytes = estimate::kBaseBytes + held;
  if (bytes > options.max_memory) throw InputError(quartets_message::too_much_memory(bytes, options.max_memory));
}

}  // namespace vesk2
