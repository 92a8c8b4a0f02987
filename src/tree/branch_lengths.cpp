#include "vesk2/tree/branch_lengths.h"

#include <algorithm>
#include <armadillo>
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

}  // namespace

BranchLengths fit_branch_lengths(const Tree& tree, const std::vector<double>& distances) {
  const Edges edges = edges_of(tree);
  const auto n = static_cast<std::size_t>(tree.taxon_count);
  const auto unknowns = static_cast<arma::uword>(edges.unknowns);
  // The normal equations A'A b = A'd, A a row per pair and a column per branch.
  arma::mat normal(unknowns, unknowns, arma::fill::zeros);
  arma::vec right(unknowns, arma::fill::zeros);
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
        right(static_cast<arma::uword>(i)) += distance;
        for (const int j : path) normal(static_cast<arma::uword>(i), static_cast<arma::uword>(j)) += 1.0;
      }
    }
  }
  // A branch is determined where its unit vector has no part in the null
  // space of A'A; every least-squares solution then gives it one length, the
  // minimum-norm one among them.
  arma::vec values;
  arma::mat vectors;
  arma::eig_sym(values, vectors, normal);
  const double tolerance = 1e-9 * std::max(1.0, values.max());
  arma::vec solution(unknowns, arma::fill::zeros);
  arma::vec undetermined(unknowns, arma::fill::zeros);
  for (arma::uword k = 0; k < values.n_elem; ++k) {
    if (values(k) > tolerance) {
      solution += vectors.col(k) * (arma::dot(vectors.col(k), right) / values(k));
    } else {
      undetermined += arma::square(vectors.col(k));
    }
  }
  fit.length.assign(tree.nodes.size(), std::nullopt);
  const std::vector<int>& root_children = tree.nodes[0].children;
  for (std::size_t node = 1; node < tree.nodes.size(); ++node) {
    const auto unknown = static_cast<arma::uword>(edges.unknown_of[node]);
    if (undetermined(unknown) > 1e-6) {
      ++fit.branches_without_length;
      continue;
    }
    const bool halved = root_children.size() == 2 && edges.parent[node] == 0;
    fit.length[node] = std::max(0.0, solution(unknown)) * (halved ? 0.5 : 1.0);
  }
  if (root_children.size() == 2 && !fit.length[static_cast<std::size_t>(root_children[0])]) {
    --fit.branches_without_length;  // the root's two edges, counted as one branch
  }
  return fit;
}

}  // namespace vesk2
