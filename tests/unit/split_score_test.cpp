#include "vesk2/split_score.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace vesk2
