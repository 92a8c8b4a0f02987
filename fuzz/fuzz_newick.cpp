// The input is a Newick text, read as --support-tree reads it, over five
// fixed names that need quotes, hold an underscore or a blank. Every tree
// accepted must place each taxon once, and read back with the same branches
// once written out again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2/tree/newick.h"
#include "vesk2/tree/tree.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_newick: %s\n", what);
  std::abort();
}

void check_places_each_taxon_once(const vesk2::NewickTree& read, std::size_t taxa) {
  const vesk2::Tree& tree = read.tree;
  if (read.support.size() != tree.nodes.size() || read.length.size() != tree.nodes.size()) fail("labels misplaced");
  std::vector<int> leaves(taxa);
  std::vector<int> parents(tree.nodes.size());
  for (const auto& node : tree.nodes) {
    if (node.taxon >= static_cast<int>(taxa)) fail("a taxon past the last");
    if (node.taxon >= 0) ++leaves[static_cast<std::size_t>(node.taxon)];
    for (const int child : node.children) {
      if (child <= 0 || child >= static_cast<int>(tree.nodes.size())) fail("a child outside the tree");
      ++parents[static_cast<std::size_t>(child)];
    }
  }
  for (const int times : leaves) {
    if (times != 1) fail("a taxon not placed once");
  }
  for (std::size_t node = 1; node < parents.size(); ++node) {
    if (parents[node] != 1) fail("a node without one parent");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> names = {"a", "b c", "d_e", "it's", "f(g)"};
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vesk2::NewickTree> trees;
  try {
    trees = vesk2::read_newick_trees(text, names, vesk2::InnerLabels::kAny);
  } catch (const vesk2::NewickError& error) {
    if (error.offset() > size || error.line() == 0) fail("a fault outside the text");
    return 0;
  }
  for (const vesk2::NewickTree& tree : trees) {
    check_places_each_taxon_once(tree, names.size());
    const std::string written = vesk2::write_newick(tree.tree, names, tree.support, tree.length);
    const std::vector<vesk2::NewickTree> again = vesk2::read_newick_trees(written, names, vesk2::InnerLabels::kAny);
    if (again.size() != 1 || vesk2::bipartitions(again[0].tree) != vesk2::bipartitions(tree.tree)) {
      fail("no round trip");
    }
  }
  return 0;
}
