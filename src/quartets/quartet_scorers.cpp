#include "vesk2/quartets/quartet_scorers.h"

#include <algorithm>

#include "vesk2/counting/dna_planes.h"
#include "vesk2/counting/species_dna_counts.h"
#include "vesk2/scoring/dna_splits.h"
#include "vesk2/scoring/peer_scores.h"

namespace vesk2 {
namespace {

double sites_of(const PatternCounts& counts) {
  double sites = 0.0;
  for (const auto& pattern : counts) sites += static_cast<double>(pattern.second);
  return sites;
}

class CountsScorer final : public QuartetScorer {
 public:
  CountsScorer(const QuartetCounts& counts, int partitions) : counts_(counts), partitions_(partitions) {}
  QuartetScore score(const Quartet& quartet) override {
    const PatternCounts counts = counts_(quartet);
    return {score_splits(counts, partitions_), sites_of(counts)};
  }

 private:
  const QuartetCounts& counts_;
  int partitions_;
};

class CountsScoring final : public QuartetScoring {
 public:
  CountsScoring(QuartetCounts counts, int partitions) : counts_(std::move(counts)), partitions_(partitions) {}
  std::unique_ptr<QuartetScorer> scorer() const override {
    return std::make_unique<CountsScorer>(counts_, partitions_);
  }

 private:
  QuartetCounts counts_;
  int partitions_;
};

void add_pooled_counts(const SiteMatrix& matrix, const std::vector<std::vector<std::size_t>>& groups,
                       const Quartet& quartet, const std::uint64_t* weights, AmbiguityReading ambiguity,
                       DnaCounts& pooled) {
  DnaCounts counts{};
  for_each_pooled_quartet(groups, quartet, [&](const Quartet& sequences) {
    count_dna_patterns(matrix, sequences, weights, ambiguity, counts);
    for (std::size_t p = 0; p < kDnaPatterns; ++p) pooled[p] += counts[p];
  });
}

SplitValues dna_scores(const DnaCounts& counts, const ScoreReading& reading) {
  switch (reading.score) {
    case ScoreKind::kSvd:
      return svd_split_scores(counts, reading.rank);
    case ScoreKind::kParalinear:
      return paralinear_split_scores(counts);
    case ScoreKind::kVesk2:
      break;
  }
  return reading.exact ? score_dna_splits_exactly(counts, reading.partitions)
                       : score_dna_splits(counts, reading.partitions);
}

// Counts column by column, as the reference does: the reading that shares
// ambiguity codes among their bases.
class ColumnScoring final : public QuartetScoring {
 public:
  ColumnScoring(const SiteMatrix& matrix, const std::vector<std::vector<std::size_t>>& groups,
                std::vector<std::uint64_t> weights, const ScoreReading& reading)
      : matrix_(matrix), groups_(groups), weights_(std::move(weights)), reading_(reading) {}

  std::unique_ptr<QuartetScorer> scorer() const override { return std::make_unique<Scorer>(*this); }

 private:
  class Scorer final : public QuartetScorer {
   public:
    explicit Scorer(const ColumnScoring& scoring) : scoring_(scoring) {}
    QuartetScore score(const Quartet& quartet) override {
      counts_.fill(0.0);
      add_pooled_counts(scoring_.matrix_, scoring_.groups_, quartet, scoring_.weights_.data(),
                        scoring_.reading_.ambiguity, counts_);
      return {dna_scores(counts_, scoring_.reading_), counted_sites(counts_)};
    }

   private:
    const ColumnScoring& scoring_;
    DnaCounts counts_{};
  };

  const SiteMatrix& matrix_;
  const std::vector<std::vector<std::size_t>>& groups_;
  std::vector<std::uint64_t> weights_;
  ScoreReading reading_;
};

// Counts from what `Source` built once for the run (DnaPlanes for
// sequences, SpeciesDnaCounts for species), with the weights laid out once
// for every thread's counter.
template <typename Source>
class PreparedScoring final : public QuartetScoring {
 public:
  PreparedScoring(std::shared_ptr<const Source> source, const std::vector<std::uint64_t>& weights,
                  const ScoreReading& reading)
      : source_(std::move(source)), weights_(*source_, weights), reading_(reading) {}

  std::unique_ptr<QuartetScorer> scorer() const override { return std::make_unique<Scorer>(*this); }

 private:
  class Scorer final : public QuartetScorer {
   public:
    explicit Scorer(const PreparedScoring& scoring)
        : reading_(scoring.reading_), counter_(*scoring.source_, scoring.weights_) {}
    QuartetScore score(const Quartet& quartet) override {
      counter_.count(quartet, counts_);
      return {dna_scores(counts_, reading_), counted_sites(counts_)};
    }

   private:
    const ScoreReading& reading_;
    typename Source::Counter counter_;
    DnaCounts counts_{};
  };

  std::shared_ptr<const Source> source_;
  typename Source::Weights weights_;
  ScoreReading reading_;
};

template <typename Source>
ReweightedScoring prepared_scoring(std::shared_ptr<const Source> source, const ScoreReading& reading) {
  return [source, reading](const std::vector<std::uint64_t>& weights) -> std::unique_ptr<QuartetScoring> {
    return std::make_unique<PreparedScoring<Source>>(source, weights, reading);
  };
}

bool all_single(const std::vector<std::vector<std::size_t>>& groups) {
  return std::all_of(groups.begin(), groups.end(), [](const auto& group) { return group.size() == 1; });
}

ReweightedScoring byte_scoring(const SiteMatrix& matrix, std::vector<std::vector<std::size_t>> groups, int partitions) {
  const bool single = all_single(groups);
  auto shared = std::make_shared<const std::vector<std::vector<std::size_t>>>(std::move(groups));
  return [&matrix, shared, single, partitions](const std::vector<std::uint64_t>& weights) {
    if (single) {
      return counts_scoring([&matrix, weights](const Quartet& q) { return matrix.quartet_counts(q, weights); },
                            partitions);
    }
    return counts_scoring(
        [&matrix, shared, weights](const Quartet& quartet) {
          return pooled_counts([&](const Quartet& q) { return matrix.quartet_counts(q, weights); }, *shared, quartet);
        },
        partitions);
  };
}

}  // namespace

std::unique_ptr<QuartetScoring> counts_scoring(QuartetCounts counts, int partitions) {
  return std::make_unique<CountsScoring>(std::move(counts), partitions);
}

PatternCounts pooled_counts(const QuartetCounts& counts, const std::vector<std::vector<std::size_t>>& groups,
                            const Quartet& quartet) {
  PatternCounts pooled;
  for_each_pooled_quartet(groups, quartet, [&](const Quartet& sequences) {
    for (const auto& [pattern, count] : counts(sequences)) pooled[pattern] += count;
  });
  return pooled;
}

ReweightedScoring quartet_scoring(const SiteMatrix& matrix, std::vector<std::vector<std::size_t>> groups,
                                  const ScoreReading& reading) {
  if (reading.states == StateReading::kBytes) return byte_scoring(matrix, std::move(groups), reading.partitions);
  if (reading.ambiguity == AmbiguityReading::kDistribute) {
    auto shared = std::make_shared<const std::vector<std::vector<std::size_t>>>(std::move(groups));
    return [&matrix, shared, reading](const std::vector<std::uint64_t>& weights) -> std::unique_ptr<QuartetScoring> {
      return std::make_unique<ColumnScoring>(matrix, *shared, weights, reading);
    };
  }
  if (all_single(groups)) return prepared_scoring(std::make_shared<const DnaPlanes>(matrix), reading);
  return prepared_scoring(std::make_shared<const SpeciesDnaCounts>(matrix, groups), reading);
}

}  // namespace vesk2
