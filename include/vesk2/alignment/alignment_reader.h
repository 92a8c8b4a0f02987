#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "vesk2/alignment/fasta_index.h"
#include "vesk2/common/progress.h"
#include "vesk2/io/byte_source.h"
#include "vesk2/io/open_file.h"

namespace vesk2 {

// A checked alignment file: the records' names and where their sequences lie.
// The sequences stay in the file (inflated again where read, for gzip; in
// `source`'s memory, for pipes); the counting pass reads them from there.
struct Alignment {
  std::uint64_t num_seqs = 0;         // records read, repeated names counted each time
  std::uint64_t seq_length = 0;       // characters in every sequence: the number of columns
  std::vector<std::string> names;     // in file order, repeated names included
  std::vector<RecordExtent> records;  // parallel to names
  std::shared_ptr<const ByteSource> source;
  std::string path;  // as given, for messages
};

struct ReadOptions {
  // A repeated name, and bytes after the gzip data, are warned of here, if given.
  std::ostream* warnings = nullptr;
  Progress* progress = nullptr;  // told from the calling thread only
  // 1: no thread is started. More: a gzip file or a stream is indexed while
  // it is inflated or read, and a large file in two halves at once. Where no thread can
  // be started, the work runs on the calling thread, to the same result.
  unsigned threads = 1;
};

// Reads and checks every record of the FASTA file at `path`, however many
// there are. Throws InputError for a file that cannot be opened or read, is
// not FASTA, has a control byte in a name, has a CR alone as a line end or
// has sequences of unequal length (reported as binary where one of the two
// records holds a control byte).
Alignment read_alignment(const std::string& path, const ReadOptions& options = {});

// The same for a file already opened with open_alignment_file: its bytes
// went to `index` as they were read if it was fed, else `index` is fresh and
// the file is indexed where it lies.
Alignment read_opened_alignment(const OpenedFile& file, FastaIndexer& index, const std::string& path,
                                const ReadOptions& options);

// The same checks over bytes already in memory, reported under `path`.
Alignment read_alignment_bytes(std::string bytes, const std::string& path, std::ostream* warnings = nullptr);

}  // namespace vesk2
