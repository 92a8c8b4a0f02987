#include "vesk2/tree/neighbour_joining.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vesk2 {
namespace {

std::vector<double> finite_distances(const std::vector<double>& distances) {
  double largest = 0.0;
  for (const double distance : distances) {
    if (std::isfinite(distance)) largest = std::max(largest, distance);
  }
  const double stand_in = largest > 0.0 ? 2.0 * largest : 1.0;
  std::vector<double> finite = distances;
  for (double& distance : finite) distance = std::isfinite(distance) ? distance : stand_in;
  return finite;
}

void join(UnrootedTree& tree, int a, int b, double length) {
  const double kept = std::max(0.0, length);
  tree.links[static_cast<std::size_t>(a)].push_back({b, kept});
  tree.links[static_cast<std::size_t>(b)].push_back({a, kept});
}

}  // namespace

UnrootedTree neighbour_joining(const std::vector<double>& distances, std::size_t taxa) {
  const std::size_t n = taxa;
  std::vector<double> d = finite_distances(distances);
  UnrootedTree tree{static_cast<int>(n), std::vector<std::vector<UnrootedTree::Link>>(2 * n - 2)};
  // Rows of d stay those of the first n clusters; a joined pair's new
  // cluster takes the row of the first of them.
  std::vector<std::size_t> active(n);
  std::vector<int> node(n);
  for (std::size_t i = 0; i < n; ++i) active[i] = i, node[i] = static_cast<int>(i);
  int next_node = static_cast<int>(n);
  const auto at = [&d, n](std::size_t i, std::size_t j) -> double& { return d[i * n + j]; };
  while (active.size() > 3) {
    const std::size_t m = active.size();
    std::vector<double> row_sum(m, 0.0);
    for (std::size_t x = 0; x < m; ++x) {
      for (std::size_t y = 0; y < m; ++y) row_sum[x] += at(active[x], active[y]);
    }
    double lowest = std::numeric_limits<double>::infinity();
    std::size_t bx = 0, by = 1;
    for (std::size_t x = 0; x < m; ++x) {
      for (std::size_t y = x + 1; y < m; ++y) {
        const double q = static_cast<double>(m - 2) * at(active[x], active[y]) - row_sum[x] - row_sum[y];
        if (q < lowest) lowest = q, bx = x, by = y;
      }
    }
    const std::size_t i = active[bx], j = active[by];
    const double dij = at(i, j);
    const double to_i = 0.5 * dij + (row_sum[bx] - row_sum[by]) / (2.0 * static_cast<double>(m - 2));
    const int joined = next_node++;
    join(tree, node[i], joined, to_i);
    join(tree, node[j], joined, dij - to_i);
    for (const std::size_t k : active) {
      if (k == i || k == j) continue;
      at(i, k) = at(k, i) = 0.5 * (at(i, k) + at(j, k) - dij);
    }
    node[i] = joined;
    active.erase(active.begin() + static_cast<std::ptrdiff_t>(by));
  }
  const std::size_t a = active[0], b = active[1], c = active[2];
  const int centre = next_node;
  join(tree, node[a], centre, 0.5 * (at(a, b) + at(a, c) - at(b, c)));
  join(tree, node[b], centre, 0.5 * (at(a, b) + at(b, c) - at(a, c)));
  join(tree, node[c], centre, 0.5 * (at(a, c) + at(b, c) - at(a, b)));
  return tree;
}

std::vector<int> taxa_beyond(const UnrootedTree& tree, int from, int to) {
  std::vector<int> taxa;
  std::vector<std::pair<int, int>> pending{{from, to}};
  while (!pending.empty()) {
    const auto [parent, current] = pending.back();
    pending.pop_back();
    if (current < tree.taxon_count) taxa.push_back(current);
    for (const UnrootedTree::Link& link : tree.links[static_cast<std::size_t>(current)]) {
      if (link.node != parent) pending.push_back({current, link.node});
    }
  }
  std::sort(taxa.begin(), taxa.end());
  return taxa;
}

Tree rooted_form(const UnrootedTree& tree) {
  std::vector<Bipartition> splits;
  for (std::size_t u = static_cast<std::size_t>(tree.taxon_count); u < tree.links.size(); ++u) {
    for (const UnrootedTree::Link& link : tree.links[u]) {
      if (link.node > static_cast<int>(u)) {
        splits.emplace_back(tree.taxon_count, taxa_beyond(tree, static_cast<int>(u), link.node));
      }
    }
  }
  return tree_from_bipartitions(tree.taxon_count, std::move(splits));
}

}  // namespace vesk2
