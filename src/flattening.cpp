#include "vesk2/flattening.h"

#include <map>
#include <unordered_map>

namespace vesk2 {
namespace {

std::int64_t key_of(const std::string& pattern, const std::vector<int>& taxa, std::size_t n) {
  std::int64_t key = 0;
  for (const int i : taxa) {
    key += static_cast<unsigned char>(pattern[static_cast<std::size_t>(i)]) *
           kBytePlaceValues[n - 1 - static_cast<std::size_t>(i)];
  }
  return key;
}

// Numbers keys 0, 1, 2, ... in order of first appearance.
class FirstAppearance {
 public:
  arma::uword position_of(std::int64_t key) {
    return positions_.try_emplace(key, static_cast<arma::uword>(positions_.size())).first->second;
  }
  arma::uword size() const { return positions_.size(); }

 private:
  std::unordered_map<std::int64_t, arma::uword> positions_;
};

}  // namespace

PatternKeys Decomp(const std::string& pattern, const std::vector<int>& row_taxa, const std::vector<int>& col_taxa) {
  const std::size_t n = row_taxa.size() + col_taxa.size();
  return {key_of(pattern, row_taxa, n), key_of(pattern, col_taxa, n)};
}

arma::mat Flattening(const PatternCounts& counts, const std::vector<int>& row_taxa, const std::vector<int>& col_taxa) {
  FirstAppearance rows;
  FirstAppearance cols;
  std::map<std::pair<arma::uword, arma::uword>, double> cells;
  for (const auto& [pattern, count] : counts) {
    const PatternKeys keys = Decomp(pattern, row_taxa, col_taxa);
    const arma::uword row = rows.position_of(keys.row_key);
    const arma::uword col = cols.position_of(keys.col_key);
    cells[{row, col}] += static_cast<double>(count);
  }
  arma::mat matrix(rows.size(), cols.size(), arma::fill::zeros);
  for (const auto& [cell, count] : cells) matrix(cell.first, cell.second) = count;
  return matrix;
}

}  // namespace vesk2
