#include "vesk2/quartets/quartet_set.h"

#include <algorithm>
#include <limits>
#include <random>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/taxon_name.h"
#include "vesk2/io/list_file.h"

namespace vesk2 {
namespace {

// Counts of quartets of up to 2^64 taxa overflow 64 bits on the way.
__extension__ using Wide = unsigned __int128;

Wide choose(std::uint64_t n, unsigned k) {
  if (n < k) return 0;
  Wide value = 1;
  for (unsigned i = 0; i < k; ++i) value = value * (n - i) / (i + 1);
  return value;
}

// Uniform below `bound` from 64-bit draws, the same on every platform:
// draws in the short stretch that would favour small values are rejected.
std::uint64_t uniform_below(std::mt19937_64& generator, std::uint64_t bound) {
  const std::uint64_t rejected = (0 - bound) % bound;
  std::uint64_t draw = generator();
  while (draw < rejected) draw = generator();
  return draw % bound;
}

// The values Floyd's sampling has taken, in one flat table at most two
// thirds full (12 to 24 bytes a value, where a set of nodes takes 40 or more).
class TakenValues {
 public:
  explicit TakenValues(std::uint64_t most) {
    while (bits_ < 63 && (std::uint64_t{1} << bits_) / 3 * 2 <= most) ++bits_;
    slots_.assign(std::size_t{1} << bits_, kEmpty);
  }

  // Whether `value` was not taken before.
  bool insert(std::uint64_t value) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = static_cast<std::size_t>((value * 0x9E3779B97F4A7C15u) >> (64 - bits_));; i = (i + 1) & mask) {
      if (slots_[i] == value) return false;
      if (slots_[i] == kEmpty) {
        slots_[i] = value;
        return true;
      }
    }
  }

 private:
  // No value drawn below a 64-bit total reaches it.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  unsigned bits_ = 4;
  std::vector<std::uint64_t> slots_;
};

}  // namespace

// Floyd's sampling takes `wanted` distinct values below `total` in as many
// draws, however close `wanted` is to `total`; the shuffle then makes every
// order of them equally likely. j itself is never taken before its turn,
// since every value taken so far is below it.
std::vector<std::uint64_t> distinct_sample(std::uint64_t total, std::uint64_t wanted, std::uint64_t seed) {
  std::mt19937_64 generator(seed);
  std::vector<std::uint64_t> sample;
  sample.reserve(wanted);
  TakenValues taken(wanted);
  for (std::uint64_t j = total - wanted; j < total; ++j) {
    const std::uint64_t t = uniform_below(generator, j + 1);
    if (taken.insert(t)) {
      sample.push_back(t);
    } else {
      taken.insert(j);
      sample.push_back(j);
    }
  }
  for (std::size_t i = sample.size(); i > 1; --i) std::swap(sample[i - 1], sample[uniform_below(generator, i)]);
  return sample;
}

namespace {

// The separators of a split line, a,b|c,d:w.
constexpr std::string_view kSplitSeparators = ",|:";

// Whether `line` is a,b|c,d with or without :w.
bool is_split_line(const ListLine& line) {
  constexpr std::string_view kSeparators = ",|,:";
  const std::size_t size = line.pieces.size();
  if (line.fault != QuoteFault::kNone || (size != 7 && size != 9)) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (line.pieces[i].separator != (i % 2 == 0 ? '\0' : kSeparators[i / 2])) return false;
  }
  return true;
}

// The names of a line of a quartet file. Four names separated by white space
// or commas are taken first, when all four are known names, so that names
// holding `|` or `:` read as they always have. Otherwise the line is read as
// a split line, its weight ignored. Otherwise the names are cut as in the
// first form, so that its fault is the one reported, unless both cuts find a
// quote fault: then the split line's is reported, since a quoted split line
// always has one in the first form, where `|` cannot follow a closing quote.
std::vector<std::string> quartet_names(std::string_view text, const std::string& path, std::uint64_t line,
                                       const std::unordered_map<std::string, std::size_t>& index_of) {
  const ListLine plain = cut_list_line(text, ",");
  if (plain.fault == QuoteFault::kNone) {
    std::vector<std::string> names = names_of(plain, path, line);
    const auto known = [&](const std::string& name) {
      return index_of.count(name) + index_of.count(taxon_name(name)) > 0;
    };
    if (names.size() == kTaxa && std::all_of(names.begin(), names.end(), known)) return names;
  }
  const ListLine split = cut_list_line(text, kSplitSeparators);
  if (is_split_line(split)) {
    return {split.pieces[0].name, split.pieces[2].name, split.pieces[4].name, split.pieces[6].name};
  }
  const bool split_fault = plain.fault != QuoteFault::kNone && split.fault != QuoteFault::kNone;
  return names_of(split_fault ? split : plain, path, line);
}

}  // namespace

std::uint64_t quartet_count(std::size_t taxa) {
  const Wide count = choose(taxa, 4);
  if (count > std::numeric_limits<std::uint64_t>::max()) throw InputError(message::too_many_taxa_for_quartets(taxa));
  return static_cast<std::uint64_t>(count);
}

// At 100 taxa (97 internal branches) the species trees of random sets came
// out at normalised RF 0.27 (random tree) and 0.38 (caterpillar) from 2n^2
// quartets, about 200 a branch; 0.16 and 0.08 from 10^5, about 1,000 a branch;
// 0.07 and 0.03 from 10^6, about 10,000 a branch; 0.05 and 0.02 from all. Only
// the last step comes within a few hundredths of all the quartets.
std::uint64_t recommended_random_quartets(std::size_t taxa) {
  if (taxa < 4) return 0;
  const std::uint64_t total = quartet_count(taxa);
  const std::uint64_t branches = taxa - 3;
  if (branches > total / kRandomQuartetsPerBranch) return total;
  return branches * kRandomQuartetsPerBranch;
}

// Lexicographic rank r of {a<b<c<d} is the reverse co-lexicographic rank of
// {n-1-d < ... < n-1-a}, which the combinatorial number system unranks.
Quartet quartet_of_rank(std::uint64_t rank, std::size_t taxa) {
  Wide rest = choose(taxa, 4) - 1 - rank;
  Quartet quartet{};
  std::uint64_t high = taxa;
  for (unsigned k = 4; k >= 1; --k) {
    std::uint64_t low = k - 1;  // the largest c below `high` with C(c, k) <= rest
    while (high - low > 1) {
      const std::uint64_t middle = low + (high - low) / 2;
      (choose(middle, k) <= rest ? low : high) = middle;
    }
    rest -= choose(low, k);
    quartet[4 - k] = taxa - 1 - low;
    high = low;
  }
  return quartet;
}

QuartetSet QuartetSet::all(std::size_t taxa) {
  QuartetSet set;
  set.taxa_ = taxa;
  set.size_ = quartet_count(taxa);
  return set;
}

QuartetSet QuartetSet::random(std::size_t taxa, std::uint64_t wanted, std::uint64_t seed) {
  const std::uint64_t total = quartet_count(taxa);
  if (wanted > total) throw InputError(message::too_many_sampled(wanted, total));
  QuartetSet set;
  set.kind_ = Kind::kRandom;
  set.taxa_ = taxa;
  set.size_ = wanted;
  set.ranks_ = distinct_sample(total, wanted, seed);
  return set;
}

QuartetSet QuartetSet::listed(std::vector<Quartet> quartets) {
  QuartetSet set;
  set.kind_ = Kind::kListed;
  set.size_ = quartets.size();
  set.listed_ = std::move(quartets);
  return set;
}

void QuartetSet::take(std::uint64_t first, std::size_t count, std::vector<Quartet>& out) const {
  out.clear();
  const std::uint64_t end = std::min<std::uint64_t>(size_, first + count);
  if (first >= end) return;
  switch (kind_) {
    case Kind::kAll: {
      Quartet q = quartet_of_rank(first, taxa_);
      for (std::uint64_t r = first; r < end; ++r) {
        out.push_back(q);
        // The next combination: raise the last element that can still rise.
        std::size_t i = kTaxa;
        while (i > 0 && q[i - 1] == taxa_ - kTaxa + i - 1) --i;
        if (i == 0) break;
        ++q[i - 1];
        for (std::size_t j = i; j < kTaxa; ++j) q[j] = q[j - 1] + 1;
      }
      break;
    }
    case Kind::kRandom:
      for (std::uint64_t r = first; r < end; ++r) out.push_back(quartet_of_rank(ranks_[r], taxa_));
      break;
    case Kind::kListed:
      out.assign(listed_.begin() + static_cast<std::ptrdiff_t>(first),
                 listed_.begin() + static_cast<std::ptrdiff_t>(end));
      break;
  }
}

std::vector<std::size_t> taxa_outside(const QuartetSet& set, std::size_t taxa) {
  constexpr std::size_t kAtATime = 4096;
  std::vector<char> held(taxa, 0);
  std::size_t missing = taxa;
  std::vector<Quartet> quartets;
  for (std::uint64_t first = 0; first < set.size() && missing > 0; first += kAtATime) {
    set.take(first, kAtATime, quartets);
    for (const Quartet& quartet : quartets) {
      for (const std::size_t taxon : quartet) {
        missing -= held[taxon] == 0;
        held[taxon] = 1;
      }
    }
  }
  std::vector<std::size_t> outside;
  for (std::size_t taxon = 0; taxon < taxa; ++taxon) {
    if (held[taxon] == 0) outside.push_back(taxon);
  }
  return outside;
}

std::vector<Quartet> parse_quartet_file(std::string_view text, const std::string& path,
                                        const std::unordered_map<std::string, std::size_t>& index_of) {
  std::vector<Quartet> quartets;
  for_each_text_line(text, path, [&](std::uint64_t line, std::string_view line_text) {
    const std::vector<std::string> names = quartet_names(line_text, path, line, index_of);
    if (names.empty()) return;
    if (names.size() != kTaxa) throw InputError(message::quartet_line_fields(path, line, names.size()));
    Quartet quartet{};
    for (std::size_t t = 0; t < kTaxa; ++t) {
      auto found = index_of.find(names[t]);
      if (found == index_of.end()) found = index_of.find(taxon_name(names[t]));
      if (found == index_of.end()) throw InputError(message::quartet_unknown_name(path, line, names[t]));
      if (found->second == kNameOfTwoTaxa) throw InputError(message::quartet_name_of_two_taxa(path, line, names[t]));
      quartet[t] = found->second;
      for (std::size_t u = 0; u < t; ++u) {
        if (quartet[u] == quartet[t]) throw InputError(message::quartet_repeated_name(path, line, names[t]));
      }
    }
    std::sort(quartet.begin(), quartet.end());
    quartets.push_back(quartet);
  });
  if (quartets.empty()) throw InputError(message::quartet_file_empty(path));
  return quartets;
}

std::vector<Quartet> read_quartet_file(const std::string& path,
                                       const std::unordered_map<std::string, std::size_t>& index_of) {
  return parse_quartet_file(read_text_file(path), path, index_of);
}

// Where one name needs quotes, all four get them: a plain name before `|`
// would run on into a quote after it, and the line could then read as four
// other names separated by commas.
std::string split_line(const std::array<std::string_view, kTaxa>& names) {
  const auto needs_quotes = [](std::string_view name) { return needs_list_quotes(name, kSplitSeparators); };
  const bool quoted = std::any_of(names.begin(), names.end(), needs_quotes);
  const auto written = [&](std::size_t t) { return quoted ? single_quoted(names[t]) : std::string(names[t]); };
  return written(0) + ',' + written(1) + '|' + written(2) + ',' + written(3);
}

}  // namespace vesk2
