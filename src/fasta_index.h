#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_set>
#include <vector>

namespace vesk2 {

// Where one record's sequence lies in the file: the bytes from data_begin up
// to data_end, line ends left out, are its `length` sequence characters.
struct RecordExtent {
  std::uint64_t data_begin = 0;
  std::uint64_t data_end = 0;
  std::uint64_t length = 0;
};

// Finds the records of a FASTA file in one pass over its bytes, fed in blocks
// of any size. Lines end at LF; one CR directly before an LF, or as the very
// last byte of the file, belongs to the line end. A line that starts with '>'
// is a header and the rest of it the record's name; every other line is
// sequence of the latest record.
class FastaIndexer {
 public:
  // Repeated names are reported to `warnings` as their header lines are read.
  explicit FastaIndexer(std::ostream& warnings) : warnings_(warnings) {}

  // Throws InputError("error: not a FASTA file \n") when the first line is
  // not a header.
  void feed(const char* data, std::size_t n);
  // Ends the input; throws like feed for a file without any header.
  void finish();

  const std::vector<std::string>& names() const { return names_; }
  const std::vector<RecordExtent>& records() const { return records_; }

 private:
  const char* take_header(const char* p, const char* end);
  const char* take_sequence(const char* p, const char* end);
  void open_record();
  void close_header();

  std::ostream& warnings_;
  std::vector<std::string> names_;
  std::vector<RecordExtent> records_;
  std::unordered_set<std::string> seen_names_;
  std::uint64_t offset_ = 0;   // file position of the next byte fed
  bool at_line_start_ = true;
  bool in_header_ = false;
  bool pending_cr_ = false;    // a sequence line's CR whose next byte is not yet known
};

// The one message for a file that does not start with a header line.
extern const char* const kNotFastaMessage;

}  // namespace vesk2
