#include "vesk2/scoring/dna_splits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <armadillo>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scoring/dna_splits_kernel.h"
#include "scoring/tail_sum.h"
#include "vesk2/scoring/split_score.h"

namespace vesk2 {
namespace {

PatternCounts letter_patterns(const DnaCounts& counts) {
  PatternCounts patterns;
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    if (counts[p] == 0.0) continue;
    std::string pattern;
    for (int shift = 6; shift >= 0; shift -= 2) pattern += kDnaLetters[(p >> shift) & 3];
    patterns[pattern] = static_cast<std::uint64_t>(counts[p]);
  }
  return patterns;
}

struct CountsCase {
  std::string label;
  DnaCounts counts;
};

// Whole counts up to `most` in a share `filled` of the cells.
DnaCounts random_counts(double filled, std::uint64_t most, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<std::uint64_t> count(1, most);
  DnaCounts counts{};
  for (double& c : counts) c = unit(generator) < filled ? static_cast<double>(count(generator)) : 0.0;
  return counts;
}

std::vector<CountsCase> assorted_counts() {
  std::vector<CountsCase> cases;
  const double shares[] = {1.0, 0.5, 0.1, 0.03, 0.01};
  const std::uint64_t most[] = {1, 3, 1000};
  unsigned seed = 1;
  for (const double filled : shares) {
    for (const std::uint64_t m : most) {
      for (int draw = 0; draw < 4; ++draw) {
        cases.push_back(
            {"share " + std::to_string(filled) + ", counts to " + std::to_string(m) + ", draw " + std::to_string(draw),
             random_counts(filled, m, seed++)});
      }
    }
  }
  cases.push_back({"no counts", DnaCounts{}});
  for (const std::size_t cell : {std::size_t{0}, std::size_t{27}, std::size_t{255}}) {
    for (const double c : {1.0, 2.0, 3.0, 5000.0}) {
      DnaCounts single{};
      single[cell] = c;
      cases.push_back({"single cell " + std::to_string(cell) + " of " + std::to_string(c), single});
    }
  }
  DnaCounts diagonal{};
  for (std::size_t x = 0; x < kDnaStates; ++x) diagonal[dna_pattern(x, x, x, x)] = 100.0;
  cases.push_back({"constant columns", diagonal});
  return cases;
}

TEST(ScoreDnaSplitsExactly, EqualsScoreSplitsOnTheLettersBitForBit) {
  for (const CountsCase& c : assorted_counts()) {
    SCOPED_TRACE(c.label);
    const PatternCounts patterns = letter_patterns(c.counts);
    for (const int partitions : {1, 2, 3}) {
      SCOPED_TRACE(partitions);
      EXPECT_EQ(score_dna_splits_exactly(c.counts, partitions), score_splits(patterns, partitions));
    }
  }
}

// How many floats lie between two non-negative ones.
std::int64_t ulps_apart(float a, float b) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return std::abs(std::int64_t{x} - std::int64_t{y});
}

// Floats the kernel's tail may differ by from dgesdd's where it is certain:
// each of up to 16 float additions may round the other way.
constexpr std::int64_t kTailUlps = 8;
// A score is the mean of two roots, each within half the tail's difference.
constexpr std::int64_t kScoreUlps = 8;

TEST(ScoreDnaSplits, AgreesWithTheExactScoresWithinRounding) {
  for (const CountsCase& c : assorted_counts()) {
    SCOPED_TRACE(c.label);
    for (const int partitions : {1, 2, 3}) {
      SCOPED_TRACE(partitions);
      const SplitValues fast = score_dna_splits(c.counts, partitions);
      const SplitValues exact = score_dna_splits_exactly(c.counts, partitions);
      for (int s = 0; s < 3; ++s) {
        EXPECT_LE(ulps_apart(fast[s], exact[s]), kScoreUlps) << fast[s] << " against " << exact[s];
        EXPECT_TRUE(exact[s] != 0.0f || fast[s] == 0.0f) << fast[s];
      }
    }
  }
}

std::vector<SimdKernel> kernels_that_run() {
  std::vector<SimdKernel> kernels;
  for (const SimdKernel kernel : kSimdKernels) {
    if (runs_here(kernel)) kernels.push_back(kernel);
  }
  return kernels;
}

TEST(ScoreDnaSplits, GivesTheSameBitsWithEveryKernel) {
  for (const CountsCase& c : assorted_counts()) {
    SCOPED_TRACE(c.label);
    for (const int partitions : {1, 2, 3}) {
      SCOPED_TRACE(partitions);
      const SplitValues portable = score_dna_splits_on(SimdKernel::kPortable, c.counts, partitions);
      for (const SimdKernel kernel : kernels_that_run()) {
        const SplitValues scores = score_dna_splits_on(kernel, c.counts, partitions);
        EXPECT_EQ(std::memcmp(scores.data(), portable.data(), sizeof scores), 0) << simd_kernel_name(kernel);
      }
    }
  }
}

struct FormCase {
  std::string label;
  arma::mat form;  // counts; the kernel takes its columns as the lines
  int partitions;
  bool certain;  // whether the kernel alone may give the tail
};

arma::mat random_counts_matrix(arma::uword rows, arma::uword cols, unsigned seed) {
  std::mt19937_64 generator(seed);
  std::uniform_real_distribution<double> unit(0.0, 100.0);
  arma::mat m(rows, cols);
  for (double& x : m) x = unit(generator);
  return m;
}

arma::mat of_rank(arma::uword rank, unsigned seed) {
  return random_counts_matrix(kFormSide, rank, seed) * random_counts_matrix(rank, kFormSide, seed + 1);
}

// Column `col` cut down to a sum the normalisation leaves out.
arma::mat with_sparse_column(arma::mat m, arma::uword col) {
  m.col(col) *= 1.5 / arma::accu(m.col(col));
  return m;
}

std::vector<FormCase> form_cases() {
  std::vector<FormCase> cases;
  for (const int partitions : {1, 2, 3}) {
    const auto rank = static_cast<arma::uword>(4 * partitions);
    const std::string p = ", P = " + std::to_string(partitions);
    cases.push_back({"random 16 x 16" + p, random_counts_matrix(16, 16, 10u + partitions), partitions, true});
    cases.push_back({"exact rank 4P" + p, of_rank(rank, 20u + partitions), partitions, false});
    // Squared singular values past the cut of order 1e-12 of the largest.
    const arma::mat noise = 1e-4 * random_counts_matrix(16, 16, 30u + partitions);
    cases.push_back({"tail of 1e-12" + p, of_rank(rank, 40u + partitions) + noise, partitions, false});
    cases.push_back({"9 x 13" + p, random_counts_matrix(9, 13, 50u + partitions), partitions, true});
    cases.push_back({"16 x 5" + p, random_counts_matrix(16, 5, 60u + partitions), partitions, true});
    cases.push_back({"4P x 16" + p, random_counts_matrix(rank, 16, 70u + partitions), partitions, true});
    cases.push_back({"sparse columns 2 and 9" + p,
                     with_sparse_column(with_sparse_column(random_counts_matrix(16, 16, 80u + partitions), 2), 9),
                     partitions, true});
  }
  cases.push_back({"single cell", arma::mat(1, 1, arma::fill::value(5.0)), 1, true});
  cases.push_back({"one row", random_counts_matrix(1, 16, 90), 1, true});
  return cases;
}

// The cases a lane each, as many at a time as the kernel takes.
void put_in_lane(const arma::mat& form, std::size_t lane, LaneForms& forms) {
  for (std::size_t i = 0; i < kFormSide; ++i) {
    for (std::size_t k = 0; k < kFormSide; ++k)
      forms.cell[i][k][lane] = i < form.n_cols && k < form.n_rows ? form(k, i) : 0.0;
  }
}

TEST(LaneFormTails, AgreeWithDgesddOrLeaveTheTailToIt) {
  const std::vector<FormCase> cases = form_cases();
  for (std::size_t first = 0; first < cases.size(); first += kFormLanes) {
    for (const int partitions : {1, 2, 3}) {
      LaneForms forms{};
      const std::size_t lanes = std::min(kFormLanes, cases.size() - first);
      for (std::size_t lane = 0; lane < lanes; ++lane) put_in_lane(cases[first + lane].form, lane, forms);
      for (const SimdKernel kernel : kernels_that_run()) {
        SCOPED_TRACE(simd_kernel_name(kernel));
        const LaneTails tails = lane_form_tails(forms, lanes, 4u * static_cast<std::uint32_t>(partitions), kernel);
        for (std::size_t lane = 0; lane < lanes; ++lane) {
          const FormCase& c = cases[first + lane];
          if (c.partitions != partitions) continue;
          SCOPED_TRACE(c.label);
          EXPECT_EQ(tails.certain[lane], c.certain);
          if (!tails.certain[lane]) continue;
          const float exact = dense_form_tail(NormaliseMargins(c.form).first, c.partitions);
          EXPECT_LE(ulps_apart(tails.tail[lane], exact), kTailUlps) << tails.tail[lane] << " against " << exact;
          if (std::min(c.form.n_rows, c.form.n_cols) <= 4u * static_cast<arma::uword>(c.partitions)) {
            EXPECT_EQ(tails.tail[lane], 0.0f);
          }
        }
      }
    }
  }
}

TEST(LaneEigenvalues, GiveAKnownSpectrumInEachLaneInDescendingOrder) {
  // Q diag(values) Q^T with Q a product of reflections, built independently;
  // lane l holds the spectrum times l + 1.
  const double values[] = {9.0, 4.0, 2.5, 1.0, 1.0, 0.25, 1e-9, 0.0};
  const std::size_t n = std::size(values);
  arma::mat q = arma::eye(n, n);
  const arma::mat directions = random_counts_matrix(n, 3, 90) - 50.0;
  for (arma::uword k = 0; k < directions.n_cols; ++k) {
    const arma::vec v = arma::normalise(directions.col(k));
    q = q * (arma::eye(n, n) - 2.0 * v * v.t());
  }
  const arma::mat a = q * arma::diagmat(arma::vec(std::vector<double>(values, values + n))) * q.t();
  for (const SimdKernel kernel : kernels_that_run()) {
    SCOPED_TRACE(simd_kernel_name(kernel));
    LaneMatrices cells{};
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t lane = 0; lane < kFormLanes; ++lane) cells.cell[i][j][lane] = a(i, j) * (lane + 1.0);
      }
    }
    Lanes found[kFormSide];
    bool converged[kFormLanes];
    lane_eigenvalues(cells, n, found, converged, kernel);
    for (std::size_t lane = 0; lane < kFormLanes; ++lane) {
      ASSERT_TRUE(converged[lane]);
      const double times = lane + 1.0;
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_NEAR(found[i][lane], values[i] * times, 1e-14 * values[0] * times) << lane << ", " << i;
      }
    }
  }
}

}  // namespace
}  // namespace vesk2
