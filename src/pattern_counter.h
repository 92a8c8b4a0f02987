#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "alignment_reader.h"

namespace vesk2 {

// Column pattern of the four taxa (one byte each, in file order) -> number of
// columns showing it. Ordered by unsigned byte comparison. Sequences beyond
// the fourth take no part: every later use reads the first four bytes only,
// and ordering and summing over the longer patterns would come out the same.
using PatternCounts = std::map<std::string, std::uint64_t>;

// Yields one record's sequence characters, line ends left out, reading the
// file in large blocks from the record's own place in it.
class SequenceCursor {
 public:
  static constexpr std::size_t kDefaultBlock = std::size_t{1} << 18;
  SequenceCursor(const ByteSource& source, const RecordExtent& extent, std::size_t block = kDefaultBlock);
  // Copies the next characters, at most n, into dst; returns how many.
  std::size_t next(char* dst, std::size_t n);

 private:
  bool refill();
  void find_line_end();

  const ByteSource& source_;
  std::uint64_t file_pos_;  // next byte of the file not yet in raw_
  std::uint64_t file_end_;
  std::vector<char> raw_;   // one block and one byte of lookahead
  std::size_t pos_ = 0;     // next unread byte in raw_
  std::size_t len_ = 0;     // bytes of raw_ that belong to this block
  bool line_continues_with_lf_ = false;  // the lookahead byte is an LF or the record's end
  std::size_t content_end_ = 0;  // end of the current line's characters in raw_
  std::size_t line_end_ = 0;     // position of its LF in raw_, or len_
};

// Open-addressing table of 4-byte column patterns; patterns are few, so it
// stays in cache while the columns stream past.
class PatternTable {
 public:
  PatternTable();
  void add_columns(const char* const taxa[kTaxa], std::size_t n);
  void add(std::uint32_t key, std::uint64_t count);
  PatternCounts to_pattern_counts() const;
  std::size_t size() const { return used_; }
  // The bytes met at each taxon's place in the patterns.
  std::array<std::bitset<256>, kTaxa> bytes_by_taxon() const;

 private:
  void grow();

  std::vector<std::uint32_t> keys_;
  std::vector<std::uint64_t> counts_;  // 0 marks an empty slot
  std::size_t mask_;
  std::size_t used_ = 0;
};

// A DNA alignment, with IUPAC codes in both cases and every gap symbol, has
// far fewer characters; more means the file is not one (and would make
// flattening matrices too large to decompose).
constexpr std::size_t kMaxCharacters = 64;

// Counts the column patterns of the first four records of `alignment`.
// Throws InputError if the file no longer matches what readFASTA found, or if
// those sequences hold a CR inside a line, a binary byte, or more than
// kMaxCharacters different characters.
PatternCounts Getcolumns(const Alignment& alignment);

}  // namespace vesk2
