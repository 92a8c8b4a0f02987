#pragma once

#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "output_file.h"
#include "spilled_scores.h"
#include "support_tree.h"
#include "table_writer.h"
#include "vesk2/quartets/simplex_plot.h"
#include "vesk2/tree/replicates.h"

namespace vesk2 {

// The outputs drawn from all the scored quartets at once: the species tree,
// its bootstrap replicates and the picture of the quartets. With replicates
// the table's rows wait, as their scores on disk and their best splits in
// memory, until their support is known, and so does a picture of the
// replicates' choices; the taxa come back from the set. With a support tree
// (null for none) its branches' support takes the place of the species tree.
class TreeOutputs {
 public:
  TreeOutputs(const QuartetsOptions& options, const std::vector<std::string>& taxa, std::uint64_t quartets,
              const SupportTree* support);

  bool holds_rows() const { return options_.bootstrap > 0; }
  void add(const ScoredQuartet& row);
  SupportOutputs* support() { return support_ ? &*support_ : nullptr; }
  // Assembles the tree from the rows added, the rows of `set`, if one is
  // asked for, leaving out the branches that no quartet prefers.
  void assemble(const QuartetSet& set, AssemblyProgress* progress);
  // Writes the tree with the support of `replicates` (none without -b),
  // the replicates' trees, the held rows and the picture.
  void write(const QuartetSet& set, const BootstrapResult& replicates, TableWriter& table);
  void finish();
  void commit();

 private:
  void write_trees(const BootstrapResult& replicates);
  void check_every_taxon_covered() const;
  void write_held_rows(const QuartetSet& set, const SplitChoices& choices, TableWriter& table);
  bool plots_rows_as_they_come() const;
  void write_plot(const SplitChoices& choices);
  std::string plot_title() const;

  const QuartetsOptions& options_;
  const std::vector<std::string>& taxa_;
  ScoreReading reading_;
  std::optional<OutputFile> tree_file_;
  std::optional<OutputFile> replicates_file_;
  std::optional<OutputFile> plot_file_;
  std::optional<SupportOutputs> support_;
  AssemblyQuartets assembly_;
  SimplexPlot plot_;
  std::optional<Tree> tree_;
  std::optional<SpilledScores> held_scores_;
  std::vector<std::int8_t> best_;
};

}  // namespace vesk2
