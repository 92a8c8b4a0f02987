#include "vesk2/scoring/dna_splits.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "tail_sum.h"
#include "vesk2/scoring/split_score.h"

namespace vesk2 {
namespace {

constexpr std::size_t kSidePairs = kDnaStates * kDnaStates;

std::size_t state_of(std::size_t pattern, int taxon) {
  return (pattern >> (2 * (kTaxa - 1 - static_cast<std::size_t>(taxon)))) & (kDnaStates - 1);
}

std::size_t pair_of(std::size_t pattern, const std::vector<int>& taxa) {
  return state_of(pattern, taxa[0]) * kDnaStates + state_of(pattern, taxa[1]);
}

// Numbers a side's state pairs 0, 1, 2, ... in order of first appearance.
class PairPositions {
 public:
  std::size_t position_of(std::size_t pair) {
    if (position_plus_one_[pair] == 0) position_plus_one_[pair] = ++size_;
    return position_plus_one_[pair] - 1;
  }
  std::size_t size() const { return size_; }

 private:
  std::array<std::size_t, kSidePairs> position_plus_one_{};
  std::size_t size_ = 0;
};

// What Flattening builds from the letters' patterns: the patterns visited in
// ascending order, which is the order of their indices.
arma::mat exact_flattening(const DnaCounts& counts, const Split& split) {
  PairPositions rows;
  PairPositions cols;
  std::array<std::size_t, kDnaPatterns> row_of{};
  std::array<std::size_t, kDnaPatterns> col_of{};
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    if (counts[p] == 0.0) continue;
    row_of[p] = rows.position_of(pair_of(p, split.row_taxa));
    col_of[p] = cols.position_of(pair_of(p, split.col_taxa));
  }
  arma::mat matrix(rows.size(), cols.size(), arma::fill::zeros);
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    if (counts[p] != 0.0) matrix.at(row_of[p], col_of[p]) += counts[p];
  }
  return matrix;
}

// Wraps like the exact path's 32-bit product: a negative count starts past the end.
std::uint32_t tail_start(int partitions) { return 4u * static_cast<std::uint32_t>(partitions); }

// A split's counts by (row pair, column pair), each pair 4 x + y of its two
// taxa's states.
struct SplitBlock {
  FormCells cell;
};

SplitBlock split_block(const DnaCounts& counts, const Split& split) {
  SplitBlock block;
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    block.cell[pair_of(p, split.row_taxa)][pair_of(p, split.col_taxa)] = counts[p];
  }
  return block;
}

// The column form of the block, or with `across` the column form of its
// transpose (the row form's transpose), as the kernel takes it.
SmallForm column_form(const SplitBlock& block, bool across) {
  const auto at = [&](std::size_t r, std::size_t c) { return across ? block.cell[c][r] : block.cell[r][c]; };
  std::size_t present_rows = 0;
  std::size_t kept_rows[kFormSide];
  std::size_t rows_in_kept = 0;
  std::size_t kept_cols[kFormSide];
  std::size_t kept = 0;
  double scale[kFormSide];
  for (std::size_t c = 0; c < kFormSide; ++c) {
    double sum = 0.0;
    for (std::size_t r = 0; r < kFormSide; ++r) sum += at(r, c);
    if (sum <= kSparseMargin) continue;
    scale[kept] = 1.0 / sum;
    kept_cols[kept++] = c;
  }
  for (std::size_t r = 0; r < kFormSide; ++r) {
    bool any = false;
    bool any_kept = false;
    for (std::size_t c = 0; c < kFormSide; ++c) any = any || at(r, c) != 0.0;
    for (std::size_t j = 0; j < kept; ++j) any_kept = any_kept || at(r, kept_cols[j]) != 0.0;
    present_rows += any;
    if (any_kept) kept_rows[rows_in_kept++] = r;
  }
  SmallForm form;
  form.tolerance_side = std::max(present_rows, kept);
  const bool by_rows = rows_in_kept <= kept;
  form.lines = by_rows ? rows_in_kept : kept;
  form.length = by_rows ? kept : rows_in_kept;
  for (std::size_t i = 0; i < rows_in_kept; ++i) {
    for (std::size_t j = 0; j < kept; ++j) {
      const double value = at(kept_rows[i], kept_cols[j]) * scale[j];
      (by_rows ? form.cell[i][j] : form.cell[j][i]) = value;
    }
  }
  return form;
}

// A split's two forms as the exact path builds them, made only when a form
// needs them.
class ExactForms {
 public:
  ExactForms(const DnaCounts& counts, const Split& split) : counts_(counts), split_(split) {}

  float tail(bool row_form, int partitions) {
    if (!forms_) forms_ = NormaliseMargins(exact_flattening(counts_, split_));
    return dense_form_tail(row_form ? forms_->second : forms_->first, partitions);
  }

 private:
  const DnaCounts& counts_;
  const Split& split_;
  std::optional<std::pair<arma::mat, arma::mat>> forms_;
};

float fast_split_score(const DnaCounts& counts, const Split& split, int partitions, int* forms_by_dgesdd) {
  const SplitBlock block = split_block(counts, split);
  ExactForms exact(counts, split);
  float tails[2];
  for (const bool row_form : {false, true}) {
    const KernelTail kernel = small_form_tail(column_form(block, row_form), tail_start(partitions));
    tails[row_form] = kernel.certain ? kernel.tail : exact.tail(row_form, partitions);
    if (!kernel.certain && forms_by_dgesdd != nullptr) ++*forms_by_dgesdd;
  }
  return score_of_tails(tails[0], tails[1]);
}

}  // namespace

SplitValues score_dna_splits(const DnaCounts& counts, int partitions, int* forms_by_dgesdd) {
  SplitValues scores{};
  for (std::size_t s = 0; s < kSplits.size(); ++s) {
    scores[s] = fast_split_score(counts, kSplits[s], partitions, forms_by_dgesdd);
  }
  return scores;
}

SplitValues score_dna_splits_exactly(const DnaCounts& counts, int partitions) {
  SplitValues scores{};
  for (std::size_t s = 0; s < kSplits.size(); ++s) {
    scores[s] = dense_split_score(exact_flattening(counts, kSplits[s]), partitions);
  }
  return scores;
}

}  // namespace vesk2
