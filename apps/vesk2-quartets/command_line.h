#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "vesk2/tree/replicates.h"

namespace vesk2 {

struct QuartetsOptions {
  std::string alignment;
  int partitions = 1;
  std::string quartets = "all";  // all, random:N or a file name
  std::uint64_t seed = 1;
  unsigned threads = 1;
  std::string output = "-";
  std::string quartet_file;  // none when empty
  std::string species;       // none when empty
  std::string tree;          // none when empty
  std::uint64_t bootstrap = 0;
  std::string plot;        // none when empty
  std::string checkpoint;  // none when empty
  QuartetWeighting weighting = QuartetWeighting::kAll;
  std::uint64_t max_memory = 0;  // bytes; the machine's memory unless given
  std::optional<bool> progress;  // unset: shown when standard error is a terminal
};

struct ParsedCommandLine {
  std::optional<QuartetsOptions> options;  // unset when the run ends here
  int status = 0;
};

// Reads the command line. --help and --version are written to `out`, a bad
// command line gets one line on `err` and status 2.
ParsedCommandLine parse_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

// Where --tree FILE writes the replicate trees.
std::string replicates_path(const std::string& tree);

// The N of random:N, or nothing for `all` and a file name.
std::optional<std::uint64_t> random_quartets(const std::string& choice);

}  // namespace vesk2
