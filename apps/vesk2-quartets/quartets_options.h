#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk2/common/bootstrap_draw.h"
#include "vesk2/common/quartet_weighting.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/io/write_place.h"
#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/tree/quartet_search.h"

namespace vesk2 {

// The quartets --quartets asks for: all, random:N, or those of a file.
struct QuartetChoice {
  QuartetSet::Kind kind = QuartetSet::Kind::kAll;
  std::uint64_t wanted = 0;  // N of random:N
  std::string file;          // of a listed set
};

// What --plot places each quartet by: its support (the replicates' choices
// with --bootstrap, else calibrated from its scores) or its weights.
enum class PlotBy { kSupport, kWeights };

// How --tree is made: the max-cut of every quartet of the set, or a search
// whose every move is judged on the quartets around one branch.
enum class Assembly { kMaxCut, kSearch };

// What a branch's support on --tree is: the share of the bootstrap
// replicates that have it (with -b), or its local support from the quartets
// that decide it, in one pass.
enum class SupportKind { kBootstrap, kLocal };

// A run of vesk2-quartets as its command line gives it, grouped as the core
// takes it: how quartets are scored, which quartets, the loci, the bootstrap,
// and the outputs.
struct QuartetsOptions {
  std::string alignment;   // none when empty
  std::string alignments;  // a list of alignment files or a folder of them, each a locus; none when empty
  FastaNames fasta_names = FastaNames::kFirstWord;  // --full-names for the whole header line
  ScoreReading reading;  // -p, --states, --ambiguous, --exact, --score, --rank (4 x P unless given)
  QuartetChoice quartets;
  std::uint64_t seed = 1;
  std::string species;       // none when empty
  std::string taxpartition;  // a TAXPARTITION of the alignment as the species; none when empty
  LociSource loci;
  VcfReading vcf;  // --genotypes, --loci chromosome, --locus-length, --one-snp-per-locus
  std::uint64_t bootstrap = 0;
  BootstrapDraw bootstrap_draw = BootstrapDraw::kSites;
  SupportKind support = SupportKind::kBootstrap;
  QuartetWeighting weighting = QuartetWeighting::kAll;
  std::string support_tree;  // none when empty
  Assembly assembly = Assembly::kMaxCut;
  std::optional<std::uint64_t> branch_quartets;  // of the search; unset: kDefaultBranchQuartets

  unsigned threads = 1;
  std::string output = "-";  // none when empty: no table floods a terminal that a tree or picture is for
  std::string quartet_file;  // none when empty
  std::string tree;          // none when empty
  std::string plot;          // none when empty
  PlotBy plot_by = PlotBy::kSupport;
  std::string plot_clusters;     // none when empty: every quartet in the picture
  std::string checkpoint;        // none when empty
  bool keep_checkpoint = false;  // after a run that completes
  std::uint64_t max_memory = 0;  // bytes; the machine's memory unless given
  std::optional<bool> progress;  // unset: shown when standard error is a terminal
  bool quiet = false;            // no summary of what was read and written
};

// The names of an option's values, in the order its help lists them.
template <typename Value>
using ValueNames = std::vector<std::pair<std::string, Value>>;

inline const ValueNames<StateReading> kStateNames = {{"dna", StateReading::kDna}, {"bytes", StateReading::kBytes}};
inline const ValueNames<AmbiguityReading> kAmbiguityNames = {{"skip", AmbiguityReading::kSkip},
                                                             {"distribute", AmbiguityReading::kDistribute}};
inline const ValueNames<ScoreKind> kScoreNames = {
    {"vesk2", ScoreKind::kVesk2}, {"svd", ScoreKind::kSvd}, {"paralinear", ScoreKind::kParalinear}};
inline const ValueNames<GenotypeReading> kGenotypeNames = {{"iupac", GenotypeReading::kIupac},
                                                           {"haplotypes", GenotypeReading::kHaplotypes}};
inline const ValueNames<BootstrapDraw> kDrawNames = {{"site", BootstrapDraw::kSites}, {"locus", BootstrapDraw::kLoci}};
inline const ValueNames<SupportKind> kSupportNames = {{"bootstrap", SupportKind::kBootstrap},
                                                      {"local", SupportKind::kLocal}};
inline const ValueNames<QuartetWeighting> kWeightingNames = {
    {"best", QuartetWeighting::kBest}, {"all", QuartetWeighting::kAll}, {"support", QuartetWeighting::kSupport}};
inline const ValueNames<Assembly> kAssemblyNames = {{"max-cut", Assembly::kMaxCut}, {"search", Assembly::kSearch}};
inline const ValueNames<PlotBy> kPlotByNames = {{"support", PlotBy::kSupport}, {"weights", PlotBy::kWeights}};

template <typename Value>
const std::string& name_of(const ValueNames<Value>& names, Value value) {
  for (const auto& [name, named] : names) {
    if (named == value) return name;
  }
  return names.front().first;
}

inline bool searches(const QuartetsOptions& options) { return options.assembly == Assembly::kSearch; }

// Where --tree FILE writes the replicate trees.
inline std::string replicates_path(const std::string& tree) { return tree + ".boot"; }

// Where --tree FILE writes the branches of --support-tree.
inline std::string branches_path(const std::string& tree) { return tree + ".branches"; }

// Where --plot FILE writes its regions' shares, and whether it does: only
// beside a picture that replaces a file, as a name beside standard output or
// a device would be a file nobody asked for.
inline std::string plot_table_path(const std::string& plot) { return plot + ".tsv"; }
inline bool writes_plot_table(const QuartetsOptions& options) {
  return !options.plot.empty() && options.plot != "-" && !write_place(options.plot).in_place;
}

}  // namespace vesk2
