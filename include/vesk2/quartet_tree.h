#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vesk2 {

// The split taxa[0] taxa[1] | taxa[2] taxa[3] of four distinct taxa, with the
// weight the caller gives it (the winning split alone, or each of the three
// splits of a scored quartet, tied splits sharing their weight). Kept to 12
// bytes, since a run may hold tens of millions.
struct WeightedQuartet {
  std::array<std::uint16_t, 4> taxa;
  float weight;
};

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

// The internal branches' bipartitions, sorted.
std::vector<Bipartition> bipartitions(const Tree& tree);

// The tree whose internal branches are the given compatible bipartitions;
// children in order of their smallest taxon, so equal sets give equal trees.
Tree tree_from_bipartitions(int taxon_count, std::vector<Bipartition> splits);

// Per node of `tree`, for the nodes that name an internal branch: the share,
// in percent, of `replicates` holding that branch's bipartition.
std::vector<std::optional<double>> support_of(const Tree& tree, const std::vector<Tree>& replicates);

// Taxa of 0..taxon_count-1 in no quartet of positive weight, in order. The
// assembly cannot place them, so the caller reports them first.
std::vector<int> uncovered_taxa(const std::vector<WeightedQuartet>& quartets, int taxon_count);

// The unrooted binary tree over taxa 0..taxon_count-1 that the weighted
// quartet max-cut assembles from `quartets` (any subset of all quartets, in
// any order), the same for a seed. Where the quartets of a step carry no
// weight at all, that step's taxa are split evenly in their order, an
// arbitrary resolution. Throws std::invalid_argument for taxon_count below
// 4, a quartet naming a taxon out of range or one twice, a weight negative
// or not finite, or an uncovered taxon.
Tree assemble_tree(std::vector<WeightedQuartet> quartets, int taxon_count, std::uint64_t seed);

}  // namespace vesk2
