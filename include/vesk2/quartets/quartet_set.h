#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk2/common/quartet.h"

namespace vesk2 {

// C(taxa, 4). Throws InputError when it does not fit in 64 bits.
std::uint64_t quartet_count(std::size_t taxa);

// The random quartets a tree of `taxa` needs to come as close to the true
// tree as one from all quartets: kRandomQuartetsPerBranch for each of its
// taxa - 3 internal branches, at most all of them; 0 below four taxa.
constexpr std::uint64_t kRandomQuartetsPerBranch = 10000;
std::uint64_t recommended_random_quartets(std::size_t taxa);

// The quartet of lexicographic rank `rank` among all i<j<k<l below `taxa`.
Quartet quartet_of_rank(std::uint64_t rank, std::size_t taxa);

// `wanted` distinct values below `total` (no more than it), in a random
// order fixed by `seed` on every platform.
std::vector<std::uint64_t> distinct_sample(std::uint64_t total, std::uint64_t wanted, std::uint64_t seed);

// The quartets a run scores, in the order their rows are written; the taxa of
// each in ascending order.
class QuartetSet {
 public:
  enum class Kind { kAll, kRandom, kListed };

  // Every quartet, in lexicographic order.
  static QuartetSet all(std::size_t taxa);
  // `wanted` distinct quartets drawn uniformly, in a random order fixed by
  // `seed` on every platform. Throws InputError when there are fewer.
  static QuartetSet random(std::size_t taxa, std::uint64_t wanted, std::uint64_t seed);
  // The quartets given, in their order.
  static QuartetSet listed(std::vector<Quartet> quartets);

  std::uint64_t size() const { return size_; }
  // The quartets from `first` on, up to `count` of them, into `out`.
  void take(std::uint64_t first, std::size_t count, std::vector<Quartet>& out) const;

 private:
  std::size_t taxa_ = 0;
  std::uint64_t size_ = 0;
  std::vector<std::uint64_t> ranks_;  // for a random set
  std::vector<Quartet> listed_;       // for a listed one
  Kind kind_ = Kind::kAll;
};

// The taxa below `taxa` that no quartet of `set` holds, in order.
std::vector<std::size_t> taxa_outside(const QuartetSet& set, std::size_t taxa);

// What `index_of` gives below for a name that two taxa answer to: a species,
// and a sequence of another species. A quartet file may not use it.
constexpr std::size_t kNameOfTwoTaxa = std::numeric_limits<std::size_t>::max();

// Reads a quartet file: one quartet a line, four names separated by white
// space or commas, or a split line as split_line writes it followed by
// `:weight` or not (the weight is ignored); `#` starts a comment, a name in
// quotes is read as cut_list_line reads it. `index_of` gives the taxon of
// each name that may appear. Throws InputError naming `path` and the line
// for a line of another length, a quote fault, an unknown or repeated name,
// a name of two taxa, or no quartet at all.
std::vector<Quartet> parse_quartet_file(std::string_view text, const std::string& path,
                                        const std::unordered_map<std::string, std::size_t>& index_of);
std::vector<Quartet> read_quartet_file(const std::string& path,
                                       const std::unordered_map<std::string, std::size_t>& index_of);

// The split ab|cd as a quartet file line holds it, a,b|c,d, the names in
// quotes where parse_quartet_file would not read them back otherwise.
std::string split_line(const std::array<std::string_view, kTaxa>& names);

}  // namespace vesk2
