#pragma once

#include <iostream>
#include <string>

#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/common/progress.h"
#include "vesk2/counting/pattern_counter.h"

namespace vesk2 {

// Threads Vesk2 lets the core use: a large file is read and counted in two halves at once.
constexpr unsigned kVesk2Threads = 2;

// Reads and checks the FASTA file at `path` as Vesk2 takes it: at least four
// sequences, and with more, a warning that only the first four are used.
// Warnings (a repeated name, more than four sequences) go to `warnings`.
// Throws InputError like read_alignment, and for fewer than four sequences.
Alignment readFASTA(const std::string& path, std::ostream& warnings = std::cerr, Progress* progress = nullptr);

// The same over bytes already in memory, reported under `path`.
Alignment read_fasta_bytes(std::string bytes, const std::string& path, std::ostream& warnings);

// The column patterns of the first four records of `alignment`.
PatternCounts Getcolumns(const Alignment& alignment, Progress* progress = nullptr);

}  // namespace vesk2
