#include "vesk2/scoring/flattening.h"

#include <algorithm>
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

// Sides of up to this many taxa are numbered through a flat table indexed by
// their bytes: like the key, those bytes tell the combinations apart.
constexpr std::size_t kFlatTableTaxa = 2;
constexpr std::size_t kFlatTableSlots = std::size_t{1} << (8 * kFlatTableTaxa);

// A side's taxa, for reading its bytes without a loop of varying length.
struct FlatTaxa {
  std::size_t count;
  std::array<std::size_t, kFlatTableTaxa> at;
};

FlatTaxa flat_taxa(const std::vector<int>& taxa) {
  FlatTaxa flat{std::min(taxa.size(), kFlatTableTaxa), {}};
  for (std::size_t k = 0; k < flat.count; ++k) flat.at[k] = static_cast<std::size_t>(taxa[k]);
  return flat;
}

std::size_t slot_of(const std::string& pattern, const FlatTaxa& taxa) {
  const auto byte = [&](std::size_t k) -> std::size_t { return static_cast<unsigned char>(pattern[taxa.at[k]]); };
  switch (taxa.count) {
    case 2:
      return byte(0) << 8 | byte(1);
    case 1:
      return byte(0);
    default:
      return 0;
  }
}

// Kept from call to call on each thread, so that scoring many quartets does
// not allocate; every slot is 0 between calls.
struct FlatTable {
  std::vector<std::uint32_t> position_plus_one = std::vector<std::uint32_t>(kFlatTableSlots, 0);
  std::vector<std::uint32_t> touched;
};

struct Cell {
  std::uint32_t row;
  std::uint32_t col;
  std::uint64_t count;
};

struct FlatteningScratch {
  FlatTable rows;
  FlatTable cols;
  std::vector<Cell> cells;
};

// Numbers a side's byte combinations 0, 1, 2, ... in order of first appearance.
class FirstAppearance {
 public:
  FirstAppearance(const std::vector<int>& taxa, std::size_t taxa_in_split, FlatTable& table)
      : taxa_(taxa),
        taxa_in_split_(taxa_in_split),
        flat_(taxa.size() <= kFlatTableTaxa ? &table : nullptr),
        flat_taxa_(flat_taxa(taxa)) {}
  FirstAppearance(const FirstAppearance&) = delete;
  FirstAppearance& operator=(const FirstAppearance&) = delete;
  ~FirstAppearance() {
    if (flat_ == nullptr) return;
    for (const std::uint32_t slot : flat_->touched) flat_->position_plus_one[slot] = 0;
    flat_->touched.clear();
  }

  std::uint32_t position_of(const std::string& pattern) {
    if (flat_ == nullptr) {
      const auto next = static_cast<std::uint32_t>(wide_.size());
      return wide_.try_emplace(key_of(pattern, taxa_, taxa_in_split_), next).first->second;
    }
    const std::size_t slot = slot_of(pattern, flat_taxa_);
    std::uint32_t& seen = flat_->position_plus_one[slot];
    if (seen == 0) {
      flat_->touched.push_back(static_cast<std::uint32_t>(slot));
      seen = static_cast<std::uint32_t>(flat_->touched.size());
    }
    return seen - 1;
  }

  arma::uword size() const { return flat_ == nullptr ? wide_.size() : flat_->touched.size(); }

 private:
  const std::vector<int>& taxa_;
  std::size_t taxa_in_split_;
  FlatTable* flat_;
  FlatTaxa flat_taxa_;
  std::unordered_map<std::int64_t, std::uint32_t> wide_;
};

}  // namespace

PatternKeys Decomp(const std::string& pattern, const std::vector<int>& row_taxa, const std::vector<int>& col_taxa) {
  const std::size_t n = row_taxa.size() + col_taxa.size();
  return {key_of(pattern, row_taxa, n), key_of(pattern, col_taxa, n)};
}

arma::mat Flattening(const PatternCounts& counts, const std::vector<int>& row_taxa, const std::vector<int>& col_taxa) {
  thread_local FlatteningScratch scratch;
  const std::size_t n = row_taxa.size() + col_taxa.size();
  FirstAppearance rows(row_taxa, n, scratch.rows);
  FirstAppearance cols(col_taxa, n, scratch.cols);
  scratch.cells.clear();
  for (const auto& [pattern, count] : counts) {
    scratch.cells.push_back({rows.position_of(pattern), cols.position_of(pattern), count});
  }
  // Each cell sums its patterns' counts in pattern order, starting from 0.
  arma::mat matrix(rows.size(), cols.size(), arma::fill::zeros);
  for (const Cell& cell : scratch.cells) matrix.at(cell.row, cell.col) += static_cast<double>(cell.count);
  return matrix;
}

}  // namespace vesk2
