#include "vesk2/scoring/dna_splits.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "dna_splits_kernel.h"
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

// Where each lane of LaneForms reads its cells in the counts: lane 2 s holds
// split s's column form, its lines the columns, lane 2 s + 1 its row form.
struct FormCellPatterns {
  std::uint8_t pattern[kFormSide][kFormSide][2 * kSplits.size()];
};

FormCellPatterns form_cell_patterns() {
  FormCellPatterns cells{};
  for (std::size_t p = 0; p < kDnaPatterns; ++p) {
    for (std::size_t s = 0; s < kSplits.size(); ++s) {
      const std::size_t row = pair_of(p, kSplits[s].row_taxa);
      const std::size_t col = pair_of(p, kSplits[s].col_taxa);
      cells.pattern[col][row][2 * s] = static_cast<std::uint8_t>(p);
      cells.pattern[row][col][2 * s + 1] = static_cast<std::uint8_t>(p);
    }
  }
  return cells;
}

LaneForms quartet_forms(const DnaCounts& counts) {
  static const FormCellPatterns cells = form_cell_patterns();
  LaneForms forms;
  for (std::size_t i = 0; i < kFormSide; ++i) {
    for (std::size_t k = 0; k < kFormSide; ++k) {
      Lanes cell{};
      for (std::size_t lane = 0; lane < 2 * kSplits.size(); ++lane) cell[lane] = counts[cells.pattern[i][k][lane]];
      forms.cell[i][k] = cell;
    }
  }
  return forms;
}

SimdKernel scoring_kernel() {
  static const SimdKernel kernel = fastest_simd_kernel();
  return kernel;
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

}  // namespace

SplitValues score_dna_splits_on(SimdKernel kernel, const DnaCounts& counts, int partitions, int* forms_by_dgesdd) {
  const LaneTails kernel_tails =
      lane_form_tails(quartet_forms(counts), 2 * kSplits.size(), tail_start(partitions), kernel);
  SplitValues scores{};
  for (std::size_t s = 0; s < kSplits.size(); ++s) {
    ExactForms exact(counts, kSplits[s]);
    float tails[2];
    for (const bool row_form : {false, true}) {
      const std::size_t lane = 2 * s + row_form;
      tails[row_form] = kernel_tails.certain[lane] ? kernel_tails.tail[lane] : exact.tail(row_form, partitions);
      if (!kernel_tails.certain[lane] && forms_by_dgesdd != nullptr) ++*forms_by_dgesdd;
    }
    scores[s] = score_of_tails(tails[0], tails[1]);
  }
  return scores;
}

SplitValues score_dna_splits(const DnaCounts& counts, int partitions, int* forms_by_dgesdd) {
  return score_dna_splits_on(scoring_kernel(), counts, partitions, forms_by_dgesdd);
}

SplitValues score_dna_splits_exactly(const DnaCounts& counts, int partitions) {
  SplitValues scores{};
  for (std::size_t s = 0; s < kSplits.size(); ++s) {
    scores[s] = dense_split_score(exact_flattening(counts, kSplits[s]), partitions);
  }
  return scores;
}

}  // namespace vesk2
