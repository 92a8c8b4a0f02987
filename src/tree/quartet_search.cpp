#include "vesk2/tree/quartet_search.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "vesk2/common/random.h"
#include "vesk2/scoring/three_splits.h"
#include "vesk2/tree/neighbour_joining.h"
#include "vesk2/tree/species_tree.h"

namespace vesk2 {
namespace {

// a, b on one side of a branch, c, d on the other.
using Roles = std::array<int, 4>;

Quartet ascending(const Roles& roles) {
  Quartet quartet{};
  for (std::size_t i = 0; i < kTaxa; ++i) quartet[i] = static_cast<std::size_t>(roles[i]);
  std::sort(quartet.begin(), quartet.end());
  return quartet;
}

// Taxa fit in 16 bits, so the key orders quartets lexicographically.
std::uint64_t key_of(const Quartet& quartet) {
  return (quartet[0] << 48) | (quartet[1] << 32) | (quartet[2] << 16) | quartet[3];
}

// The index in kSplits, for the ascending quartet, of its split that pairs x with y.
std::size_t split_pairing(const Quartet& quartet, int x, int y) {
  const auto place = [&quartet](int taxon) {
    return static_cast<std::size_t>(std::find(quartet.begin(), quartet.end(), static_cast<std::size_t>(taxon)) -
                                    quartet.begin());
  };
  const std::size_t px = place(x), py = place(y);
  if (px == 0) return py - 1;
  if (py == 0) return px - 1;
  return 6 - px - py - 1;  // the place not of x, y or 0 is 0's partner
}

// Every quartet scored in the run, each once.
class QuartetCache {
 public:
  QuartetCache(const QuartetScoring& scoring, const SearchOptions& options)
      : scoring_(scoring), threads_(options.threads), check_(options.check_cache) {}

  void score(std::vector<Quartet> wanted) {
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    wanted.erase(std::remove_if(wanted.begin(), wanted.end(),
                                [this](const Quartet& quartet) { return rows_.count(key_of(quartet)) > 0; }),
                 wanted.end());
    if (wanted.empty()) return;
    if (check_) check_(rows_.size() + wanted.size());
    score_quartets(QuartetSet::listed(std::move(wanted)), scoring_, {threads_, nullptr, nullptr},
                   [this](const ScoredQuartet& row) {
                     ScoredQuartet kept = row;
                     kept.text = {};
                     rows_.emplace(key_of(row.taxa), kept);
                   });
  }
  const ScoredQuartet& at(const Quartet& quartet) const { return rows_.at(key_of(quartet)); }
  std::vector<ScoredQuartet> in_order() const {
    std::vector<std::pair<std::uint64_t, const ScoredQuartet*>> keyed;
    keyed.reserve(rows_.size());
    for (const auto& [key, row] : rows_) keyed.emplace_back(key, &row);
    std::sort(keyed.begin(), keyed.end());
    std::vector<ScoredQuartet> rows;
    rows.reserve(keyed.size());
    for (const auto& entry : keyed) rows.push_back(*entry.second);
    return rows;
  }

 private:
  const QuartetScoring& scoring_;
  ScoringThreads* threads_;
  const std::function<void(std::uint64_t)>& check_;
  std::unordered_map<std::uint64_t, ScoredQuartet> rows_;
};

std::uint64_t tie_key(std::uint64_t seed, int taxon) {
  std::uint64_t state = seed ^ (static_cast<std::uint64_t>(taxon) * 0xd1b54a32d192ed03ULL);
  return splitmix64(state);
}

double length_of(const UnrootedTree& tree, int from, int to) {
  for (const UnrootedTree::Link& link : tree.links[static_cast<std::size_t>(from)]) {
    if (link.node == to) return link.length;
  }
  return 0.0;
}

// The taxa beyond the edge from `from` to `to`, nearest to `from` first by
// path length, ties in an order fixed by the seed.
std::vector<int> taxa_nearest_first(const UnrootedTree& tree, int from, int to, std::uint64_t seed) {
  std::vector<std::tuple<double, std::uint64_t, int>> found;
  std::vector<std::tuple<int, int, double>> pending{{from, to, length_of(tree, from, to)}};
  while (!pending.empty()) {
    const auto [parent, current, distance] = pending.back();
    pending.pop_back();
    if (current < tree.taxon_count) found.emplace_back(distance, tie_key(seed, current), current);
    for (const UnrootedTree::Link& link : tree.links[static_cast<std::size_t>(current)]) {
      if (link.node != parent) pending.emplace_back(current, link.node, distance + link.length);
    }
  }
  std::sort(found.begin(), found.end());
  std::vector<int> taxa;
  for (const auto& entry : found) taxa.push_back(std::get<2>(entry));
  return taxa;
}

// An internal edge u-v and the four subtrees around it: ends[0], ends[1]
// beyond u, ends[2], ends[3] beyond v, each pair in node order.
struct Around {
  int u, v;
  std::array<int, 4> ends;
  std::array<std::vector<int>, 4> sides;  // each subtree's taxa, nearest first

  std::uint64_t spanning() const {
    std::uint64_t product = 1;
    for (const std::vector<int>& side : sides) product *= side.size();
    return product;
  }
};

std::array<int, 2> other_neighbours(const UnrootedTree& tree, int node, int excluded) {
  std::array<int, 2> others{};
  std::size_t found = 0;
  for (const UnrootedTree::Link& link : tree.links[static_cast<std::size_t>(node)]) {
    if (link.node != excluded) others[found++] = link.node;
  }
  std::sort(others.begin(), others.end());
  return others;
}

std::vector<Around> internal_edges(const UnrootedTree& tree, std::uint64_t seed) {
  std::vector<Around> edges;
  for (int u = tree.taxon_count; u < static_cast<int>(tree.links.size()); ++u) {
    std::vector<int> beyond;
    for (const UnrootedTree::Link& link : tree.links[static_cast<std::size_t>(u)]) {
      if (link.node > u) beyond.push_back(link.node);
    }
    std::sort(beyond.begin(), beyond.end());
    for (const int v : beyond) {
      const std::array<int, 2> at_u = other_neighbours(tree, u, v), at_v = other_neighbours(tree, v, u);
      Around around{u, v, {at_u[0], at_u[1], at_v[0], at_v[1]}, {}};
      for (std::size_t s = 0; s < 4; ++s)
        around.sides[s] = taxa_nearest_first(tree, s < 2 ? u : v, around.ends[s], seed);
      edges.push_back(std::move(around));
    }
  }
  return edges;
}

Roles roles_of(const Around& around, const std::array<std::size_t, 4>& index) {
  return {around.sides[0][index[0]], around.sides[1][index[1]], around.sides[2][index[2]], around.sides[3][index[3]]};
}

void every_quartet_around(const Around& around, std::vector<Roles>& quartets) {
  const auto& s = around.sides;
  for (std::size_t a = 0; a < s[0].size(); ++a) {
    for (std::size_t b = 0; b < s[1].size(); ++b) {
      for (std::size_t c = 0; c < s[2].size(); ++c) {
        for (std::size_t d = 0; d < s[3].size(); ++d) quartets.push_back(roles_of(around, {a, b, c, d}));
      }
    }
  }
}

// The k nearest of each subtree (fewer where it holds fewer), for the
// largest k whose quartets number at most `wanted`, one k at least.
std::array<std::size_t, 4> nearest_block(const Around& around, std::uint64_t wanted) {
  const auto block = [&around](std::size_t k) {
    std::array<std::size_t, 4> sizes{};
    for (std::size_t s = 0; s < 4; ++s) sizes[s] = std::min(k, around.sides[s].size());
    return sizes;
  };
  const auto count = [](const std::array<std::size_t, 4>& sizes) {
    return static_cast<std::uint64_t>(sizes[0] * sizes[1] * sizes[2] * sizes[3]);
  };
  std::size_t k = 1;
  while (block(k + 1) != block(k) && count(block(k + 1)) <= wanted) ++k;
  return block(k);
}

// `wanted` quartets around a branch: the largest nearest block of no more,
// then draws across the subtrees, the same for a seed; every quartet around
// it where drawing would ask for half of them or more.
std::vector<Roles> quartets_around(const Around& around, std::uint64_t wanted, std::uint64_t seed) {
  std::vector<Roles> quartets;
  const std::uint64_t spanning = around.spanning();
  if (2 * wanted >= spanning) {
    every_quartet_around(around, quartets);
    return quartets;
  }
  const std::array<std::size_t, 4> block = nearest_block(around, wanted);
  std::unordered_set<std::uint64_t> taken;
  const auto take = [&](const std::array<std::size_t, 4>& index) {
    const std::uint64_t key = (static_cast<std::uint64_t>(index[0]) << 48) |
                              (static_cast<std::uint64_t>(index[1]) << 32) |
                              (static_cast<std::uint64_t>(index[2]) << 16) | index[3];
    if (taken.insert(key).second) quartets.push_back(roles_of(around, index));
  };
  for (std::size_t a = 0; a < block[0]; ++a) {
    for (std::size_t b = 0; b < block[1]; ++b) {
      for (std::size_t c = 0; c < block[2]; ++c) {
        for (std::size_t d = 0; d < block[3]; ++d) take({a, b, c, d});
      }
    }
  }
  std::uint64_t stream = seed;
  for (std::size_t s = 0; s < 4; ++s) stream = tie_key(stream, around.sides[s].front());
  Xoshiro256 draws(stream);
  while (quartets.size() < wanted) {
    std::array<std::size_t, 4> index{};
    for (std::size_t s = 0; s < 4; ++s) index[s] = static_cast<std::size_t>(draws.next() % around.sides[s].size());
    take(index);
  }
  return quartets;
}

// What a branch's quartets say: stay (0), or interchange to resolution 1
// (a c | b d) or 2 (a d | b c), and whether that is beyond noise.
struct Judgement {
  int resolution = 0;
  double gain = 0.0;
  bool decided = false;
};

struct Gains {
  std::vector<double> values;
  double mean() const {
    double sum = 0.0;
    for (const double value : values) sum += value;
    return sum / static_cast<double>(values.size());
  }
  double standard_error(double mean) const {
    double squares = 0.0;
    for (const double value : values) squares += (value - mean) * (value - mean);
    const double count = static_cast<double>(values.size());
    if (values.size() < 2) return 0.0;
    return std::sqrt(squares / (count - 1.0) / count);
  }
};

// With every quartet around the branch taken there is nothing more to
// learn: even one quartet decides.
Judgement judge(const std::vector<Roles>& quartets, bool every, const QuartetCache& cache,
                const SearchOptions& options) {
  std::array<Gains, 2> gains;
  for (const Roles& roles : quartets) {
    const Quartet quartet = ascending(roles);
    const ScoredQuartet& row = cache.at(quartet);
    if (!(row.sites > 0.0)) continue;
    const SplitValues weights = assembly_weights(row, options.weighting, options.reading);
    const float shown = weights[split_pairing(quartet, roles[0], roles[1])];
    gains[0].values.push_back(weights[split_pairing(quartet, roles[0], roles[2])] - shown);
    gains[1].values.push_back(weights[split_pairing(quartet, roles[0], roles[3])] - shown);
  }
  Judgement judgement;
  const std::size_t usable = gains[0].values.size();
  if (usable == 0 || (usable < 2 && !every)) return judgement;
  bool both_below = true;
  for (std::size_t r = 0; r < 2; ++r) {
    const double mean = gains[r].mean();
    const double noise = 2.0 * gains[r].standard_error(mean);
    both_below = both_below && mean < -noise;
    if (mean > noise && (judgement.resolution == 0 || mean > judgement.gain)) {
      judgement.resolution = static_cast<int>(r) + 1;
      judgement.gain = mean;
    }
  }
  judgement.decided = judgement.resolution > 0 || both_below;
  return judgement;
}

struct Round {
  std::vector<Around> edges;
  std::vector<Judgement> judgements;
  std::vector<std::vector<Roles>> quartets;  // per edge, those it was judged on
};

// Judges every internal branch, the undecided ones on twice as many
// quartets at a time; each step's new quartets are scored together.
Round judge_every_branch(const UnrootedTree& tree, QuartetCache& cache, const SearchOptions& options) {
  Round round{internal_edges(tree, options.seed), {}, {}};
  const std::size_t count = round.edges.size();
  round.judgements.resize(count);
  round.quartets.resize(count);
  std::vector<std::uint64_t> wanted(count, std::max<std::uint64_t>(options.branch_quartets, 1));
  std::vector<std::size_t> pending(count);
  for (std::size_t e = 0; e < count; ++e) pending[e] = e;
  while (!pending.empty()) {
    std::vector<Quartet> to_score;
    for (const std::size_t e : pending) {
      round.quartets[e] = quartets_around(round.edges[e], wanted[e], options.seed);
      for (const Roles& roles : round.quartets[e]) to_score.push_back(ascending(roles));
    }
    cache.score(std::move(to_score));
    std::vector<std::size_t> undecided;
    for (const std::size_t e : pending) {
      const bool every = round.quartets[e].size() >= round.edges[e].spanning();
      round.judgements[e] = judge(round.quartets[e], every, cache, options);
      if (round.judgements[e].decided || every) continue;
      wanted[e] *= 2;
      undecided.push_back(e);
    }
    pending.swap(undecided);
  }
  return round;
}

void relink(UnrootedTree& tree, int node, int from, int to) {
  for (UnrootedTree::Link& link : tree.links[static_cast<std::size_t>(node)]) {
    if (link.node == from) link.node = to;
  }
}

// Swaps the subtree of `near` (beyond u) with that of `far` (beyond v).
void interchange(UnrootedTree& tree, int u, int v, int near, int far) {
  relink(tree, u, near, far);
  relink(tree, v, far, near);
  relink(tree, near, u, v);
  relink(tree, far, v, u);
}

// The split of the first subtree around a branch and subtree `with`.
Bipartition split_of(const UnrootedTree& tree, const Around& around, std::size_t with) {
  std::vector<int> side = around.sides[0];
  side.insert(side.end(), around.sides[with].begin(), around.sides[with].end());
  return Bipartition(tree.taxon_count, side);
}

// An interchange relinks the branch's two nodes and the two subtrees it
// swaps, and changes the subtrees of the four branches beside it; so in one
// round the interchanges made are of branches whose nodes and neighbours are
// all apart, the largest gain first. A split that an interchange took out
// never comes back, so that the rounds cannot go round in a cycle.
std::uint64_t make_moves(UnrootedTree& tree, const Round& round, std::set<Bipartition>& removed) {
  std::vector<std::size_t> moving;
  for (std::size_t e = 0; e < round.edges.size(); ++e) {
    if (round.judgements[e].resolution > 0) moving.push_back(e);
  }
  std::stable_sort(moving.begin(), moving.end(), [&round](std::size_t a, std::size_t b) {
    return round.judgements[a].gain > round.judgements[b].gain;
  });
  std::unordered_set<int> touched;
  std::uint64_t made = 0;
  for (const std::size_t e : moving) {
    const Around& around = round.edges[e];
    const std::array<int, 6> nodes = {around.u,       around.v,       around.ends[0],
                                      around.ends[1], around.ends[2], around.ends[3]};
    if (std::any_of(nodes.begin(), nodes.end(), [&touched](int node) { return touched.count(node) > 0; })) continue;
    const auto far_side = static_cast<std::size_t>(round.judgements[e].resolution) + 1;
    if (removed.count(split_of(tree, around, far_side)) > 0) continue;
    removed.insert(split_of(tree, around, 1));
    touched.insert(nodes.begin(), nodes.end());
    const int far = around.ends[far_side];
    interchange(tree, around.u, around.v, around.ends[1], far);
    ++made;
  }
  return made;
}

// The weight of the splits `tree` shows, summed over `rows`.
double tree_weight(const Tree& tree, const std::vector<ScoredQuartet>& rows, const SearchOptions& options) {
  const QuartetPlacer placer(tree);
  const SupportRows weighed{rows.size(), 0, {}, rows.size(), false};
  BranchSupportCount count(placer, weighed, options.weighting, options.reading);
  for (const ScoredQuartet& row : rows) count.add(row);
  return count.tree_weight();
}

std::vector<BranchSupport> support_on(const Tree& tree, const std::vector<ScoredQuartet>& judging,
                                      const SearchOptions& options) {
  const QuartetPlacer placer(tree);
  const SupportRows rows{judging.size(), judging.size(), {}, judging.size(), false};
  BranchSupportCount count(placer, rows, options.weighting, options.reading);
  for (const ScoredQuartet& row : judging) count.add(row);
  return count.support();
}

// The tree with the branches no quartet judging them prefers contracted,
// and the support of those kept.
void settle(SearchResult& result, const Tree& binary, const Round& round, const QuartetCache& cache,
            const SearchOptions& options) {
  std::vector<ScoredQuartet> judging;
  for (const std::vector<Roles>& quartets : round.quartets) {
    for (const Roles& roles : quartets) judging.push_back(cache.at(ascending(roles)));
  }
  const std::vector<BranchSupport> support = support_on(binary, judging, options);
  const std::vector<Branch> branches = internal_branches(binary);
  std::vector<Bipartition> kept;
  for (std::size_t b = 0; b < branches.size(); ++b) {
    if (support[b].share[0] > 0.0) kept.push_back(branches[b].split);
  }
  result.tree = tree_from_bipartitions(binary.taxon_count, std::move(kept));
  result.support = support_on(result.tree, judging, options);
}

}  // namespace

SearchResult search_species_tree(std::size_t taxa, const std::vector<double>& distances, const QuartetScoring& scoring,
                                 const SearchOptions& options) {
  return search_from_tree(neighbour_joining(distances, taxa), scoring, options);
}

SearchResult search_from_tree(const UnrootedTree& start, const QuartetScoring& scoring, const SearchOptions& options) {
  UnrootedTree tree = start;
  QuartetCache cache(scoring, options);
  SearchResult result;
  Round round = judge_every_branch(tree, cache, options);
  std::set<Bipartition> removed;
  while (std::any_of(round.judgements.begin(), round.judgements.end(),
                     [](const Judgement& judgement) { return judgement.resolution > 0; })) {
    if (result.rounds == options.most_rounds) {
      result.stopped_at_cap = true;
      break;
    }
    const std::uint64_t made = make_moves(tree, round, removed);
    if (made == 0) break;
    result.interchanges += made;
    ++result.rounds;
    round = judge_every_branch(tree, cache, options);
  }
  const Tree start_tree = rooted_form(start);
  Tree end_tree = rooted_form(tree);
  const std::vector<ScoredQuartet> scored = cache.in_order();
  result.start_weight = tree_weight(start_tree, scored, options);
  result.end_weight = tree_weight(end_tree, scored, options);
  if (result.end_weight < result.start_weight) {
    result.kept_start = true;
    end_tree = start_tree;
    round = judge_every_branch(start, cache, options);
  }
  result.binary = result.kept_start ? start : tree;
  settle(result, end_tree, round, cache, options);
  result.scored = cache.in_order();
  return result;
}

}  // namespace vesk2
