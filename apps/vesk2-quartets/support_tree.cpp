#include "support_tree.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "quartets_messages.h"
#include "vesk2/common/input_error.h"
#include "vesk2/io/list_file.h"
#include "vesk2/tree/newick.h"

namespace vesk2 {
namespace {

NewickTree the_one_tree(const std::string& path, const std::vector<std::string>& taxa) {
  const std::string text = read_text_file(path);
  try {
    std::vector<NewickTree> trees = read_newick_trees(text, taxa, InnerLabels::kAny);
    if (trees.size() != 1) throw InputError(quartets_message::not_one_support_tree(path, trees.size()));
    return without_unary_nodes(trees[0]);
  } catch (const NewickError& error) {
    const char found = error.offset() < text.size() ? text[error.offset()] : '\0';
    throw InputError(quartets_message::bad_support_tree(
        path, error.line(), quartets_message::newick_fault(error.fault(), error.name(), found)));
  }
}

std::string six_digits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string percent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  return text;
}

std::string listed(const std::string& name) { return needs_list_quotes(name, ",") ? single_quoted(name) : name; }

// The smaller side, or for two halves the side of the first taxon.
std::string smaller_side(const Bipartition& split, const std::vector<std::string>& taxa) {
  const bool without_first = 2 * split.size() < split.taxon_count();
  std::string side;
  for (int t = 0; t < split.taxon_count(); ++t) {
    if (split.contains(t) != without_first) continue;
    side += (side.empty() ? "" : ",") + listed(taxa[static_cast<std::size_t>(t)]);
  }
  return side;
}

}  // namespace

// Row by row, as a row of a large tree lists up to half its taxa.
void write_branch_table(OutputFile& file, const std::vector<Branch>& branches,
                        const std::vector<BranchSupport>& supports, const std::vector<std::string>& taxa,
                        const std::vector<double>& replicate_support, const std::vector<double>& local_support) {
  const bool with_support = !replicate_support.empty();
  const bool with_local = !local_support.empty();
  file.write(std::string("split\tq1\tq2\tq3\tquartets\tweight1\tweight2\tweight3") + (with_support ? "\tsupport" : "") +
             (with_local ? "\tlocal" : "") + "\n");
  std::string row;
  for (std::size_t b = 0; b < supports.size(); ++b) {
    const BranchSupport& support = supports[b];
    row = smaller_side(branches[b].split, taxa);
    for (const double share : support.share) row += '\t' + six_digits(share);
    row += '\t' + std::to_string(support.quartets);
    for (const double weight : support.mean_weight) row += '\t' + six_digits(weight);
    if (with_support) row += '\t' + percent(replicate_support[b]);
    if (with_local) row += '\t' + percent(local_support[b]);
    row += '\n';
    file.write(row);
  }
}

SupportTree read_support_tree(const QuartetsOptions& options, const std::vector<std::string>& taxa) {
  NewickTree given = the_one_tree(options.support_tree, taxa);
  QuartetPlacer placer(given.tree);
  return {std::move(given), std::move(placer), {}};
}

std::uint64_t planned_support_quartets(const SupportTree& support, const QuartetsOptions& options) {
  const std::uint64_t every = quartet_count(static_cast<std::size_t>(support.given.tree.taxon_count));
  if (support_quartet_kind(options) == QuartetSet::Kind::kAll) return every;
  std::uint64_t planned =
      weighed_sample_size(static_cast<std::size_t>(support.given.tree.taxon_count), options.quartets.wanted);
  for (const std::uint64_t count : deciding_quartet_counts(support.given.tree))
    planned += std::min(count, options.quartets.wanted);
  return std::min(planned, every);
}

QuartetSet::Kind support_quartet_kind(const QuartetsOptions& options) {
  return options.quartets.kind == QuartetSet::Kind::kRandom ? QuartetSet::Kind::kListed : QuartetSet::Kind::kAll;
}

QuartetSet support_quartet_set(SupportTree& support, const QuartetsOptions& options) {
  const bool drawn = options.quartets.kind == QuartetSet::Kind::kRandom;
  SupportQuartets quartets =
      support_quartets(support.given.tree, drawn ? std::optional(options.quartets.wanted) : std::nullopt, options.seed);
  support.rows = std::move(quartets.rows);
  return std::move(quartets.set);
}

SupportOutputs::SupportOutputs(const QuartetsOptions& options, const std::vector<std::string>& taxa,
                               const SupportTree& support)
    : options_(options),
      taxa_(taxa),
      support_(support),
      tree_file_(options.tree),
      branches_file_(branches_path(options.tree)),
      count_(support.placer, support.rows, options.weighting, options.reading),
      preferring_(support.placer.branches().size(), 0) {}

void SupportOutputs::add_replicate(const QuartetSet& set, const std::vector<std::int8_t>& best) {
  const std::vector<bool> preferred = branches_preferred(support_.placer, support_.rows, set, best);
  for (std::size_t b = 0; b < preferred.size(); ++b) preferring_[b] += preferred[b];
}

void SupportOutputs::write(std::ostream& err) {
  const std::vector<BranchSupport> supports = count_.support();
  std::vector<std::optional<double>> labels(support_.given.tree.nodes.size());
  for (std::size_t b = 0; b < supports.size(); ++b) {
    labels[static_cast<std::size_t>(support_.placer.branches()[b].node)] = 100.0 * supports[b].share[0];
  }
  tree_file_.write(write_newick(support_.given.tree, taxa_, labels, support_.given.length));
  write_branch_rows(supports);
  const std::optional<std::uint64_t> seed = support_.rows.every_quartet ? std::nullopt : std::optional(options_.seed);
  err << quartets_message::tree_weight(options_.support_tree, count_.tree_weight(), support_.rows.weighed, seed)
      << std::flush;
}

void SupportOutputs::write_branch_rows(const std::vector<BranchSupport>& supports) {
  std::vector<double> replicate_support;
  for (const std::uint64_t preferring : preferring_) {
    if (options_.bootstrap > 0) {
      replicate_support.push_back(100.0 * static_cast<double>(preferring) / static_cast<double>(options_.bootstrap));
    }
  }
  std::vector<double> local_support;
  if (options_.support == SupportKind::kLocal) {
    for (const double local : count_.local().supports(independent_quartet_counts(support_.given.tree))) {
      local_support.push_back(100.0 * local);
    }
  }
  write_branch_table(branches_file_, support_.placer.branches(), supports, taxa_, replicate_support, local_support);
}

void SupportOutputs::finish() {
  tree_file_.finish();
  branches_file_.finish();
}

void SupportOutputs::commit() {
  tree_file_.commit();
  branches_file_.commit();
}

}  // namespace vesk2
