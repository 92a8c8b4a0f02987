#include "run/packing.h"

namespace vesk2 {

void Packer::put_tree(const Tree& tree) {
  put<std::int32_t>(tree.taxon_count);
  put<std::uint64_t>(tree.nodes.size());
  for (const Tree::Node& node : tree.nodes) {
    put<std::int32_t>(node.taxon);
    put_all(node.children);
  }
}

// A node may only name nodes that exist, so that a damaged tree cannot send
// a later walk out of bounds.
Tree Unpacker::get_tree() {
  Tree tree;
  tree.taxon_count = get<std::int32_t>();
  const auto nodes = get<std::uint64_t>();
  if (nodes > left_) throw Damaged();
  tree.nodes.resize(static_cast<std::size_t>(nodes));
  for (Tree::Node& node : tree.nodes) {
    node.taxon = get<std::int32_t>();
    node.children = get_all<int>();
    for (const int child : node.children) {
      if (child <= 0 || static_cast<std::uint64_t>(child) >= nodes) throw Damaged();
    }
    if (node.taxon >= tree.taxon_count) throw Damaged();
  }
  return tree;
}

}  // namespace vesk2
