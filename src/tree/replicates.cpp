#include "vesk2/tree/replicates.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "vesk2/scoring/three_splits.h"
#include "vesk2/tree/bootstrap.h"

namespace vesk2 {

namespace {

template <typename Count>
void count_choices(std::vector<Count>& counts, const std::vector<std::int8_t>& best) {
  for (std::size_t q = 0; q < best.size(); ++q) {
    if (best[q] >= 0) ++counts[3 * q + static_cast<std::size_t>(best[q])];
  }
}

}  // namespace

SplitChoices::SplitChoices(std::uint64_t quartets, std::uint64_t replicates) {
  const auto counts = static_cast<std::size_t>(3 * quartets);
  if (replicates <= kMostNarrowReplicates) {
    narrow_.assign(counts, 0);
  } else {
    wide_.assign(counts, 0);
  }
}

void SplitChoices::add(const std::vector<std::int8_t>& best) {
  if (wide_.empty()) {
    count_choices(narrow_, best);
  } else {
    count_choices(wide_, best);
  }
  ++replicates_;
}

std::uint64_t SplitChoices::chose(std::uint64_t q, int split) const {
  const auto count = [&](int s) -> std::uint64_t {
    const auto at = static_cast<std::size_t>(3 * q) + static_cast<std::size_t>(s);
    return wide_.empty() ? narrow_[at] : wide_[at];
  };
  if (split >= 0) return count(split);
  return replicates_ - count(0) - count(1) - count(2);
}

SplitValues SplitChoices::shares(std::uint64_t q) const {
  SplitValues shares = {1.0f / 3, 1.0f / 3, 1.0f / 3};
  if (replicates_ == 0) return shares;
  const double tie_share = static_cast<double>(chose(q, -1)) / 3.0;
  for (int s = 0; s < 3; ++s) {
    shares[static_cast<std::size_t>(s)] =
        static_cast<float>((static_cast<double>(chose(q, s)) + tie_share) / static_cast<double>(replicates_));
  }
  return shares;
}

std::vector<std::uint64_t> replicate_weights(const TaxonAlignment& alignment, std::uint64_t r,
                                             const BootstrapOptions& options) {
  const SiteMatrix& matrix = alignment.matrix();
  if (options.draw == BootstrapDraw::kSites) return bootstrap_weights(matrix.weights(), options.seed, r);
  if (!alignment.loci() || matrix.locus_of_column().size() != matrix.weights().size()) {
    throw std::invalid_argument("a bootstrap by loci of an alignment not read with its loci apart");
  }
  const auto loci = static_cast<std::uint32_t>(alignment.loci()->names.size());
  return locus_bootstrap_weights(matrix.weights(), matrix.locus_of_column(), loci, options.seed, r);
}

ReplicateResult score_replicate(const QuartetSet& set, std::size_t taxon_count, const ReweightedScoring& scoring,
                                const TaxonAlignment& alignment, std::uint64_t r, const BootstrapOptions& options) {
  const std::vector<std::uint64_t> weights = replicate_weights(alignment, r, options);
  const std::unique_ptr<QuartetScoring> replicate_scoring = scoring(weights);
  SpeciesTreeBuilder tree(taxon_count, options.weighting, options.reading, options.seed);
  if (options.trees) tree.reserve(set.size());
  ReplicateResult result;
  result.best.reserve(static_cast<std::size_t>(set.size()));
  score_quartets(set, *replicate_scoring, options.scoring, [&](const ScoredQuartet& scored) {
    if (options.trees) tree.add(scored);
    result.best.push_back(static_cast<std::int8_t>(best_split(scored.scores)));
  });
  if (options.trees) result.tree = tree.build(set, result.best);
  return result;
}

}  // namespace vesk2
