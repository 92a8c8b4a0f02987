#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "output_file.h"
#include "quartets_options.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/tree/branch_support.h"

namespace vesk2 {

// The tree of --support-tree and what the rows of the quartets the run
// scores on it are for. Every rank reads it alike.
struct SupportTree {
  NewickTree given;  // without unary nodes
  QuartetPlacer placer;
  SupportRows rows;
};

// Reads the one tree of options.support_tree over `taxa`. Throws
// InputError naming the file, and the line, for a tree that does not parse
// or does not name each taxon once, or for a file of no tree or of more
// than one.
SupportTree read_support_tree(const QuartetsOptions& options, const std::vector<std::string>& taxa);

// How many quartets the run will score on the tree: every quartet, or with
// random:N at most N for each branch plus the sample that the tree is
// weighed on, and never more than every quartet.
std::uint64_t planned_support_quartets(const SupportTree& support, const QuartetsOptions& options);

// Every quartet, or with random:N a set that is listed.
QuartetSet::Kind support_quartet_kind(const QuartetsOptions& options);

// Draws the quartets as --quartets and --seed ask and hands them over as
// the set the run scores; support.rows keeps what each row is for.
QuartetSet support_quartet_set(SupportTree& support, const QuartetsOptions& options);

// The rows of OUT.branches, one a branch: the taxa of its smaller side, q1,
// q2, q3, the quartets, the mean weights and, where `replicate_support` is
// not empty, each branch's share of the replicates, and where
// `local_support` is not empty its local support, both in percent.
void write_branch_table(OutputFile& file, const std::vector<Branch>& branches,
                        const std::vector<BranchSupport>& supports, const std::vector<std::string>& taxa,
                        const std::vector<double>& replicate_support, const std::vector<double>& local_support);

// Rank 0's outputs of --support-tree: the tree labelled with each branch's
// q1 in percent (--tree) and a row for each branch (OUT.branches).
class SupportOutputs {
 public:
  SupportOutputs(const QuartetsOptions& options, const std::vector<std::string>& taxa, const SupportTree& support);

  void add(const ScoredQuartet& row) { count_.add(row); }
  // One replicate's best split of each quartet of `set`: the branches it
  // prefers count towards their support.
  void add_replicate(const QuartetSet& set, const std::vector<std::int8_t>& best);
  // Writes both outputs, and the tree's weight to `err`.
  void write(std::ostream& err);
  void finish();
  void commit();

 private:
  void write_branch_rows(const std::vector<BranchSupport>& supports);

  const QuartetsOptions& options_;
  const std::vector<std::string>& taxa_;
  const SupportTree& support_;
  OutputFile tree_file_;
  OutputFile branches_file_;
  BranchSupportCount count_;
  std::vector<std::uint64_t> preferring_;  // per branch, the replicates that prefer it
};

}  // namespace vesk2
