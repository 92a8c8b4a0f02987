#include "vesk2/tree/tree.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vesk2 {

namespace {

constexpr int kWordBits = 64;

std::size_t word_count(int taxon_count) { return (static_cast<std::size_t>(taxon_count) + kWordBits - 1) / kWordBits; }

bool has_bit(const std::vector<std::uint64_t>& bits, int taxon) {
  return (bits[taxon / kWordBits] >> (taxon % kWordBits)) & 1u;
}

void set_bit(std::vector<std::uint64_t>& bits, int taxon) {
  bits[taxon / kWordBits] |= std::uint64_t{1} << (taxon % kWordBits);
}

bool is_subset(const std::vector<std::uint64_t>& inner, const std::vector<std::uint64_t>& outer) {
  for (std::size_t w = 0; w < inner.size(); ++w) {
    if (inner[w] & ~outer[w]) return false;
  }
  return true;
}

}  // namespace

Bipartition::Bipartition(int taxon_count, const std::vector<int>& one_side)
    : Bipartition(
          [&] {
            std::vector<std::uint64_t> bits(word_count(taxon_count), 0);
            for (const int taxon : one_side) set_bit(bits, taxon);
            return bits;
          }(),
          taxon_count) {}

Bipartition Bipartition::from_bits(int taxon_count, std::vector<std::uint64_t> one_side) {
  return Bipartition(std::move(one_side), taxon_count);
}

Bipartition::Bipartition(std::vector<std::uint64_t>&& one_side, int taxon_count)
    : taxon_count_(taxon_count), bits_(std::move(one_side)) {
  if (!has_bit(bits_, 0)) return;
  for (auto& word : bits_) word = ~word;
  const int spare = static_cast<int>(bits_.size()) * kWordBits - taxon_count;
  if (spare > 0) bits_.back() &= ~std::uint64_t{0} >> spare;
}

bool Bipartition::contains(int taxon) const { return has_bit(bits_, taxon); }

int Bipartition::size() const {
  int count = 0;
  for (const auto word : bits_) count += __builtin_popcountll(word);
  return count;
}

// ---------------------------------------------------------------- tree shape

namespace {

// Taxa below each node, children before parents.
std::vector<std::vector<std::uint64_t>> taxa_below(const Tree& tree) {
  std::vector<int> order{0};
  for (std::size_t i = 0; i < order.size(); ++i) {
    for (const int child : tree.nodes[order[i]].children) order.push_back(child);
  }
  std::vector<std::vector<std::uint64_t>> below(tree.nodes.size(),
                                                std::vector<std::uint64_t>(word_count(tree.taxon_count), 0));
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const Tree::Node& node = tree.nodes[*it];
    if (node.taxon >= 0) set_bit(below[*it], node.taxon);
    for (const int child : node.children) {
      for (std::size_t w = 0; w < below[*it].size(); ++w) below[*it][w] |= below[child][w];
    }
  }
  return below;
}

}  // namespace

std::vector<Branch> internal_branches(const Tree& tree) {
  const auto below = taxa_below(tree);
  std::vector<Branch> branches;
  std::vector<Bipartition> seen;
  std::vector<int> pending(tree.nodes[0].children.rbegin(), tree.nodes[0].children.rend());
  while (!pending.empty()) {
    const int node = pending.back();
    pending.pop_back();
    const Tree::Node& current = tree.nodes[node];
    for (auto it = current.children.rbegin(); it != current.children.rend(); ++it) pending.push_back(*it);
    if (current.taxon >= 0) continue;
    Bipartition split = Bipartition::from_bits(tree.taxon_count, below[node]);
    if (split.is_trivial() || std::find(seen.begin(), seen.end(), split) != seen.end()) continue;
    seen.push_back(split);
    branches.push_back({node, std::move(split)});
  }
  return branches;
}

std::vector<BranchSubtrees> subtrees_of_branches(const Tree& tree) {
  std::vector<int> parent(tree.nodes.size(), -1);
  for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
    for (const int child : tree.nodes[node].children) parent[static_cast<std::size_t>(child)] = static_cast<int>(node);
  }
  std::vector<BranchSubtrees> branches;
  for (Branch& branch : internal_branches(tree)) {
    const int up = parent[static_cast<std::size_t>(branch.node)];
    BranchSubtrees subtrees{
        std::move(branch.split), branch.node, tree.nodes[static_cast<std::size_t>(branch.node)].children, {}, up};
    for (const int sibling : tree.nodes[static_cast<std::size_t>(up)].children) {
      if (sibling != branch.node) subtrees.far.push_back(sibling);
    }
    if (up == 0) {
      subtrees.outside = -1;
      // Below a root of two children the branch runs on through the other.
      if (subtrees.far.size() == 1) subtrees.far = tree.nodes[static_cast<std::size_t>(subtrees.far[0])].children;
    }
    branches.push_back(std::move(subtrees));
  }
  return branches;
}

std::vector<Bipartition> bipartitions(const Tree& tree) {
  std::vector<Bipartition> splits;
  for (auto& branch : internal_branches(tree)) splits.push_back(std::move(branch.split));
  std::sort(splits.begin(), splits.end());
  return splits;
}

Tree tree_from_bipartitions(int taxon_count, std::vector<Bipartition> splits) {
  std::sort(splits.begin(), splits.end(),
            [](const Bipartition& a, const Bipartition& b) { return a.size() > b.size(); });
  const std::size_t words = word_count(taxon_count);
  // Rooted beside taxon 0, every bipartition's side without taxon 0 is a clade.
  std::vector<std::vector<std::uint64_t>> clade_bits;
  for (const auto& split : splits) {
    std::vector<std::uint64_t> bits(words, 0);
    for (int taxon = 0; taxon < taxon_count; ++taxon) {
      if (split.contains(taxon)) set_bit(bits, taxon);
    }
    clade_bits.push_back(std::move(bits));
  }
  const int clades = static_cast<int>(clade_bits.size());
  // Parents listed as node numbers: 0 the root, 1..clades the clades, then the taxa.
  std::vector<int> parent(1 + clades + taxon_count, 0);
  std::vector<int> smallest_taxon(parent.size(), taxon_count);
  for (int c = 0; c < clades; ++c) {
    for (int outer = c - 1; outer >= 0; --outer) {
      if (is_subset(clade_bits[c], clade_bits[outer])) {
        parent[1 + c] = 1 + outer;
        break;
      }
    }
  }
  for (int taxon = 0; taxon < taxon_count; ++taxon) {
    const int node = 1 + clades + taxon;
    for (int c = clades - 1; c >= 0; --c) {
      if (has_bit(clade_bits[c], taxon)) {
        parent[node] = 1 + c;
        break;
      }
    }
    for (int up = node; up != 0; up = parent[up]) smallest_taxon[up] = std::min(smallest_taxon[up], taxon);
  }
  Tree tree;
  tree.taxon_count = taxon_count;
  tree.nodes.resize(parent.size());
  for (int node = 1; node < static_cast<int>(parent.size()); ++node) tree.nodes[parent[node]].children.push_back(node);
  for (int taxon = 0; taxon < taxon_count; ++taxon) tree.nodes[1 + clades + taxon].taxon = taxon;
  for (auto& node : tree.nodes) {
    std::sort(node.children.begin(), node.children.end(),
              [&](int a, int b) { return smallest_taxon[a] < smallest_taxon[b]; });
  }
  return tree;
}

std::vector<std::optional<double>> support_of(const Tree& tree, const std::vector<Tree>& replicates) {
  std::vector<std::vector<Bipartition>> replicate_splits;
  for (const auto& replicate : replicates) replicate_splits.push_back(bipartitions(replicate));
  std::vector<std::optional<double>> support(tree.nodes.size());
  for (const auto& branch : internal_branches(tree)) {
    int holding = 0;
    for (const auto& splits : replicate_splits)
      holding += std::binary_search(splits.begin(), splits.end(), branch.split);
    support[branch.node] = replicates.empty() ? 0.0 : 100.0 * holding / static_cast<double>(replicates.size());
  }
  return support;
}

}  // namespace vesk2
