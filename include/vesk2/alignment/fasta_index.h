#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vesk2/common/simd_kernel.h"
#include "vesk2/io/file_kind.h"

namespace vesk2 {

// A known place inside a record's sequence: `characters` sequence characters
// lie before file position `offset`.
struct Checkpoint {
  std::uint64_t offset;
  std::uint64_t characters;
};

// Where one record's sequence lies in the file: the bytes from data_begin up
// to data_end, line ends left out, are its `length` sequence characters.
// Checkpoints, in file order, let a reader start in the middle.
struct RecordExtent {
  std::uint64_t data_begin = 0;
  std::uint64_t data_end = 0;
  std::uint64_t length = 0;
  std::vector<Checkpoint> checkpoints;
};

// Finds the records of a FASTA file in one pass over its bytes, fed in blocks
// of any size. Lines end at LF; one CR directly before an LF, or as the very
// last byte of the file, belongs to the line end. A line that starts with '>'
// is a header and the rest of it the record's name; every other line is
// sequence of the latest record. A UTF-8 byte-order mark before the first
// header is skipped.
class FastaIndexer {
 public:
  // Indexes a file from its first byte; `path` names the file in messages.
  explicit FastaIndexer(std::string path) : path_(std::move(path)) {}
  // Indexes the rest of a file from `line_start`, the start of a line, so that
  // two halves of a file can be indexed at once. Whatever sequence comes
  // before its first header belongs to the record the first half ends in.
  FastaIndexer(std::string path, std::uint64_t line_start);

  // Throws InputError when the first line is not a header: "error: not a
  // FASTA file \n", or a message that says the file looks binary or compressed.
  void feed(const char* data, std::size_t n);
  // Takes over `rest`, the indexer of the bytes that follow the ones fed here.
  void append(FastaIndexer&& rest);
  // Ends the input; throws like feed for a file without any header.
  void finish();

  const std::vector<std::string>& names() const { return names_; }
  const std::vector<RecordExtent>& records() const { return records_; }
  std::vector<std::string> take_names() { return std::move(names_); }
  std::vector<RecordExtent> take_records() { return std::move(records_); }

 private:
  const char* take_header(const char* p, const char* end);
  const char* take_sequence(const char* p, const char* end);
  const char* find_header(const char* p, const char* end) const;
  void count_sequence_bytes(const char* p, const char* end);
  void open_record();
  void close_header();
  bool skip_byte_order_mark(char c);

  std::string path_;
  std::string head_;       // the first bytes of the file, to tell what it is
  bool rejected_ = false;  // the first line is not a header
  std::size_t bom_bytes_ = 0;
  std::vector<std::string> names_;
  std::vector<RecordExtent> records_;
  std::uint64_t offset_ = 0;  // file position of the next byte fed
  bool at_line_start_ = true;
  bool in_header_ = false;
  bool pending_cr_ = false;  // the last sequence byte fed is a CR, whose line end is not yet known
};

struct LineEnds {
  std::uint64_t lf = 0;
  std::uint64_t crlf = 0;  // CRs directly followed by an LF
};

// Line ends among the bytes from p up to end.
LineEnds count_line_ends(const char* p, const char* end, SimdKernel kernel = fastest_simd_kernel());

}  // namespace vesk2
