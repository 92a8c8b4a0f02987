#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk2 {

// One branch of an unrooted tree over taxa 0..n-1, held as the side that
// does not hold taxon 0, so that equal branches compare equal.
class Bipartition {
 public:
  Bipartition(int taxon_count, const std::vector<int>& one_side);
  // Bit t of word t / 64 set for each taxon t of one side.
  static Bipartition from_bits(int taxon_count, std::vector<std::uint64_t> one_side);

  int taxon_count() const { return taxon_count_; }
  bool contains(int taxon) const;
  int size() const;
  bool is_trivial() const { return size() < 2 || size() > taxon_count_ - 2; }

  bool operator==(const Bipartition& other) const { return bits_ == other.bits_; }
  bool operator<(const Bipartition& other) const { return bits_ < other.bits_; }

 private:
  Bipartition(std::vector<std::uint64_t>&& one_side, int taxon_count);

  int taxon_count_;
  std::vector<std::uint64_t> bits_;
};

// An unrooted tree kept from an internal node, nodes[0]; leaves carry a
// taxon, internal nodes -1.
struct Tree {
  struct Node {
    int taxon = -1;
    std::vector<int> children;
  };
  int taxon_count = 0;
  std::vector<Node> nodes;
};

// The internal branches (both sides two taxa or more), each named by the
// node below it. Where the root has two children, the two edges below it are
// one branch, named by the first.
struct Branch {
  int node;
  Bipartition split;
};
std::vector<Branch> internal_branches(const Tree& tree);

// The subtrees around an internal branch, each side in the order written:
// on its near side the children of the node that names it; on the far side
// the parent's other children (below a root of two children, the other
// child's children) and, unless the parent is the root, the taxa outside
// the parent.
struct BranchSubtrees {
  Bipartition split;
  int node;
  std::vector<int> near;
  std::vector<int> far;
  int outside = -1;  // the parent, when the taxa not below it are a far subtree
};
std::vector<BranchSubtrees> subtrees_of_branches(const Tree& tree);

// The internal branches' bipartitions, sorted.
std::vector<Bipartition> bipartitions(const Tree& tree);

// The tree whose internal branches are the given compatible bipartitions;
// children in order of their smallest taxon, so equal sets give equal trees.
Tree tree_from_bipartitions(int taxon_count, std::vector<Bipartition> splits);

// Per node of `tree`, for the nodes that name an internal branch: the share,
// in percent, of `replicates` holding that branch's bipartition.
std::vector<std::optional<double>> support_of(const Tree& tree, const std::vector<Tree>& replicates);

}  // namespace vesk2
