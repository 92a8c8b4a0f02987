#include "vesk2/run/run_estimate.h"

#include <algorithm>

namespace vesk2 {
namespace {

using namespace estimate;

// The side of a quartet's flattening: a pair of codes, as far as the
// columns can show them.
std::uint64_t flattening_side(const RunShape& shape) {
  return std::min(shape.codes * shape.codes, std::max<std::uint64_t>(shape.unique_columns, 1));
}

// Twice: as built for the run, and laid out by the weights of the pass at hand.
std::uint64_t prepared_count_bytes(const RunShape& shape) {
  if (!shape.prepared_counts) return 0;
  const std::uint64_t planes = shape.sequences * 4 * 8 * ((shape.unique_columns + 63) / 64);
  const std::uint64_t species_counts = shape.taxa * 4 * 2 * shape.unique_columns;
  return 2 * (shape.taxa < shape.sequences ? species_counts : planes);
}

// A locus is an index of 4 bytes, for each site and, kept apart, each column.
std::uint64_t locus_bytes(const RunShape& shape) {
  return 4 * shape.sites_with_loci + (shape.columns_by_locus ? 4 * shape.unique_columns : 0);
}

// The matrix of a set of files is joined from theirs, which reading the set
// holds beside it; that peak is checked as it grows, while they are read.
std::uint64_t site_matrix_bytes(const RunShape& shape) {
  const std::uint64_t replicate_weights = shape.replicates > 0 ? 8 * shape.unique_columns : 0;
  return shape.sequences * shape.unique_columns + 8 * shape.unique_columns + replicate_weights +
         prepared_count_bytes(shape) + locus_bytes(shape);
}

std::uint64_t set_bytes(const RunShape& shape) {
  switch (shape.set) {
    case QuartetSet::Kind::kRandom:
      return kRankBytes * shape.quartets;
    case QuartetSet::Kind::kListed:
      return kListedBytes * shape.quartets;
    case QuartetSet::Kind::kAll:
      break;
  }
  return 0;
}

std::uint64_t sampling_bytes(const RunShape& shape) {
  return shape.set == QuartetSet::Kind::kRandom ? kSamplingBytes * shape.quartets : 0;
}

// Distinct patterns of a quartet, as far as the columns can show them.
std::uint64_t patterns(const RunShape& shape) {
  const std::uint64_t side = flattening_side(shape);
  return std::min(shape.unique_columns, side * side);
}

std::uint64_t thread_bytes(const RunShape& shape) {
  const std::uint64_t side = flattening_side(shape);
  return kBatchRows * kBatchRowBytes + kPatternBytes * patterns(shape) + kFlatteningCopies * 8 * side * side;
}

std::uint64_t support_bytes(const RunShape& shape) {
  if (shape.replicates == 0) return 0;
  const std::uint64_t counts =
      shape.replicates <= SplitChoices::kMostNarrowReplicates ? kNarrowChoiceBytes : kWideChoiceBytes;
  return (counts + kReplicateBestBytes) * shape.quartets;
}

std::uint64_t held_bytes(const RunShape& shape) {
  const std::uint64_t support = support_bytes(shape);
  const std::uint64_t best = shape.tree || shape.replicates > 0 ? kBestSplitBytes * shape.quartets : 0;
  if (!shape.tree) return best + support;
  const std::uint64_t splits = shape.weighting == QuartetWeighting::kBest ? shape.quartets : 3 * shape.quartets;
  const std::uint64_t local = shape.local_support ? kLocalSupportBytes * shape.quartets : 0;
  return kSplitBytes * splits + best + support + local + kAssemblyCellBytes * shape.taxa * shape.taxa;
}

std::uint64_t search_bytes(const RunShape& shape) {
  if (!shape.search) return 0;
  return kSearchQuartetBytes * shape.quartets + kSearchCellBytes * shape.taxa * shape.taxa;
}

// A name in a row of the branch table may be quoted, and is followed by a comma.
std::uint64_t support_tree_bytes(const RunShape& shape) {
  if (shape.support_branches == 0) return 0;
  const std::uint64_t split = 8 * ((shape.taxa + 63) / 64);
  return shape.support_branches * (kSupportSplitCopies * split + kSupportBranchBytes) + shape.name_bytes +
         3 * shape.taxa;
}

double prepared_quartet_seconds(const RunShape& shape) {
  const double columns = static_cast<double>(shape.unique_columns);
  switch (shape.score) {
    case ScoreKind::kParalinear:
      return kParalinearQuartetSeconds + kParalinearColumnSeconds * columns;
    case ScoreKind::kSvd:
      return kSvdQuartetSeconds + kSvdColumnSeconds * columns;
    case ScoreKind::kVesk2:
      break;
  }
  return kKernelQuartetSeconds + kPlaneColumnSeconds * columns;
}

double general_quartet_seconds(const RunShape& shape) {
  const double side = static_cast<double>(flattening_side(shape));
  const double pattern_share =
      std::max(kLeastPatternShare, std::min(1.0, static_cast<double>(patterns(shape)) / 256.0));
  const double fixed = kQuartetSeconds * pattern_share * std::max(1.0, side * side * side / (16.0 * 16.0 * 16.0));
  return fixed + kColumnSeconds * static_cast<double>(shape.unique_columns);
}

double scoring_seconds(const RunShape& shape) {
  // Vesk2's score of prepared counts may still take the general decomposition.
  const bool prepared = shape.prepared_counts && (shape.fixed_size_kernel || shape.score != ScoreKind::kVesk2);
  const double per_quartet = prepared ? prepared_quartet_seconds(shape) : general_quartet_seconds(shape);
  const double passes = 1.0 + static_cast<double>(shape.replicates);
  return static_cast<double>(shape.quartets) * shape.pooled * passes * per_quartet /
         static_cast<double>(std::max(1u, shape.threads));
}

// The tree of the run's scores and, with replicates, one a replicate,
// shared among the threads.
double assembly_seconds(const RunShape& shape) {
  if (!shape.tree) return 0.0;
  const auto n = static_cast<double>(shape.taxa);
  const double one = kAssemblySquareSeconds * n * n + kAssemblyCubeSeconds * n * n * n;
  const double replicates = static_cast<double>(shape.replicates) / static_cast<double>(std::max(1u, shape.threads));
  return one * (1.0 + replicates);
}

}  // namespace

RunEstimate estimate_run(const RunShape& shape) {
  const std::uint64_t held = kBaseBytes + site_matrix_bytes(shape) + set_bytes(shape) + support_tree_bytes(shape);
  const std::uint64_t scoring =
      held_bytes(shape) + search_bytes(shape) + std::max(1u, shape.threads) * thread_bytes(shape);
  return {held + std::max(sampling_bytes(shape), scoring), scoring_seconds(shape), assembly_seconds(shape)};
}

std::uint64_t expected_search_quartets(std::uint64_t taxa, std::uint64_t branch_quartets) {
  if (taxa < 4) return 0;
  const std::uint64_t every = quartet_count(taxa);
  const std::uint64_t first = kSearchGrowth * (taxa - 3);
  const std::uint64_t each = std::max<std::uint64_t>(branch_quartets, 1);
  return each > every / first ? every : std::min(every, first * each);
}

}  // namespace vesk2
