#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output_file.h"
#include "quartets_options.h"
#include "support_tree.h"
#include "vesk2/quartets/simplex_plot.h"
#include "vesk2/quartets/taxon_clusters.h"
#include "vesk2/tree/replicates.h"
#include "vesk2/tree/species_tree.h"

namespace vesk2 {

// The outputs made from all the scored quartets together: the species tree,
// its bootstrap replicates and the picture of the quartets. A picture of the
// replicates' choices has to wait until every replicate is scored. With a
// support tree (null for none), the support of its branches is written in
// place of the species tree.
class TreeOutputs {
 public:
  // With `clusters` (null for none), the picture shows only the quartets
  // of one taxon from each cluster, by the clusters' splits.
  TreeOutputs(const QuartetsOptions& options, const std::vector<std::string>& taxa, std::uint64_t quartets,
              const SupportTree* support, const TaxonClusters* clusters);

  // Whether the run needs each row's best split, for the tree or the table.
  bool needs_best_splits() const { return species_tree_.has_value() || with_replicates(); }
  void add(const ScoredQuartet& row);
  SupportOutputs* support() { return support_ ? &*support_ : nullptr; }
  // Builds the species tree, if one is asked for, from the rows added, the
  // rows of `set`, whose best splits `best` holds, telling `progress` (null
  // for none) how the assembly goes, and fits its branch lengths to
  // `distances` of the taxa (n x n; empty for no lengths).
  void assemble(const QuartetSet& set, const std::vector<std::int8_t>& best, AssemblyProgress* progress,
                const std::vector<double>& distances);
  // Takes the tree of --assembly search and its branches' support, with
  // lengths fitted as assemble fits them.
  void searched(const SearchResult& result, const std::vector<double>& distances);
  // Writes the tree with the support of `replicates` (none without -b),
  // the replicates' trees and the picture of the quartets of `set`.
  void write(const QuartetSet& set, const BootstrapResult& replicates);
  void finish();
  void commit();
  // The picture's regions, for standard error; empty without a picture.
  std::string picture_summary() const;

 private:
  bool with_replicates() const { return options_.bootstrap > 0; }
  // A search's replicates score other quartets, so it has no shares of them.
  bool plots_replicate_shares() const { return with_replicates() && !searches(options_); }
  bool with_local_support() const { return species_tree_ && options_.support == SupportKind::kLocal; }
  std::vector<std::optional<double>> local_labels(const QuartetSet& set) const;
  void write_trees(const BootstrapResult& replicates);
  void fit_lengths(const std::vector<double>& distances);
  void check_every_taxon_covered() const;
  bool plots_rows_as_they_come() const;
  void write_plot(const QuartetSet& set, const SplitChoices& choices);
  void plot(const Quartet& taxa, const SplitValues& values);
  std::string plot_title() const;

  const QuartetsOptions& options_;
  const std::vector<std::string>& taxa_;
  ScoreReading reading_;
  std::optional<OutputFile> tree_file_;
  std::optional<OutputFile> replicates_file_;
  std::optional<OutputFile> branches_file_;  // of a searched tree
  std::optional<OutputFile> plot_file_;
  std::optional<OutputFile> plot_table_file_;
  std::optional<SupportOutputs> support_;
  std::optional<SpeciesTreeBuilder> species_tree_;
  const TaxonClusters* clusters_;
  SimplexPlot plot_;
  std::optional<Tree> tree_;
  std::vector<std::optional<double>> lengths_;
  std::vector<BranchSupport> branch_support_;  // of a searched tree
  std::vector<SplitValues> log_supports_;      // per row, with local support
};

}  // namespace vesk2
