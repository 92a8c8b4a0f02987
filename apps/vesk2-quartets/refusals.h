#pragma once

#include <string>
#include <vector>

#include "quartets_options.h"
#include "vesk2/alignment/alignment_list.h"

namespace vesk2 {

// Why the outputs of `options` would destroy a file they were not asked to
// write, worded as a bad command line is reported; empty when none would.
// The clashes refused are two outputs of one name or in one file, an output
// that is also an input (the alignment, the list of --alignments and its
// files, a file of quartets, the species map, the loci file, the support
// tree), a name that the checkpoint keeps for its own files, and a --tree of no file (standard output, a descriptor, a
// device) where the run writes files named after it.
std::string output_clash(const QuartetsOptions& options);

// The clash of an output with one of `files`, those of --alignments, worded
// as output_clash words it; empty when there is none.
std::string output_over_listed_file(const QuartetsOptions& options, const std::vector<ListedAlignment>& files);

// The first reason to refuse options that parsed, worded as a bad command
// line is reported; empty when there is none: options that do not go
// together, inputs that would all read standard input (`standard_input`,
// the options that gave "-"), and the clashes of output_clash. `given`
// tells which options the command line named.
struct GivenOptions {
  bool rank = false;
  bool quartets = false;
};
std::string refusal(const QuartetsOptions& options, const GivenOptions& given,
                    const std::vector<std::string>& standard_input);

}  // namespace vesk2
