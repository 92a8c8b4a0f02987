#include "vesk2/tree/max_cut.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "vesk2/common/random.h"

namespace vesk2 {

std::vector<int> uncovered_taxa(const std::vector<WeightedQuartet>& quartets, int taxon_count) {
  std::vector<char> covered(taxon_count, 0);
  for (const auto& quartet : quartets) {
    if (!(quartet.weight > 0)) continue;
    for (const auto taxon : quartet.taxa) {
      if (taxon < taxon_count) covered[taxon] = 1;
    }
  }
  std::vector<int> uncovered;
  for (int taxon = 0; taxon < taxon_count; ++taxon) {
    if (!covered[taxon]) uncovered.push_back(taxon);
  }
  return uncovered;
}

namespace {

constexpr double kPi = 3.14159265358979323846;

// SplitMix64: a fixed generator, so a seed means the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() { return splitmix64(state_); }
  double unit() { return unit_interval(next()); }

 private:
  std::uint64_t state_;
};

class SquareMatrix {
 public:
  explicit SquareMatrix(int size) : size_(size), values_(static_cast<std::size_t>(size) * size, 0.0) {}
  int size() const { return size_; }
  double* row(int i) { return &values_[static_cast<std::size_t>(i) * size_]; }
  const double* row(int i) const { return &values_[static_cast<std::size_t>(i) * size_]; }
  void add_symmetric(int i, int j, double value) {
    row(i)[j] += value;
    row(j)[i] += value;
  }

 private:
  int size_;
  std::vector<double> values_;
};

// Quartets ab|cd count as pairs to keep together (a-b, c-d: "bad" to cut) and
// pairs to part (a-c, a-d, b-c, b-d: "good" to cut). A cut separating a,b
// from c,d cuts four good edges and no bad one; a cut against the quartet
// cuts two of each.
struct QuartetGraph {
  explicit QuartetGraph(int size) : good(size), bad(size) {}
  SquareMatrix good;
  SquareMatrix bad;
};

using Side = std::vector<char>;

constexpr int kSmallestSide = 2;

double cut_weight(const SquareMatrix& weights, const Side& side) {
  double total = 0;
  for (int i = 0; i < weights.size(); ++i) {
    const double* row = weights.row(i);
    for (int j = i + 1; j < weights.size(); ++j) {
      if (side[i] != side[j]) total += row[j];
    }
  }
  return total;
}

// Change of the cut weight if node i moved to the other side.
double move_gain(const SquareMatrix& weights, const Side& side, int i) {
  const double* row = weights.row(i);
  double gain = 0;
  for (int j = 0; j < weights.size(); ++j) {
    if (j != i) gain += side[j] == side[i] ? row[j] : -row[j];
  }
  return gain;
}

// Rank-2 relaxation of max-cut (Burer, Monteiro and Zhang): a unit vector per
// node, minimising sum w_ij x_i.x_j. Each node in turn takes its best
// direction given the others, which never raises the objective.
std::vector<double> relaxed_angles(const SquareMatrix& weights, Random& random) {
  constexpr int kMostRounds = 100;
  constexpr double kSettled = 1e-4;
  const int size = weights.size();
  std::vector<double> x(size), y(size);
  for (int i = 0; i < size; ++i) {
    const double angle = 2 * kPi * random.unit();
    x[i] = std::cos(angle);
    y[i] = std::sin(angle);
  }
  for (int round = 0; round < kMostRounds; ++round) {
    double largest_step = 0;
    for (int i = 0; i < size; ++i) {
      const double* row = weights.row(i);
      double gx = 0, gy = 0;
      for (int j = 0; j < size; ++j) {
        gx += row[j] * x[j];
        gy += row[j] * y[j];
      }
      const double length = std::hypot(gx, gy);
      if (length == 0) continue;
      const double nx = -gx / length, ny = -gy / length;
      largest_step = std::max(largest_step, std::abs(nx - x[i]) + std::abs(ny - y[i]));
      x[i] = nx;
      y[i] = ny;
    }
    if (largest_step < kSettled) break;
  }
  std::vector<double> angles(size);
  for (int i = 0; i < size; ++i) angles[i] = std::atan2(y[i], x[i]) + kPi;
  return angles;
}

struct WeighedCut {
  Side side;
  double weight;
};

bool sides_big_enough(const Side& side) {
  const int ones = static_cast<int>(std::count(side.begin(), side.end(), 1));
  return ones >= kSmallestSide && static_cast<int>(side.size()) - ones >= kSmallestSide;
}

// The best cut of the circle by a line through its centre: the nodes in a
// half-turn starting at each node's angle, swept round once. Half the nodes
// in angle order stand in where no half-turn leaves two nodes a side.
WeighedCut best_half_turn_cut(const SquareMatrix& weights, const std::vector<double>& angles) {
  const int size = weights.size();
  std::vector<int> order(size);
  for (int i = 0; i < size; ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return angles[a] < angles[b] || (angles[a] == angles[b] && a < b); });
  auto angle_at = [&](int k) { return angles[order[k % size]] + (k >= size ? 2 * kPi : 0.0); };
  Side side(size, 0);
  for (int k = 0; k < size / 2; ++k) side[order[k]] = 1;
  WeighedCut best{side, cut_weight(weights, side)};
  std::fill(side.begin(), side.end(), 0);
  int end = 0;
  while (end < size && angle_at(end) < angle_at(0) + kPi) side[order[end++]] = 1;
  double weight = cut_weight(weights, side);
  if (weight > best.weight && sides_big_enough(side)) best = {side, weight};
  auto flip = [&](int node) {
    weight += move_gain(weights, side, node);
    side[node] ^= 1;
  };
  for (int start = 1; start < size; ++start) {
    flip(order[start - 1]);
    while (end < start + size && angle_at(end) < angle_at(start) + kPi) flip(order[end++ % size]);
    if (weight > best.weight && sides_big_enough(side)) best = {side, weight};
  }
  return best;
}

// Single moves while any raises the cut, largest first.
void improve_by_moves(const SquareMatrix& weights, WeighedCut& cut) {
  const int size = weights.size();
  std::vector<double> gain(size);
  double scale = 0;
  for (int i = 0; i < size; ++i) {
    gain[i] = move_gain(weights, cut.side, i);
    for (int j = 0; j < size; ++j) scale += std::abs(weights.row(i)[j]);
  }
  const double least_gain = 1e-12 * scale;
  int ones = static_cast<int>(std::count(cut.side.begin(), cut.side.end(), 1));
  for (int moves = 0; moves < 50 * size; ++moves) {
    int chosen = -1;
    for (int i = 0; i < size; ++i) {
      const int left_behind = cut.side[i] ? ones - 1 : size - ones - 1;
      if (left_behind >= kSmallestSide && gain[i] > least_gain && (chosen < 0 || gain[i] > gain[chosen])) chosen = i;
    }
    if (chosen < 0) return;
    const double* row = weights.row(chosen);
    for (int j = 0; j < size; ++j) {
      if (j != chosen) gain[j] -= 2 * (cut.side[j] == cut.side[chosen] ? row[j] : -row[j]);
    }
    cut.weight += gain[chosen];
    gain[chosen] = -gain[chosen];
    ones += cut.side[chosen] ? -1 : 1;
    cut.side[chosen] ^= 1;
  }
}

Side heuristic_max_cut(const SquareMatrix& weights, Random& random) {
  constexpr int kStarts = 4;
  WeighedCut best{{}, -HUGE_VAL};
  for (int start = 0; start < kStarts; ++start) {
    WeighedCut cut = best_half_turn_cut(weights, relaxed_angles(weights, random));
    improve_by_moves(weights, cut);
    if (cut.weight > best.weight) best = std::move(cut);
  }
  return best.side;
}

struct CutQuality {
  double good;
  double bad;
  // Snir and Rao's ratio good/bad, compared without dividing.
  bool better_than(const CutQuality& other) const {
    const double left = good * other.bad, right = other.good * bad;
    return left > right || (left == right && good > other.good);
  }
};

// The cut of most good per bad weight, by Dinkelbach's iteration: a max-cut
// of good - alpha * bad, then alpha set to the ratio reached, while it rises.
// Empty when no cut parts any good weight.
Side best_ratio_cut(const QuartetGraph& graph, Random& random) {
  constexpr int kMostRounds = 8;
  const int size = graph.good.size();
  Side best;
  CutQuality best_quality{0, 1};
  double alpha = 1;
  for (int round = 0; round < kMostRounds; ++round) {
    SquareMatrix weights(size);
    for (int i = 0; i < size; ++i) {
      for (int j = 0; j < size; ++j) weights.row(i)[j] = graph.good.row(i)[j] - alpha * graph.bad.row(i)[j];
    }
    Side side = heuristic_max_cut(weights, random);
    const CutQuality quality{cut_weight(graph.good, side), cut_weight(graph.bad, side)};
    if (!quality.better_than(best_quality)) break;
    best = std::move(side);
    best_quality = quality;
    if (quality.bad == 0) break;
    alpha = quality.good / quality.bad;
  }
  return best;
}

// A node of a step: a taxon of the step, or an artificial taxon standing for
// a part split off before. The taxa of an artificial taxon share its weight
// evenly, so that it weighs as one taxon whatever its size (Han and Molloy's
// normalisation, in its uniform form).
using Node = std::vector<int>;

class Assembler {
 public:
  Assembler(std::vector<WeightedQuartet> quartets, int taxon_count, std::uint64_t seed, AssemblyProgress* progress)
      : quartets_(std::move(quartets)),
        taxon_count_(taxon_count),
        random_(seed),
        node_of_(taxon_count),
        share_of_(taxon_count),
        progress_(progress) {}

  std::vector<Bipartition> splits() {
    std::vector<Node> nodes;
    for (int taxon = 0; taxon < taxon_count_; ++taxon) nodes.push_back({taxon});
    tell_progress();
    solve(nodes, 0, quartets_.size());
    return std::move(splits_);
  }

 private:
  void solve(const std::vector<Node>& nodes, std::size_t begin, std::size_t end) {
    if (nodes.size() <= 3) return;
    map_taxa(nodes);
    const Side side = split_of(nodes, begin, end);
    std::vector<int> one_side;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (!side[i]) continue;
      one_side.insert(one_side.end(), nodes[i].begin(), nodes[i].end());
    }
    splits_.emplace_back(taxon_count_, one_side);
    tell_progress();
    const auto [middle, resolved] = sort_by_side(side, begin, end);
    std::vector<Node> first = with_rest_as_one(nodes, side, 1);
    std::vector<Node> second = with_rest_as_one(nodes, side, 0);
    solve(first, begin, middle);
    solve(second, middle, resolved);
  }

  void tell_progress() {
    if (progress_ == nullptr) return;
    const auto total = static_cast<std::uint64_t>(taxon_count_ - 3);
    progress_->assembled(std::min<std::uint64_t>(splits_.size(), total), total);
  }

  void map_taxa(const std::vector<Node>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      for (const int taxon : nodes[i]) {
        node_of_[taxon] = static_cast<int>(i);
        share_of_[taxon] = 1.0 / nodes[i].size();
      }
    }
  }

  Side split_of(const std::vector<Node>& nodes, std::size_t begin, std::size_t end) {
    const int size = static_cast<int>(nodes.size());
    Side side;
    {
      const QuartetGraph graph = graph_of(size, begin, end);
      side = best_ratio_cut(graph, random_);
    }
    if (side.empty()) {
      side.assign(size, 0);
      std::fill(side.begin() + size / 2, side.end(), 1);
    }
    return side;
  }

  QuartetGraph graph_of(int size, std::size_t begin, std::size_t end) const {
    QuartetGraph graph(size);
    for (std::size_t q = begin; q < end; ++q) {
      const WeightedQuartet& quartet = quartets_[q];
      double weight = quartet.weight;
      int node[4];
      for (int k = 0; k < 4; ++k) {
        node[k] = node_of_[quartet.taxa[k]];
        weight *= share_of_[quartet.taxa[k]];
      }
      graph.bad.add_symmetric(node[0], node[1], weight);
      graph.bad.add_symmetric(node[2], node[3], weight);
      graph.good.add_symmetric(node[0], node[2], weight);
      graph.good.add_symmetric(node[0], node[3], weight);
      graph.good.add_symmetric(node[1], node[2], weight);
      graph.good.add_symmetric(node[1], node[3], weight);
    }
    return graph;
  }

  // Quartets with three or four taxa on side 1 first, then those with three
  // or four on side 0; those cut two and two are resolved by this step and
  // go last. Each quartet so serves at most one of the two sub-steps.
  std::pair<std::size_t, std::size_t> sort_by_side(const Side& side, std::size_t begin, std::size_t end) {
    auto group = [&](const WeightedQuartet& quartet) {
      int ones = 0;
      for (const auto taxon : quartet.taxa) ones += side[node_of_[taxon]];
      return ones >= 3 ? 0 : ones <= 1 ? 1 : 2;
    };
    std::size_t low = begin, mid = begin, high = end;
    while (mid < high) {
      const int g = group(quartets_[mid]);
      if (g == 0) {
        std::swap(quartets_[low++], quartets_[mid++]);
      } else if (g == 1) {
        ++mid;
      } else {
        std::swap(quartets_[mid], quartets_[--high]);
      }
    }
    return {low, high};
  }

  static std::vector<Node> with_rest_as_one(const std::vector<Node>& nodes, const Side& side, char kept) {
    std::vector<Node> result;
    Node rest;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      Node& into = side[i] == kept ? result.emplace_back() : rest;
      into.insert(into.end(), nodes[i].begin(), nodes[i].end());
    }
    result.push_back(std::move(rest));
    return result;
  }

  std::vector<WeightedQuartet> quartets_;
  int taxon_count_;
  Random random_;
  std::vector<int> node_of_;
  std::vector<double> share_of_;
  std::vector<Bipartition> splits_;
  AssemblyProgress* progress_;
};

void check_quartets(const std::vector<WeightedQuartet>& quartets, int taxon_count) {
  if (taxon_count < 4) throw std::invalid_argument("a tree from quartets needs four taxa or more");
  for (const auto& quartet : quartets) {
    for (int k = 0; k < 4; ++k) {
      if (quartet.taxa[k] >= taxon_count) throw std::invalid_argument("quartet taxon out of range");
      for (int l = 0; l < k; ++l) {
        if (quartet.taxa[k] == quartet.taxa[l]) throw std::invalid_argument("quartet repeats a taxon");
      }
    }
    if (!std::isfinite(quartet.weight) || quartet.weight < 0)
      throw std::invalid_argument("quartet weight not finite and non-negative");
  }
  if (!uncovered_taxa(quartets, taxon_count).empty()) throw std::invalid_argument("a taxon is in no quartet");
}

}  // namespace

Tree assemble_tree(std::vector<WeightedQuartet> quartets, int taxon_count, std::uint64_t seed,
                   AssemblyProgress* progress) {
  check_quartets(quartets, taxon_count);
  Assembler assembler(std::move(quartets), taxon_count, seed, progress);
  return tree_from_bipartitions(taxon_count, assembler.splits());
}

}  // namespace vesk2
