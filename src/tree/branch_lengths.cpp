#include "vesk2/tree/branch_lengths.h"

#include <algorithm>
#include <cmath>

namespace vesk2 {
namespace {

struct Edges {
  std::vector<int> parent;  // -1 for the root
  std::vector<int> depth;
  std::vector<int> leaf_of;     // by taxon
  std::vector<int> unknown_of;  // by node, its branch's unknown; -1 for the root
  int unknowns = 0;
};

// Below a root of two children the two edges share one unknown: no distance
// can tell them apart.
Edges edges_of(const Tree& tree) {
  Edges edges;
  const std::size_t nodes = tree.nodes.size();
  edges.parent.assign(nodes, -1);
  edges.depth.assign(nodes, 0);
  edges.leaf_of.assign(static_cast<std::size_t>(tree.taxon_count), -1);
  edges.unknown_of.assign(nodes, -1);
  std::vector<int> pending = {0};
  while (!pending.empty()) {
    const int node = pending.back();
    pending.pop_back();
    const Tree::Node& here = tree.nodes[static_cast<std::size_t>(node)];
    if (here.taxon >= 0) edges.leaf_of[static_cast<std::size_t>(here.taxon)] = node;
    for (const int child : here.children) {
      edges.parent[static_cast<std::size_t>(child)] = node;
      edges.depth[static_cast<std::size_t>(child)] = edges.depth[static_cast<std::size_t>(node)] + 1;
      pending.push_back(child);
    }
  }
  const std::vector<int>& root_children = tree.nodes[0].children;
  for (std::size_t node = 1; node < nodes; ++node) edges.unknown_of[node] = edges.unknowns++;
  if (root_children.size() == 2) {
    edges.unknown_of[static_cast<std::size_t>(root_children[1])] =
        edges.unknown_of[static_cast<std::size_t>(root_children[0])];
  }
  return edges;
}

// The unknowns of the branches on the path between two nodes, each once.
std::vector<int> path_unknowns(const Edges& edges, int x, int y) {
  std::vector<int> unknowns;
  const auto climb = [&](int& node) {
    unknowns.push_back(edges.unknown_of[static_cast<std::size_t>(node)]);
    node = edges.parent[static_cast<std::size_t>(node)];
  };
  while (x != y) {
    if (edges.depth[static_cast<std::size_t>(x)] >= edges.depth[static_cast<std::size_t>(y)]) {
      climb(x);
    } else {
      climb(y);
    }
  }
  std::sort(unknowns.begin(), unknowns.end());
  unknowns.erase(std::unique(unknowns.begin(), unknowns.end()), unknowns.end());
  return unknowns;
}

// A solution of the normal equations N x = b, N symmetric positive
// semidefinite (m x m by rows), and which unknowns every solution agrees on:
// those with no part in N's null space. Factored as P L D L' P' with the
// largest remaining diagonal as each pivot, which reveals the rank. By hand
// rather than through LAPACK: OpenBLAS's symmetric routines wait forever for
// a 128 MiB buffer under an address-space limit, and this gives the same
// bytes on every BLAS.
struct NormalSolution {
  std::vector<double> value;
  std::vector<bool> determined;
};

NormalSolution solve_normal_equations(std::vector<double> n, std::vector<double> b, std::size_t m) {
  const auto at = [&](std::size_t i, std::size_t j) -> double& { return n[i * m + j]; };
  std::vector<std::size_t> order(m);
  for (std::size_t i = 0; i < m; ++i) order[i] = i;
  double largest = 1.0;
  for (std::size_t i = 0; i < m; ++i) largest = std::max(largest, at(i, i));
  const double tolerance = 1e-9 * largest;
  std::size_t rank = 0;
  for (; rank < m; ++rank) {
    const std::size_t k = rank;
    std::size_t pivot = k;
    for (std::size_t i = k + 1; i < m; ++i) {
      if (at(i, i) > at(pivot, pivot)) pivot = i;
    }
    if (at(pivot, pivot) <= tolerance) break;
    if (pivot != k) {
      for (std::size_t j = 0; j < m; ++j) std::swap(at(k, j), at(pivot, j));
      for (std::size_t i = 0; i < m; ++i) std::swap(at(i, k), at(i, pivot));
      std::swap(order[k], order[pivot]);
      std::swap(b[k], b[pivot]);
    }
    const double d = at(k, k);
    for (std::size_t i = k + 1; i < m; ++i) {
      const double l = at(i, k) / d;
      if (l == 0.0) continue;
      for (std::size_t j = k + 1; j < m; ++j) at(i, j) -= l * at(k, j);
      at(i, k) = l;
      b[i] -= l * b[k];
    }
  }
  // Below the diagonal n holds L; the unknowns past the rank are set to 0.
  NormalSolution solution;
  solution.value.assign(m, 0.0);
  solution.determined.assign(m, false);
  std::vector<double> x(rank);
  for (std::size_t k = rank; k-- > 0;) {
    double sum = b[k] / at(k, k);
    for (std::size_t i = k + 1; i < rank; ++i) sum -= at(i, k) * x[i];
    x[k] = sum;
  }
  // The null space is spanned by [-w; e_j] for each unknown j past the rank,
  // L11' w = the first `rank` entries of L's row j.
  std::vector<bool> free(rank, false);
  std::vector<double> w(rank);
  for (std::size_t j = rank; j < m; ++j) {
    for (std::size_t k = rank; k-- > 0;) {
      double sum = at(j, k);
      for (std::size_t i = k + 1; i < rank; ++i) sum -= at(i, k) * w[i];
      w[k] = sum;
      if (std::abs(sum) > 1e-6) free[k] = true;
    }
  }
  for (std::size_t k = 0; k < rank; ++k) {
    solution.value[order[k]] = x[k];
    solution.determined[order[k]] = !free[k];
  }
  return solution;
}

}  // namespace

BranchLengths fit_branch_lengths(const Tree& tree, const std::vector<double>& distances) {
  const Edges edges = edges_of(tree);
  const auto n = static_cast<std::size_t>(tree.taxon_count);
  const auto unknowns = static_cast<std::size_t>(edges.unknowns);
  // The normal equations A'A b = A'd, A a row per pair and a column per branch.
  std::vector<double> normal(unknowns * unknowns, 0.0);
  std::vector<double> right(unknowns, 0.0);
  BranchLengths fit;
  for (std::size_t x = 0; x < n; ++x) {
    for (std::size_t y = x + 1; y < n; ++y) {
      const double distance = distances[x * n + y];
      if (!std::isfinite(distance)) {
        ++fit.pairs_left_out;
        continue;
      }
      const std::vector<int> path = path_unknowns(edges, edges.leaf_of[x], edges.leaf_of[y]);
      for (const int i : path) {
        right[static_cast<std::size_t>(i)] += distance;
        for (const int j : path) normal[static_cast<std::size_t>(i) * unknowns + static_cast<std::size_t>(j)] += 1.0;
      }
    }
  }
  const NormalSolution solution = solve_normal_equations(std::move(normal), std::move(right), unknowns);
  fit.length.assign(tree.nodes.size(), std::nullopt);
  const std::vector<int>& root_children = tree.nodes[0].children;
  for (std::size_t node = 1; node < tree.nodes.size(); ++node) {
    const auto unknown = static_cast<std::size_t>(edges.unknown_of[node]);
    if (!solution.determined[unknown]) {
      ++fit.branches_without_length;
      continue;
    }
    const bool halved = root_children.size() == 2 && edges.parent[node] == 0;
    fit.length[node] = std::max(0.0, solution.value[unknown]) * (halved ? 0.5 : 1.0);
  }
  if (root_children.size() == 2 && !fit.length[static_cast<std::size_t>(root_children[0])]) {
    --fit.branches_without_length;  // the root's two edges, counted as one branch
  }
  return fit;
}

}  // namespace vesk2
