#include "tree_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "quartets_messages.h"
#include "vesk2/common/input_error.h"
#include "vesk2/quartets/quartet_support.h"
#include "vesk2/tree/branch_lengths.h"
#include "vesk2/tree/branch_support.h"
#include "vesk2/tree/newick.h"

namespace vesk2 {
namespace {

// Six significant digits, as distance programs write them: the sampling
// error is far larger than what more would show.
double written_length(double length) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", length);
  return std::strtod(text, nullptr);
}

}  // namespace

TreeOutputs::TreeOutputs(const QuartetsOptions& options, const std::vector<std::string>& taxa, std::uint64_t quartets,
                         const SupportTree* support, const TaxonClusters* clusters)
    : options_(options),
      taxa_(taxa),
      reading_(options.reading),
      clusters_(clusters),
      plot_(clusters ? cluster_split_labels(*clusters) : SimplexPlot::SplitLabels{"12|34", "13|24", "14|23"}) {
  if (!options_.tree.empty() && taxa_.size() > kMostTreeTaxa) {
    throw InputError(quartets_message::too_many_taxa_for_tree(taxa_.size(), kMostTreeTaxa));
  }
  if (support) support_.emplace(options_, taxa_, *support);
  if (!options_.tree.empty() && !support) tree_file_.emplace(options_.tree);
  if (tree_file_ && searches(options_)) branches_file_.emplace(branches_path(options_.tree));
  if (tree_file_ && !searches(options_)) {
    species_tree_.emplace(taxa_.size(), options_.weighting, reading_, options_.seed);
    species_tree_->reserve(quartets);
  }
  if (with_local_support()) log_supports_.reserve(quartets);
  if (tree_file_ && with_replicates()) replicates_file_.emplace(replicates_path(options_.tree));
  if (!options_.plot.empty()) plot_file_.emplace(options_.plot);
  if (writes_plot_table(options_)) plot_table_file_.emplace(plot_table_path(options_.plot));
}

void TreeOutputs::add(const ScoredQuartet& row) {
  if (species_tree_) species_tree_->add(row);
  if (with_local_support()) log_supports_.push_back(quartet_log_support(row.scores, row.sites, reading_));
  if (plots_rows_as_they_come()) {
    plot(row.taxa,
         options_.plot_by == PlotBy::kWeights ? row.weights : quartet_support(row.scores, row.sites, reading_));
  }
  if (support_) support_->add(row);
}

void TreeOutputs::assemble(const QuartetSet& set, const std::vector<std::int8_t>& best, AssemblyProgress* progress,
                           const std::vector<double>& distances) {
  if (!species_tree_) return;
  check_every_taxon_covered();
  tree_ = species_tree_->build(set, best, progress);
  fit_lengths(distances);
}

void TreeOutputs::searched(const SearchResult& result, const std::vector<double>& distances) {
  tree_ = result.tree;
  branch_support_ = result.support;
  fit_lengths(distances);
}

void TreeOutputs::fit_lengths(const std::vector<double>& distances) {
  if (distances.empty()) return;
  const BranchLengths fit = fit_branch_lengths(*tree_, distances);
  for (const std::optional<double>& length : fit.length) lengths_.push_back(length ? written_length(*length) : length);
  if (!options_.quiet && fit.pairs_left_out > 0) {
    std::cerr << quartets_message::pairs_without_distance(fit.pairs_left_out, fit.branches_without_length);
  }
}

void TreeOutputs::write(const QuartetSet& set, const BootstrapResult& replicates) {
  if (tree_ && with_local_support()) {
    tree_file_->write(write_newick(*tree_, taxa_, local_labels(set), lengths_));
  } else if (tree_) {
    write_trees(replicates);
  }
  if (branches_file_) write_branch_table(*branches_file_, internal_branches(*tree_), branch_support_, taxa_, {}, {});
  if (plot_file_) write_plot(set, replicates.choices);
  if (support_) support_->write(std::cerr);
}

void TreeOutputs::write_trees(const BootstrapResult& replicates) {
  if (!with_replicates()) return tree_file_->write(write_newick(*tree_, taxa_, {}, lengths_));
  tree_file_->write(write_newick(*tree_, taxa_, support_of(*tree_, replicates.trees), lengths_));
  for (const Tree& replicate : replicates.trees) replicates_file_->write(write_newick(replicate, taxa_));
}

std::vector<std::optional<double>> TreeOutputs::local_labels(const QuartetSet& set) const {
  std::vector<std::optional<double>> labels(tree_->nodes.size());
  const std::vector<Branch> branches = internal_branches(*tree_);
  const std::vector<double> supports = local_branch_supports(*tree_, set, log_supports_);
  for (std::size_t b = 0; b < branches.size(); ++b)
    labels[static_cast<std::size_t>(branches[b].node)] = 100.0 * supports[b];
  return labels;
}

// The replicates' choices are known only once they are all scored.
bool TreeOutputs::plots_rows_as_they_come() const {
  return plot_file_ && (options_.plot_by == PlotBy::kWeights || !plots_replicate_shares());
}

void TreeOutputs::plot(const Quartet& taxa, const SplitValues& values) {
  if (!clusters_) return plot_.add(values);
  if (const std::optional<SplitValues> of_clusters = cluster_split_values(*clusters_, taxa, values)) {
    plot_.add(*of_clusters);
  }
}

void TreeOutputs::write_plot(const QuartetSet& set, const SplitChoices& choices) {
  if (!plots_rows_as_they_come()) {
    constexpr std::size_t kBlock = 4096;
    std::vector<Quartet> taxa;
    for (std::uint64_t first = 0; first < choices.quartets(); first += kBlock) {
      set.take(first, kBlock, taxa);
      for (std::size_t i = 0; i < taxa.size(); ++i) plot(taxa[i], choices.shares(first + i));
    }
  }
  plot_file_->write(plot_.svg(plot_title()));
  if (plot_table_file_) plot_table_file_->write(plot_.regions_tsv());
}

std::string TreeOutputs::picture_summary() const {
  if (!plot_file_) return "";
  return quartets_message::picture_regions(options_.plot, plot_.regions(), plot_.quartets());
}

std::string TreeOutputs::plot_title() const {
  if (options_.plot_by == PlotBy::kWeights) return "weights: inverse scores";
  if (!plots_replicate_shares()) return "support: calibrated from the scores";
  const std::uint64_t replicates = options_.bootstrap;
  return "support: shares of " + std::to_string(replicates) + " bootstrap replicate" + (replicates == 1 ? "" : "s");
}

void TreeOutputs::check_every_taxon_covered() const {
  const std::vector<int> missing = species_tree_->uncovered_taxa();
  if (missing.empty()) return;
  std::vector<std::string> names;
  for (const int taxon : missing) names.push_back(taxa_[static_cast<std::size_t>(taxon)]);
  throw InputError(quartets_message::uncovered_taxa(names));
}

void TreeOutputs::finish() {
  for (auto* file : {&tree_file_, &replicates_file_, &branches_file_, &plot_file_, &plot_table_file_}) {
    if (*file) (*file)->finish();
  }
  if (support_) support_->finish();
}

void TreeOutputs::commit() {
  for (auto* file : {&tree_file_, &replicates_file_, &branches_file_, &plot_file_, &plot_table_file_}) {
    if (*file) (*file)->commit();
  }
  if (support_) support_->commit();
}

}  // namespace vesk2
