#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "command_line.h"
#include "output_file.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/tree/branch_support.h"
#include "vesk2/tree/replicates.h"

namespace vesk2 {

// The tree of --support-tree and the quartets that decide its branches,
// which are the quartets the run scores. Every rank reads it alike.
struct SupportTree {
  Tree tree;
  DecidingQuartets deciding;
};

// Reads the one tree of options.support_tree over `taxa`, and draws the
// quartets of its branches as --quartets and --seed ask (random:N is N a
// branch). Throws InputError naming the file, and the line, for a tree that
// does not parse or does not name each taxon once, or for a file of no
// tree or of more than one.
SupportTree read_support_tree(const QuartetsOptions& options, const std::vector<std::string>& taxa);

// The quartets of the tree's branches as the set the run scores; they are
// moved out of `support`, whose counts no longer need them.
QuartetSet take_support_quartets(SupportTree& support);

// Rank 0's outputs of --support-tree: the tree labelled with each branch's
// q1 in percent (--tree) and a row for each branch (OUT.branches).
class SupportOutputs {
 public:
  SupportOutputs(const QuartetsOptions& options, const std::vector<std::string>& taxa, const SupportTree& support);

  void add(const ScoredQuartet& row) { count_.add(row); }
  // Replicate r scored as the run draws it, for each r below
  // options.replicates: how many prefer each branch, kept for the table,
  // and how many agree with `best` on each quartet, returned.
  BootstrapResult bootstrap(const QuartetSet& set, const ReweightedScoring& scoring,
                            const std::vector<std::uint64_t>& column_weights, const std::vector<std::int8_t>& best,
                            const BootstrapOptions& options);
  // Writes both outputs, and the tree's weight to `err`.
  void write(std::ostream& err);
  void finish();
  void commit();

 private:
  std::string branch_rows() const;

  const QuartetsOptions& options_;
  const std::vector<std::string>& taxa_;
  const SupportTree& support_;
  OutputFile tree_file_;
  OutputFile branches_file_;
  BranchSupportCount count_;
  std::vector<std::uint64_t> preferring_;  // per branch, the replicates that prefer it
};

}  // namespace vesk2
