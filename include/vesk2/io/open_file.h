#pragma once

#include <memory>
#include <string>

#include "vesk2/common/progress.h"
#include "vesk2/io/byte_source.h"

namespace vesk2 {

struct OpenedFile {
  std::shared_ptr<const ByteSource> source;
  bool fed;                     // every byte has been handed to the sink already
  bool ignored_trailing_bytes;  // bytes other than zeros after the gzip data
};

// Where the bytes of a seekable gzip file are read from once it is open.
enum class GzipBytes {
  kReinflated,  // inflated again from places kept: little memory, for readers of a few records
  kInMemory,    // held whole, as a stream's are: for readers of many records at once
};

// Opens the alignment file. A seekable plain file is left in place, to be
// read through the source (fed is false). A seekable gzip file is inflated
// once now, keeping only places to inflate again from, and is read through
// the source inflated from the nearest of them; or, if `gzip_bytes` asks,
// it is held as a stream is. A stream such as a pipe cannot be read twice
// and is held whole in memory, decompressed if gzip. Either way its bytes go
// to sink in order as they arrive and its progress to `progress`, if given;
// with more than one thread allowed, the sink runs on a thread of its own.
// Throws InputError naming the file when it cannot be opened or read.
OpenedFile open_alignment_file(const std::string& path, const BlockSink& sink, Progress* progress = nullptr,
                               unsigned threads = 1, GzipBytes gzip_bytes = GzipBytes::kReinflated);

}  // namespace vesk2
