// Times the two ways of scoring a large flattening, every singular value
// (dgesdd) against the top singular subspace alone, on random four-taxon
// alignments over a wide alphabet, and prints their ratio and how far apart
// the scores are.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "simulated_counts.h"
#include "vesk2/scoring/split_score.h"
#include "vesk2/scoring/three_splits.h"

namespace {

// `size` printable characters from '!' on.
std::string printable_alphabet(unsigned size) {
  std::string alphabet;
  for (unsigned c = 0; c < size; ++c) alphabet += static_cast<char>(33 + c);
  return alphabet;
}

// The score with every singular value squared and summed in double: the
// reference both ways are measured against.
double reference_score(const arma::mat& F, int partitions) {
  const auto [col_form, row_form] = vesk2::NormaliseMargins(F);
  double score = 0.0;
  for (const arma::mat* form : {&col_form, &row_form}) {
    const arma::vec values = arma::svd(*form);
    const double zero = static_cast<double>(std::max(form->n_rows, form->n_cols)) * 0x1.0p-52 * values.max();
    double tail = 0.0;
    for (arma::uword i = 4 * static_cast<arma::uword>(partitions); i < values.n_elem; ++i) {
      if (values[i] > zero) tail += values[i] * values[i];
    }
    score += 0.5 * std::sqrt(tail);
  }
  return score;
}

double relative_difference(double value, double reference) {
  return std::fabs(value - reference) / std::max(std::fabs(reference), 1e-300);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "usage: large_scoring ALPHABET COLUMNS KEEP PARTITIONS SEED\n");
    return 2;
  }
  const unsigned alphabet = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  const std::uint64_t columns = std::strtoull(argv[2], nullptr, 10);
  const double keep = std::strtod(argv[3], nullptr);
  const int partitions = std::atoi(argv[4]);
  const vesk2::PatternCounts counts =
      simulated_counts(printable_alphabet(alphabet), columns, keep, std::strtoull(argv[5], nullptr, 10));
  std::printf(
      "split\trows\tcols\tdense_s\tsubspace_s\tratio\treference\tdense_score\tsubspace_score\tdense_err\tsubspace_"
      "err\n");
  for (const vesk2::Split& split : vesk2::kSplits) {
    const arma::mat F = vesk2::Flattening(counts, split.row_taxa, split.col_taxa);
    auto start = std::chrono::steady_clock::now();
    const float dense = vesk2::dense_split_score(F, partitions);
    const double dense_seconds = seconds_since(start);
    start = std::chrono::steady_clock::now();
    const float subspace = vesk2::sparse_split_score(F, partitions);
    const double subspace_seconds = seconds_since(start);
    const double reference = reference_score(F, partitions);
    std::printf("%d%d|%d%d\t%llu\t%llu\t%.3f\t%.4f\t%.1f\t%.9g\t%.9g\t%.9g\t%.2e\t%.2e\n", split.row_taxa[0] + 1,
                split.row_taxa[1] + 1, split.col_taxa[0] + 1, split.col_taxa[1] + 1,
                static_cast<unsigned long long>(F.n_rows), static_cast<unsigned long long>(F.n_cols), dense_seconds,
                subspace_seconds, dense_seconds / subspace_seconds, reference, dense, subspace,
                relative_difference(dense, reference), relative_difference(subspace, reference));
    std::fflush(stdout);
  }
  return 0;
}
