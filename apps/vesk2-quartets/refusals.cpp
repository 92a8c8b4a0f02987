#include "refusals.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <vector>

#include "quartets_messages.h"
#include "vesk2/alignment/alignment_list.h"
#include "vesk2/common/input_error.h"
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

bool writes_branches(const QuartetsOptions& options) {
  return !options.support_tree.empty() || (searches(options) && !options.tree.empty());
}

std::string branch_table_of(const QuartetsOptions& options) {
  return searches(options) ? "the branch table of --assembly search" : "the branch table of --support-tree";
}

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

void add_listed_files(std::vector<NamedFile>& inputs, const std::vector<ListedAlignment>& files) {
  for (const ListedAlignment& file : files) add_given(inputs, {{"the file of --alignments", file.path}});
}

// Each file of --alignments is an input. A list that cannot be read is left
// for its reader to report; one from a pipe reads only once, so its files
// are checked once the run has read it.
void add_listed_alignments(std::vector<NamedFile>& inputs, const QuartetsOptions& options) {
  if (options.alignments.empty()) return;
  add_given(inputs, {{"--alignments", options.alignments}});
  struct stat info {};
  if (::stat(options.alignments.c_str(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode))) return;
  try {
    add_listed_files(inputs, list_alignments(options.alignments));
  } catch (const InputError&) {
  }
}

std::vector<NamedFile> inputs_of(const QuartetsOptions& options) {
  std::vector<NamedFile> inputs;
  add_listed_alignments(inputs, options);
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
                                          options.tree, branch_table_of(options), branches_path("FILE"));
}

// One alignment, or a set whose files are the loci.
std::string input_refusal(const QuartetsOptions& options) {
  if (options.alignment.empty() && options.alignments.empty()) return quartets_message::no_alignment_given();
  if (!options.alignment.empty() && !options.alignments.empty()) return quartets_message::alignment_and_alignments();
  if (options.alignments.empty()) return "";
  if (!options.loci.file.empty() || options.vcf.loci_by_chromosome) {
    return quartets_message::loci_of_alignments("--loci");
  }
  if (!options.loci.charpartition.empty()) return quartets_message::loci_of_alignments("--charpartition");
  if (options.vcf.genotypes == GenotypeReading::kHaplotypes) {
    return quartets_message::haplotypes_of_alignments();
  }
  return options.taxpartition.empty() ? "" : quartets_message::taxpartition_of_alignments();
}

}  // namespace

std::string output_over_listed_file(const QuartetsOptions& options, const std::vector<ListedAlignment>& files) {
  std::vector<NamedFile> inputs;
  add_listed_files(inputs, files);
  return output_over_input(outputs_of(options), inputs);
}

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

// The search draws its own quartets from the tree at hand, and keeps no
// checkpoint yet.
std::string search_clash(const QuartetsOptions& options, bool quartets_given) {
  if (!searches(options)) return options.branch_quartets ? quartets_message::branch_quartets_without_search() : "";
  const std::pair<bool, std::pair<const char*, const char*>> clashes[] = {
      {quartets_given, {"-q", "chooses its own quartets around each branch"}},
      {!options.checkpoint.empty(), {"--checkpoint", "keeps no checkpoint yet"}},
      {options.support == SupportKind::kLocal, {"--support local", "gives no local support yet"}},
      {!options.support_tree.empty(), {"--support-tree", "assembles a tree, where --support-tree weighs one given"}},
      {options.reading.states == StateReading::kBytes, {"--states bytes", "starts from distances of DNA"}},
  };
  for (const auto& [clash, words] : clashes) {
    if (clash) return quartets_message::search_with(words.first, words.second);
  }
  return "";
}

}  // namespace

std::string refusal(const QuartetsOptions& options, const GivenOptions& given,
                    const std::vector<std::string>& standard_input) {
  const bool rank_given = given.rank;
  if (options.reading.states == StateReading::kBytes && options.reading.ambiguity != AmbiguityReading::kSkip) {
    return quartets_message::ambiguous_without_dna();
  }
  if (std::string input = input_refusal(options); !input.empty()) return input;
  if (options.bootstrap_draw == BootstrapDraw::kLoci && options.loci.file.empty() &&
      options.loci.charpartition.empty() && !options.vcf.loci_by_chromosome && options.alignments.empty()) {
    return quartets_message::locus_bootstrap_without_loci();
  }
  if (!options.vcf.loci_by_chromosome) {
    if (options.vcf.locus_length != 0) return quartets_message::vcf_loci_option_without_chromosome("--locus-length");
    if (options.vcf.one_snp_seed) return quartets_message::vcf_loci_option_without_chromosome("--one-snp-per-locus");
  }
  if (options.support == SupportKind::kLocal && options.bootstrap > 0) {
    return quartets_message::local_support_with_bootstrap();
  }
  if (std::string clash = score_options_clash(options.reading, rank_given); !clash.empty()) return clash;
  if (!options.support_tree.empty() && options.quartets.kind == QuartetSet::Kind::kListed) {
    return quartets_message::support_tree_with_quartet_file();
  }
  if (std::string clash = search_clash(options, given.quartets); !clash.empty()) return clash;
  if (standard_input.size() > 1) {
    return quartets_message::inputs_share_standard_input(standard_input[0], standard_input[1]);
  }
  return output_clash(options);
}

}  // namespace vesk2
