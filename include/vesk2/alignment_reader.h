#pragma once

#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "vesk2/byte_source.h"
#include "vesk2/fasta_index.h"

namespace vesk2 {

// A checked alignment file: the records' names and where their sequences lie.
// The sequences stay in the file (or, for gzip and pipes, in `source`'s
// memory); the counting pass reads them from there.
struct Alignment {
  std::uint64_t num_seqs = 0;         // records read, repeated names counted each time
  std::uint64_t seq_length = 0;       // characters in every sequence: the number of columns
  std::vector<std::string> names;     // in file order, repeated names included
  std::vector<RecordExtent> records;  // parallel to names
  std::shared_ptr<const ByteSource> source;
  std::string path;  // as given, for messages
};

constexpr std::size_t kTaxa = 4;

// Reads and checks the FASTA file at `path`. Warnings (a repeated name, more
// than four sequences) go to `warnings`, one line each. Throws InputError for
// a file that cannot be opened or read, is not FASTA, has sequences of unequal
// length or has fewer than four sequences. Shows how far reading has got on
// `progress`, if given.
Alignment readFASTA(const std::string& path, std::ostream& warnings = std::cerr, Progress* progress = nullptr);

// The same checks over bytes already in memory, reported under `path`.
Alignment read_fasta_bytes(std::string bytes, const std::string& path, std::ostream& warnings);

}  // namespace vesk2
