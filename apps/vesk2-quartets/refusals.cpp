#include "refusals.h"

#include <unistd.h>

#include <optional>
#include <set>
#include <vector>

#include "quartets_messages.h"
#include "vesk2/io/write_place.h"
#include "vesk2/run/run_checkpoint.h"

namespace vesk2 {
namespace {

// A file of the command line, how a message names it, and what tells it
// apart from the others.
struct NamedFile {
  std::string label;
  std::string path;
  std::optional<FileIdentity> identity;  // none for what writing replaces no file of
};

// The options that name files, with their paths; empty where not given.
using GivenFiles = std::vector<std::pair<std::string, std::string>>;

void add_given(std::vector<NamedFile>& files, const GivenFiles& given) {
  for (const auto& [option, path] : given) {
    if (!path.empty()) files.push_back({option + " " + path, path, file_identity(path)});
  }
}

// The outputs named after --tree FILE: the replicate trees of an assembled
// tree with -b, and the branch table of a support tree.
bool writes_replicates(const QuartetsOptions& options) {
  return options.bootstrap > 0 && !options.tree.empty() && options.support_tree.empty();
}

bool writes_branches(const QuartetsOptions& options) { return !options.support_tree.empty(); }

// The outputs in a fixed order, so that a message about two that clash
// always names them in this order. "-" stands for standard output, except
// for the checkpoint.
std::vector<NamedFile> outputs_of(const QuartetsOptions& options) {
  std::vector<NamedFile> outputs;
  for (const auto& [option, path] : GivenFiles{{"--output", options.output},
                                               {"--quartet-file", options.quartet_file},
                                               {"--tree", options.tree},
                                               {"--plot", options.plot}}) {
    if (path == "-") {
      outputs.push_back({"standard output", path, file_identity(STDOUT_FILENO)});
    } else {
      add_given(outputs, {{option, path}});
    }
  }
  const std::string replicates = writes_replicates(options) ? replicates_path(options.tree) : "";
  const std::string branches = writes_branches(options) ? branches_path(options.tree) : "";
  const std::string plot_table = writes_plot_table(options) ? plot_table_path(options.plot) : "";
  add_given(outputs, {{"--checkpoint", options.checkpoint},
                      {"the replicate trees", replicates},
                      {"the branch table", branches},
                      {"the picture's table", plot_table}});
  return outputs;
}

std::vector<NamedFile> inputs_of(const QuartetsOptions& options) {
  std::vector<NamedFile> inputs;
  add_given(inputs, {
                        {"ALIGNMENT", options.alignment},
                        {"--quartets", options.quartets.file},
                        {"--species", options.species},
                        {"--loci", options.loci.file},
                        {"--support-tree", options.support_tree},
                        {"--plot-clusters", options.plot_clusters},
                    });
  return inputs;
}

bool one_file(const NamedFile& a, const NamedFile& b) { return a.identity && b.identity && *a.identity == *b.identity; }

std::string name_given_twice(const std::vector<NamedFile>& outputs) {
  std::set<std::string> seen;
  for (const NamedFile& output : outputs) {
    if (!seen.insert(output.path).second) return quartets_message::same_output_twice(output.path);
  }
  return "";
}

std::string outputs_in_one_file(const std::vector<NamedFile>& outputs) {
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    for (std::size_t j = i + 1; j < outputs.size(); ++j) {
      if (one_file(outputs[i], outputs[j])) {
        return quartets_message::two_outputs_in_one_file(outputs[i].label, outputs[j].label);
      }
    }
  }
  return "";
}

std::string part_of_checkpoint(const QuartetsOptions& options, const std::vector<NamedFile>& files) {
  if (options.checkpoint.empty()) return "";
  for (const NamedFile& file : files) {
    if (RunCheckpoint::is_part(options.checkpoint, file.path)) {
      return quartets_message::part_of_checkpoint(file.label, "--checkpoint " + options.checkpoint);
    }
  }
  return "";
}

std::string output_over_input(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs) {
  for (const NamedFile& output : outputs) {
    for (const NamedFile& input : inputs) {
      if (one_file(output, input)) return quartets_message::output_over_input(output.label, input.label);
    }
  }
  return "";
}

// A name beside standard output, a descriptor or a device would be a file
// that nobody asked for.
std::string derived_name_without_file(const QuartetsOptions& options) {
  if (!writes_replicates(options) && !writes_branches(options)) return "";
  if (options.tree != "-" && !write_place(options.tree).in_place) return "";
  return writes_replicates(options) ? quartets_message::derived_output_needs_file(
                                          options.tree, "the replicate trees of -b", replicates_path("FILE"))
                                    : quartets_message::derived_output_needs_file(
                                          options.tree, "the branch table of --support-tree", branches_path("FILE"));
}

}  // namespace

std::string output_clash(const QuartetsOptions& options) {
  const std::vector<NamedFile> outputs = outputs_of(options);
  const std::vector<NamedFile> inputs = inputs_of(options);
  for (const std::string& clash : {derived_name_without_file(options), name_given_twice(outputs),
                                   outputs_in_one_file(outputs), part_of_checkpoint(options, outputs),
                                   part_of_checkpoint(options, inputs), output_over_input(outputs, inputs)}) {
    if (!clash.empty()) return clash;
  }
  return "";
}

namespace {

constexpr int kFlatteningSide = 16;  // rows of a DNA flattening of two taxa against two

// Scores other than Vesk2's are of DNA states; only svd has a rank, and
// below that of its 16 x 16 flattenings.
std::string score_options_clash(const ScoreReading& reading, bool rank_given) {
  const std::string& score = name_of(kScoreNames, reading.score);
  if (reading.states == StateReading::kBytes && reading.score != ScoreKind::kVesk2) {
    return quartets_message::score_without_dna(score);
  }
  if (rank_given && reading.score != ScoreKind::kSvd) return quartets_message::rank_without_svd(score);
  if (rank_given && reading.rank >= kFlatteningSide) {
    return quartets_message::rank_of_every_flattening(reading.rank, kFlatteningSide);
  }
  return "";
}

}  // namespace

std::string refusal(const QuartetsOptions& options, bool rank_given, const std::vector<std::string>& standard_input) {
  if (options.reading.states == StateReading::kBytes && options.reading.ambiguity != AmbiguityReading::kSkip) {
    return quartets_message::ambiguous_without_dna();
  }
  if (options.bootstrap_draw == BootstrapDraw::kLoci && options.loci.file.empty() &&
      options.loci.charpartition.empty()) {
    return quartets_message::locus_bootstrap_without_loci();
  }
  if (options.support == SupportKind::kLocal && options.bootstrap > 0) {
    return quartets_message::local_support_with_bootstrap();
  }
  if (std::string clash = score_options_clash(options.reading, rank_given); !clash.empty()) return clash;
  if (!options.support_tree.empty() && options.quartets.kind == QuartetSet::Kind::kListed) {
    return quartets_message::support_tree_with_quartet_file();
  }
  if (standard_input.size() > 1) {
    return quartets_message::inputs_share_standard_input(standard_input[0], standard_input[1]);
  }
  return output_clash(options);
}

}  // namespace vesk2
