#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string_view>

#include "quartets_options.h"

namespace vesk2 {

struct ParsedCommandLine {
  std::optional<QuartetsOptions> options;  // unset when the run ends here
  int status = 0;
};

// Reads the command line. --help and --version are written to `out`, a bad
// command line gets one line on `err` and status 2.
ParsedCommandLine parse_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

// A size of memory: a whole number of bytes, or a number (a decimal point
// allowed) followed by K, M, G or T (powers of 1024, either case). Nothing
// for anything else, for 0, or for more than 2^64 - 1 bytes.
std::optional<std::uint64_t> parse_memory_size(std::string_view text);

// The machine's physical memory, in bytes.
std::uint64_t physical_memory();

}  // namespace vesk2
