#include "vesk2/quartets/quartet_scoring.h"

#include "vesk2/scoring/dna_splits.h"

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

// The sum over every choice of one sequence from each group of that
// choice's counts.
void add_pooled_counts(const SiteMatrix& matrix, const std::vector<std::vector<std::size_t>>& groups,
                       const Quartet& quartet, const std::uint64_t* weights, AmbiguityReading ambiguity,
                       DnaCounts& pooled) {
  DnaCounts counts{};
  for (const std::size_t a : groups[quartet[0]]) {
    for (const std::size_t b : groups[quartet[1]]) {
      for (const std::size_t c : groups[quartet[2]]) {
        for (const std::size_t d : groups[quartet[3]]) {
          count_dna_patterns(matrix, {a, b, c, d}, weights, ambiguity, counts);
          for (std::size_t p = 0; p < kDnaPatterns; ++p) pooled[p] += counts[p];
        }
      }
    }
  }
}

class DnaScoring;

class DnaScorer final : public QuartetScorer {
 public:
  explicit DnaScorer(const DnaScoring& scoring) : scoring_(scoring) {}
  QuartetScore score(const Quartet& quartet) override;

 private:
  const DnaScoring& scoring_;
  DnaCounts counts_{};
};

class DnaScoring final : public QuartetScoring {
 public:
  DnaScoring(const SiteMatrix& matrix, std::vector<std::vector<std::size_t>> groups, std::vector<std::uint64_t> weights,
             const ScoreReading& reading)
      : matrix_(matrix), groups_(std::move(groups)), weights_(std::move(weights)), reading_(reading) {}
  std::unique_ptr<QuartetScorer> scorer() const override { return std::make_unique<DnaScorer>(*this); }

  void count(const Quartet& quartet, DnaCounts& counts) const {
    counts.fill(0.0);
    add_pooled_counts(matrix_, groups_, quartet, weights_.data(), reading_.ambiguity, counts);
  }
  SplitValues scores(const DnaCounts& counts) const {
    return reading_.exact ? score_dna_splits_exactly(counts, reading_.partitions)
                          : score_dna_splits(counts, reading_.partitions);
  }

 private:
  const SiteMatrix& matrix_;
  std::vector<std::vector<std::size_t>> groups_;
  std::vector<std::uint64_t> weights_;
  ScoreReading reading_;
};

QuartetScore DnaScorer::score(const Quartet& quartet) {
  scoring_.count(quartet, counts_);
  return {scoring_.scores(counts_), counted_sites(counts_)};
}

}  // namespace

std::unique_ptr<QuartetScoring> counts_scoring(QuartetCounts counts, int partitions) {
  return std::make_unique<CountsScoring>(std::move(counts), partitions);
}

std::unique_ptr<QuartetScoring> dna_scoring(const SiteMatrix& matrix, std::vector<std::vector<std::size_t>> groups,
                                            std::vector<std::uint64_t> weights, const ScoreReading& reading) {
  return std::make_unique<DnaScoring>(matrix, std::move(groups), std::move(weights), reading);
}

}  // namespace vesk2
