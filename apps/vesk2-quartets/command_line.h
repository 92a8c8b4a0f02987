#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "vesk2/common/bootstrap_draw.h"
#include "vesk2/common/quartet_weighting.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/quartets/quartet_set.h"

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

struct QuartetsOptions {
  std::string alignment;
  int partitions = 1;
  StateReading states = StateReading::kDna;
  AmbiguityReading ambiguity = AmbiguityReading::kSkip;
  bool exact = false;
  ScoreKind score = ScoreKind::kVesk2;
  int rank = 4;  // of --score svd: --rank, or 4 x partitions
  QuartetChoice quartets;
  std::uint64_t seed = 1;
  unsigned threads = 1;
  std::string output = "-";  // none when empty: no table floods a terminal that a tree or picture is for
  std::string quartet_file;  // none when empty
  std::string species;       // none when empty
  std::string taxpartition;  // a TAXPARTITION of the alignment as the species; none when empty
  LociSource loci;
  std::string tree;          // none when empty
  std::string support_tree;  // none when empty
  std::uint64_t bootstrap = 0;
  BootstrapDraw bootstrap_draw = BootstrapDraw::kSites;
  std::string plot;  // none when empty
  PlotBy plot_by = PlotBy::kSupport;
  std::string checkpoint;  // none when empty
  QuartetWeighting weighting = QuartetWeighting::kAll;
  std::uint64_t max_memory = 0;  // bytes; the machine's memory unless given
  std::optional<bool> progress;  // unset: shown when standard error is a terminal
  bool quiet = false;            // no summary of what was read and written
};

struct ParsedCommandLine {
  std::optional<QuartetsOptions> options;  // unset when the run ends here
  int status = 0;
};

// Reads the command line. --help and --version are written to `out`, a bad
// command line gets one line on `err` and status 2.
ParsedCommandLine parse_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

// How the quartets are scored, as the options say.
ScoreReading score_reading(const QuartetsOptions& options);

// Where --tree FILE writes the replicate trees.
std::string replicates_path(const std::string& tree);

// Where --tree FILE writes the branches of --support-tree.
std::string branches_path(const std::string& tree);

// A size of memory: a whole number of bytes, or a number (a decimal point
// allowed) followed by K, M, G or T (powers of 1024, either case). Nothing
// for anything else, for 0, or for more than 2^64 - 1 bytes.
std::optional<std::uint64_t> parse_memory_size(std::string_view text);

// The machine's physical memory, in bytes.
std::uint64_t physical_memory();

}  // namespace vesk2
