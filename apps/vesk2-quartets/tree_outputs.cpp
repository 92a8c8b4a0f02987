#include "tree_outputs.h"

#include <iostream>

#include "quartets_messages.h"
#include "vesk2/common/input_error.h"
#include "vesk2/quartets/quartet_support.h"
#include "vesk2/tree/newick.h"
#include "vesk2/tree/preferred_branches.h"

namespace vesk2 {

TreeOutputs::TreeOutputs(const QuartetsOptions& options, const std::vector<std::string>& taxa, std::uint64_t quartets,
                         const SupportTree* support)
    : options_(options), taxa_(taxa), reading_(score_reading(options)), assembly_(options.weighting, reading_) {
  if (!options_.tree.empty() && taxa_.size() > kMostTreeTaxa) {
    throw InputError(quartets_message::too_many_taxa_for_tree(taxa_.size(), kMostTreeTaxa));
  }
  if (support) support_.emplace(options_, taxa_, *support);
  if (!options_.tree.empty() && !support) tree_file_.emplace(options_.tree);
  if (tree_file_) assembly_.reserve(quartets);
  if (tree_file_ || holds_rows()) best_.reserve(quartets);
  if (tree_file_ && holds_rows()) replicates_file_.emplace(replicates_path(options_.tree));
  if (holds_rows()) held_scores_.emplace();
  if (!options_.plot.empty()) plot_file_.emplace(options_.plot);
}

void TreeOutputs::add(const ScoredQuartet& row) {
  if (tree_file_) assembly_.add(row);
  if (tree_file_ || holds_rows()) best_.push_back(static_cast<std::int8_t>(best_split(row.scores)));
  if (plots_rows_as_they_come()) {
    plot_.add(options_.plot_by == PlotBy::kWeights ? row.weights : quartet_support(row.scores, row.sites, reading_));
  }
  if (holds_rows()) held_scores_->add(row);
  if (support_) support_->add(row);
}

void TreeOutputs::assemble(const QuartetSet& set, AssemblyProgress* progress) {
  if (!tree_file_) return;
  check_every_taxon_covered();
  const Tree assembled = assemble_tree(assembly_.release(), static_cast<int>(taxa_.size()), options_.seed, progress);
  tree_ = without_unpreferred_branches(assembled, set, best_);
}

void TreeOutputs::write(const QuartetSet& set, const BootstrapResult& replicates, TableWriter& table) {
  if (tree_) write_trees(replicates);
  if (holds_rows()) write_held_rows(set, replicates.choices, table);
  if (plot_file_) write_plot(replicates.choices);
  if (support_) support_->write(std::cerr);
}

void TreeOutputs::write_trees(const BootstrapResult& replicates) {
  if (!holds_rows()) return tree_file_->write(write_newick(*tree_, taxa_));
  tree_file_->write(write_newick(*tree_, taxa_, support_of(*tree_, replicates.trees)));
  for (const Tree& replicate : replicates.trees) replicates_file_->write(write_newick(replicate, taxa_));
}

// A row's support is the share of the replicates whose best split is the
// run's, a shared lowest score agreeing with a shared one.
void TreeOutputs::write_held_rows(const QuartetSet& set, const SplitChoices& choices, TableWriter& table) {
  const double replicate_count = static_cast<double>(options_.bootstrap);
  std::vector<Quartet> quartets;
  held_scores_->read_back([&](std::uint64_t first, const ScoreRows& rows) {
    set.take(first, rows.size(), quartets);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const ScoredQuartet row = rows.row(i, quartets[i]);
      const std::uint64_t q = first + i;
      const auto agreeing = static_cast<double>(choices.chose(q, best_[static_cast<std::size_t>(q)]));
      table.write(row, 100.0 * agreeing / replicate_count);
    }
  });
}

// The replicates' choices are known only once they are all scored.
bool TreeOutputs::plots_rows_as_they_come() const {
  return plot_file_ && (options_.plot_by == PlotBy::kWeights || !holds_rows());
}

void TreeOutputs::write_plot(const SplitChoices& choices) {
  if (!plots_rows_as_they_come()) {
    for (std::uint64_t q = 0; q < choices.quartets(); ++q) plot_.add(choices.shares(q));
  }
  plot_file_->write(plot_.svg(plot_title()));
}

std::string TreeOutputs::plot_title() const {
  if (options_.plot_by == PlotBy::kWeights) return "weights: inverse scores";
  if (!holds_rows()) return "support: calibrated from the scores";
  const std::uint64_t replicates = options_.bootstrap;
  return "support: shares of " + std::to_string(replicates) + " bootstrap replicate" + (replicates == 1 ? "" : "s");
}

void TreeOutputs::check_every_taxon_covered() const {
  const std::vector<int> missing = uncovered_taxa(assembly_.quartets(), static_cast<int>(taxa_.size()));
  if (missing.empty()) return;
  std::vector<std::string> names;
  for (const int taxon : missing) names.push_back(taxa_[static_cast<std::size_t>(taxon)]);
  throw InputError(quartets_message::uncovered_taxa(names));
}

void TreeOutputs::finish() {
  for (auto* file : {&tree_file_, &replicates_file_, &plot_file_}) {
    if (*file) (*file)->finish();
  }
  if (support_) support_->finish();
}

void TreeOutputs::commit() {
  for (auto* file : {&tree_file_, &replicates_file_, &plot_file_}) {
    if (*file) (*file)->commit();
  }
  if (support_) support_->commit();
}

}  // namespace vesk2
