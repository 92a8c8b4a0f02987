/*
 * Counts how often each column of characters occurs across the four sequences of an alignment. A
 * SequenceCursor per sequence reads its record block by block and drops the line ends; Getcolumns
 * takes equally long chunks from all four, packs each column into a 32-bit key and counts the keys
 * in a PatternTable. The table also shows which bytes each sequence held, so the characters are
 * checked there rather than one by one as they are read.
 */
#include "pattern_counter.h"

#include <algorithm>
#include <cstring>

#include "input_error.h"

namespace vesk2 {
namespace {

constexpr std::size_t kColumnChunk = std::size_t{1} << 16;
// Has to be a power of two, because mask_ is the size less one; grow() keeps it so by doubling.
constexpr std::size_t kInitialSlots = 1024;

std::size_t slot_of(std::uint32_t key, std::size_t mask) {
  // The product wraps at 32 bits. Its lowest 8 bits depend on the first taxon alone, so they are
  // shifted out.
  return static_cast<std::size_t>((key * 0x9E3779B1u) >> 8) & mask;
}

std::uint32_t column_key(const char* const taxa[kTaxa], std::size_t i) {
  // Taxon t takes bits 8t to 8t + 7, so A, C, G, T gives 0x54474341. Without the cast to unsigned
  // char, a byte above 127 could be sign-extended over the other taxa.
  return static_cast<std::uint32_t>(static_cast<unsigned char>(taxa[0][i])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(taxa[1][i])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(taxa[2][i])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(taxa[3][i])) << 24;
}

std::string hex_byte(unsigned c) {
  const char* digits = "0123456789abcdef";
  return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

void check_characters(const PatternTable& table, const Alignment& alignment) {
  const auto bytes = table.bytes_by_taxon();
  std::bitset<256> all;
  for (std::size_t t = 0; t < kTaxa; ++t) {
    // The cursors have already dropped a carriage return that ends a line, so one found here stood
    // inside a line.
    if (bytes[t]['\r']) {
      throw InputError("error: " + alignment.path + " has a carriage return inside a line of sequence " +
                       alignment.names[t] + ": lines must end in LF or CRLF, not CR alone\n");
    }
    for (unsigned c = 0; c < 256; ++c) {
      if (bytes[t][c] && is_binary_byte(static_cast<unsigned char>(c))) {
        throw InputError("error: " + alignment.path + " looks binary: sequence " + alignment.names[t] +
                         " holds the byte " + hex_byte(c) + "\n");
      }
    }
    all |= bytes[t];
  }
  if (all.count() > kMaxCharacters) {
    throw InputError("error: " + alignment.path + " has " + std::to_string(all.count()) +
                     " different characters in its sequences; a DNA alignment has at most " +
                     std::to_string(kMaxCharacters) + "\n");
  }
}

[[noreturn]] void throw_changed(const std::string& path) {
  throw InputError("error: cannot read file " + path + ": it changed while it was being read\n");
}

}  // namespace

// The extra byte is for looking one past the block; the block itself must hold at least one byte,
// or refill() would not advance.
SequenceCursor::SequenceCursor(const ByteSource& source, const RecordExtent& extent, std::size_t block)
    : source_(source), file_pos_(extent.data_begin), file_end_(extent.data_end), raw_(block + 1) {}

bool SequenceCursor::refill() {
  if (file_pos_ >= file_end_) return false;
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(raw_.size(), file_end_ - file_pos_));
  const std::size_t got = source_.read_at(file_pos_, raw_.data(), want);
  if (got == 0) return false;
  const bool has_lookahead = got == raw_.size();
  len_ = has_lookahead ? got - 1 : got;
  // Tells whether a carriage return at the end of the block ends a line. With blocks of 4, ACG\r
  // is followed by \n as the fifth byte, so the \r is dropped. The end of the record counts as a
  // line end too.
  line_continues_with_lf_ = !has_lookahead || raw_[len_] == '\n';
  // The byte looked at ahead is not counted, so the next refill reads it again as its first.
  file_pos_ += len_;
  pos_ = 0;
  find_line_end();
  return true;
}

void SequenceCursor::find_line_end() {
  const void* lf = std::memchr(raw_.data() + pos_, '\n', len_ - pos_);
  line_end_ = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - raw_.data()) : len_;
  const bool ends_in_lf = lf != nullptr || line_continues_with_lf_;
  content_end_ = line_end_;
  // Only one carriage return is dropped, and only right before the line's end; the test against
  // pos_ keeps the look back inside the line.
  if (ends_in_lf && line_end_ > pos_ && raw_[line_end_ - 1] == '\r') --content_end_;
}

// Returns fewer than n characters only when the record has ended or the source gives no more
// bytes.
std::size_t SequenceCursor::next(char* dst, std::size_t n) {
  std::size_t out = 0;
  while (out < n) {
    if (pos_ == len_ && !refill()) break;
    if (pos_ >= content_end_) {
      pos_ = line_end_;
      if (pos_ < len_) {
        ++pos_;
        find_line_end();
      }
      continue;
    }
    const std::size_t take = std::min(n - out, content_end_ - pos_);
    std::memcpy(dst + out, raw_.data() + pos_, take);
    out += take;
    pos_ += take;
  }
  return out;
}

PatternTable::PatternTable() : keys_(kInitialSlots), counts_(kInitialSlots), mask_(kInitialSlots - 1) {}

// A count of 0 marks a free slot, so count must not be 0. The search for a slot ends because at
// most half of them stay in use.
void PatternTable::add(std::uint32_t key, std::uint64_t count) {
  std::size_t slot = slot_of(key, mask_);
  while (counts_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & mask_;
  if (counts_[slot] == 0) {
    keys_[slot] = key;
    // With 1024 slots the 513th key makes the table grow. Its count is stored first so that grow()
    // carries it over, and slot means nothing afterwards.
    if (++used_ * 2 > keys_.size()) {
      counts_[slot] = count;
      grow();
      return;
    }
  }
  counts_[slot] += count;
}

void PatternTable::add_columns(const char* const taxa[kTaxa], std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) add(column_key(taxa, i), 1);
}

void PatternTable::grow() {
  std::vector<std::uint32_t> old_keys(keys_.size() * 2);
  std::vector<std::uint64_t> old_counts(counts_.size() * 2);
  old_keys.swap(keys_);
  old_counts.swap(counts_);
  mask_ = keys_.size() - 1;
  // add() counts the keys anew as they move; they fill about a quarter of the doubled table, so it
  // does not grow again meanwhile.
  used_ = 0;
  for (std::size_t i = 0; i < old_keys.size(); ++i) {
    if (old_counts[i] != 0) add(old_keys[i], old_counts[i]);
  }
}

std::array<std::bitset<256>, kTaxa> PatternTable::bytes_by_taxon() const {
  std::array<std::bitset<256>, kTaxa> bytes;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (counts_[i] == 0) continue;
    for (std::size_t t = 0; t < kTaxa; ++t) bytes[t].set((keys_[i] >> (8 * t)) & 0xff);
  }
  return bytes;
}

PatternCounts PatternTable::to_pattern_counts() const {
  PatternCounts counts;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (counts_[i] == 0) continue;
    std::string pattern(kTaxa, '\0');
    for (std::size_t t = 0; t < kTaxa; ++t) pattern[t] = static_cast<char>(keys_[i] >> (8 * t));
    counts.emplace(std::move(pattern), counts_[i]);
  }
  return counts;
}

PatternCounts Getcolumns(const Alignment& alignment) {
  std::vector<SequenceCursor> cursors;
  for (std::size_t t = 0; t < kTaxa; ++t) cursors.emplace_back(*alignment.source, alignment.records[t]);
  std::vector<char> buffers(kTaxa * kColumnChunk);
  char* const taxa[kTaxa] = {&buffers[0], &buffers[kColumnChunk], &buffers[2 * kColumnChunk],
                                   &buffers[3 * kColumnChunk]};
  PatternTable table;
  // Checked along the way too, so that binary input cannot grow the table far.
  std::size_t next_check = std::size_t{1} << 16;
  for (std::uint64_t left = alignment.seq_length; left > 0;) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, kColumnChunk));
    for (std::size_t t = 0; t < kTaxa; ++t) {
      // A sequence shorter than seq_length no longer matches what was found when the alignment was
      // read.
      if (cursors[t].next(taxa[t], chunk) != chunk) throw_changed(alignment.path);
    }
    table.add_columns(taxa, chunk);
    left -= chunk;
    if (table.size() > next_check) {
      check_characters(table, alignment);
      // Each check goes through the whole table, so doubling the limit keeps the checks few.
      next_check *= 2;
    }
  }
  char spare;
  for (auto& cursor : cursors) {
    // A sequence must not be longer either; line ends left over do not count, since next() skips
    // them.
    if (cursor.next(&spare, 1) != 0) throw_changed(alignment.path);
  }
  check_characters(table, alignment);
  return table.to_pattern_counts();
}

}  // namespace vesk2
