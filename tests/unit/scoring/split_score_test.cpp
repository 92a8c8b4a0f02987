#include "vesk2/scoring/split_score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "reference_scoring.h"

namespace vesk2 {
namespace {

// The scores are single-precision floats.
constexpr double kFloatTolerance = 2e-6;

const arma::mat kSixBySix = {{9, 2, 0, 0, 0, 1}, {0, 8, 1, 0, 0, 0}, {1, 0, 7, 3, 0, 0},
                             {0, 0, 0, 6, 1, 0}, {0, 1, 0, 0, 5, 0}, {0, 0, 1, 0, 0, 1}};
const arma::mat kThreeByThree = {{5, 1, 0}, {0, 4, 2}, {1, 0, 0}};

TEST(NormaliseMargins, PrunesEachFormOnlyAlongItsOwnMargin) {
  const auto [cols, rows] = NormaliseMargins(kThreeByThree);
  EXPECT_TRUE(arma::approx_equal(cols, arma::mat{{5.0 / 6, 1.0 / 5}, {0, 4.0 / 5}, {1.0 / 6, 0}}, "absdiff", 1e-15));
  EXPECT_TRUE(arma::approx_equal(rows, arma::mat{{5.0 / 6, 1.0 / 6, 0}, {0, 2.0 / 3, 1.0 / 3}}, "absdiff", 1e-15));
}

TEST(NormaliseMargins, SparseMeansASumOfAtMostTwo) {
  struct Case {
    const char* label;
    arma::mat F;
    arma::uword col_form_cols;
    arma::uword row_form_rows;
  };
  const std::vector<Case> cases = {
      {"empty", arma::mat(0, 0), 0, 0},
      {"one cell of 5", arma::mat(1, 1, arma::fill::value(5)), 1, 1},
      {"one cell of 2", arma::mat(1, 1, arma::fill::value(2)), 0, 0},
      {"sums 2 and 3", arma::mat{{2, 3}}, 1, 1},
      {"adjacent sparse columns", arma::mat{{9, 1, 1, 0, 9}, {0, 1, 0, 2, 0}}, 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto [cols, rows] = NormaliseMargins(c.F);
    EXPECT_EQ(cols.n_rows, c.F.n_rows);
    EXPECT_EQ(cols.n_cols, c.col_form_cols);
    EXPECT_EQ(rows.n_rows, c.row_form_rows);
    EXPECT_EQ(rows.n_cols, c.F.n_cols);
  }
  const auto [cols, rows] = NormaliseMargins(arma::mat{{9, 1, 1, 0, 3}, {0, 1, 0, 2, 0}});
  EXPECT_TRUE(arma::approx_equal(cols, arma::mat{{1, 1}, {0, 0}}, "absdiff", 0.0));  // columns 0 and 4 remain
}

TEST(Vesk2Score, WorkedExamples) {
  struct Case {
    const char* label;
    arma::mat F;
    int partitions;
    double score;
  };
  const std::vector<Case> cases = {
      {"6x6, all values", kSixBySix, 0, 1.825117},
      {"6x6, fifth values only", kSixBySix, 1, (0.543907 + 0.566533) / 2},
      {"6x6, no tail", kSixBySix, 2, 0.0},
      {"6x6, three partitions", kSixBySix, 3, 0.0},
      {"3x3, all values", kThreeByThree, 0, 1.157272},
      {"3x3, no tail", kThreeByThree, 1, 0.0},
      {"diagonal: identities", arma::diagmat(arma::vec{10, 8, 6, 4, 3}), 0, std::sqrt(5.0)},
      {"diagonal: one unit value left", arma::diagmat(arma::vec{10, 8, 6, 4, 3}), 1, 1.0},
      {"empty matrix", arma::mat(0, 0), 1, 0.0},
      {"every column and row sparse", arma::mat{{1, 1}, {1, 0}}, 0, 0.0},
      {"negative partitions start past the end", kSixBySix, -1, 0.0},
      {"four times 2^30 wraps to 0", kSixBySix, 1 << 30, 1.825117},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(Vesk2(c.F, c.partitions), c.score, kFloatTolerance);
  }
  EXPECT_EQ(Vesk2(arma::diagmat(arma::vec{10, 8, 6, 4, 3}), 1), 1.0f);
}

TEST(Vesk2Score, TransposeGivesTheSameScore) {
  EXPECT_NEAR(Vesk2(kSixBySix.t(), 0), Vesk2(kSixBySix, 0), kFloatTolerance);
  EXPECT_NEAR(Vesk2(kSixBySix.t(), 1), Vesk2(kSixBySix, 1), kFloatTolerance);
}

// Non-negative whole numbers below `bound`, about `density` of them non-zero.
arma::mat random_counts(arma::uword rows, arma::uword cols, unsigned bound, double density, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<unsigned> value(1, bound - 1);
  std::bernoulli_distribution present(density);
  arma::mat m(rows, cols, arma::fill::zeros);
  for (double& x : m) x = present(generator) ? value(generator) : 0.0;
  return m;
}

// Scores for partitions 0 to 3 from every singular value of both forms
// (LAPACK's), squared and summed in double, with the zero rule applied by hand.
std::vector<double> reference_scores(const arma::mat& F) {
  const auto [cols, rows] = NormaliseMargins(F);
  std::vector<double> scores(4, 0.0);
  for (const arma::mat* form : {&cols, &rows}) {
    const arma::vec values = arma::svd(*form);
    const double zero = std::max(form->n_rows, form->n_cols) * std::numeric_limits<double>::epsilon() * values[0];
    for (arma::uword partitions = 0; partitions < scores.size(); ++partitions) {
      double tail = 0.0;
      for (arma::uword i = 4 * partitions; i < values.n_elem; ++i) {
        if (values[i] > zero) tail += values[i] * values[i];
      }
      scores[partitions] += 0.5 * std::sqrt(tail);
    }
  }
  return scores;
}

// A product of whole-number factors of inner dimension r has rank at most r,
// and so do its normalised forms (scaling rows or columns keeps the rank).
TEST(Vesk2Score, FormsOfRankAtMostTheCutScoreExactlyZero) {
  struct Case {
    const char* label;
    arma::uword rows, rank, cols;
    int partitions;
  };
  const std::vector<Case> cases = {
      {"5x6 of rank 4, one partition", 5, 4, 6, 1},         {"10x9 of rank 8, two partitions", 10, 8, 9, 2},
      {"16x16 of rank 7, two partitions", 16, 7, 16, 2},    {"14x13 of rank 12, three partitions", 14, 12, 13, 3},
      {"230x240 of rank 4, one partition", 230, 4, 240, 1}, {"300x210 of rank 8, two partitions", 300, 8, 210, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const arma::mat F = random_counts(c.rows, c.rank, 4, 1.0, 7) * random_counts(c.rank, c.cols, 4, 1.0, 8);
    ASSERT_GT(arma::min(arma::sum(F, 0)), kSparseMargin);
    ASSERT_GT(arma::min(arma::sum(F, 1)), kSparseMargin);
    EXPECT_EQ(Vesk2(F, c.partitions), 0.0f);
    EXPECT_EQ(sparse_split_score(F, c.partitions), 0.0f);
    EXPECT_GT(Vesk2(F, c.partitions - 1), 1e-4f);  // one value fewer set aside leaves a real tail
  }
}

TEST(Vesk2Score, TopSubspaceAgreesWithEverySingularValue) {
  struct Case {
    const char* label;
    arma::mat F;
    std::vector<int> partitions;
  };
  const std::vector<Case> cases = {
      {"sparse counts", random_counts(230, 210, 6, 0.03, 1), {1, 3}},
      {"denser counts", random_counts(210, 240, 30, 0.2, 2), {0, 2}},
      {"one strong direction",
       random_counts(220, 220, 3, 0.02, 3) + 40 * random_counts(220, 1, 3, 0.5, 4) * random_counts(1, 220, 3, 0.5, 5),
       {1, 2}},
  };
  for (const auto& c : cases) {
    const std::vector<double> references = reference_scores(c.F);
    for (const int partitions : c.partitions) {
      SCOPED_TRACE(std::string(c.label) + ", partitions " + std::to_string(partitions));
      EXPECT_NEAR(sparse_split_score(c.F, partitions), references[partitions], 4e-7 * references[partitions]);
    }
  }
}

bool same_bits(const arma::mat& a, const arma::mat& b) {
  // An empty matrix may hold no memory at all, and memcmp takes none.
  return a.n_rows == b.n_rows && a.n_cols == b.n_cols &&
         (a.is_empty() || std::memcmp(a.memptr(), b.memptr(), a.n_elem * sizeof(double)) == 0);
}

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Fractional entries make every margin sum round, so a change in the order of
// the additions shows.
TEST(Vesk2Score, SameBitsAsPlainComputation) {
  std::mt19937 generator(11);
  std::uniform_real_distribution<double> fraction(0.0, 1.0);
  for (const auto& [rows, cols] : std::vector<std::pair<arma::uword, arma::uword>>{
           {1, 1}, {3, 7}, {16, 16}, {36, 35}, {2, 40}, {40, 1}, {0, 5}, {5, 0}}) {
    SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
    arma::mat F(rows, cols);
    for (double& x : F) x = fraction(generator) < 0.3 ? 0.0 : 3.0 * fraction(generator) + 1e6 * fraction(generator);
    const auto [col_form, row_form] = NormaliseMargins(F);
    EXPECT_TRUE(same_bits(col_form, reference::column_form(F)));
    EXPECT_TRUE(same_bits(row_form, reference::row_form(F)));
    for (const int partitions : {0, 1, 3})
      EXPECT_TRUE(same_bits(Vesk2(F, partitions), reference::split_score(F, partitions)));
  }
}

// Equal singular values defeat a Krylov method that follows one vector at a time.
TEST(Vesk2Score, LargeFlatteningsWithRepeatedSingularValues) {
  const arma::mat F = arma::diagmat(arma::regspace(3, 402));  // both forms are the 400 x 400 identity
  EXPECT_FLOAT_EQ(sparse_split_score(F, 0), 20.0f);
  EXPECT_FLOAT_EQ(sparse_split_score(F, 1), std::sqrt(396.0f));
  EXPECT_FLOAT_EQ(sparse_split_score(F, 3), std::sqrt(388.0f));
  EXPECT_EQ(sparse_split_score(F, -1), 0.0f);
  EXPECT_EQ(sparse_split_score(F, 100), 0.0f);
  EXPECT_FALSE(is_large_flattening(F));
  EXPECT_TRUE(is_large_flattening(arma::mat(kDenseScoringLimit + 1, kDenseScoringLimit + 1)));
}

}  // namespace
}  // namespace vesk2
