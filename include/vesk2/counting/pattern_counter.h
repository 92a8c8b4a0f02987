#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/alignment/sequence_cursor.h"
#include "vesk2/common/quartet.h"
#include "vesk2/common/simd_kernel.h"
#include "vesk2/counting/character_check.h"

namespace vesk2 {

// Column pattern of a quartet (one byte each, in the quartet's order) ->
// number of columns showing it. Ordered by unsigned byte comparison.
using PatternCounts = std::map<std::string, std::uint64_t>;

// Open-addressing table of 4-byte column patterns, for any bytes at all.
class PatternHash {
 public:
  PatternHash();
  void add(std::uint32_t key, std::uint64_t count);
  std::size_t size() const { return used_; }
  template <typename Visit>
  void for_each(Visit visit) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (counts_[i] != 0) visit(keys_[i], counts_[i]);
    }
  }

 private:
  void grow();

  std::vector<std::uint32_t> keys_;
  std::vector<std::uint64_t> counts_;  // 0 marks an empty slot
  std::size_t mask_;
  std::size_t used_ = 0;
};

// Counts column patterns. While the sequences use at most 16 different bytes
// (DNA does, soft-masked or not) each byte gets a 4-bit code and a column is
// one increment in a direct table; past that it falls back to PatternHash.
class PatternTable {
 public:
  explicit PatternTable(SimdKernel kernel = fastest_simd_kernel());
  // Counts the columns 0 to n-1 of the four taxa's characters.
  void add_columns(const char* const taxa[kTaxa], std::size_t n);
  // Distinct patterns held in the fallback table (0 while codes suffice).
  std::size_t hashed_patterns() const { return hash_.size(); }
  // Adds every pattern's count to `counts`.
  void add_to(PatternCounts& counts) const;
  // The bytes met at each taxon's place in the patterns.
  std::array<std::bitset<256>, kTaxa> bytes_by_taxon() const;

  // Column keys go round this many tables of counters, so that a run of equal
  // columns is not one long chain of increments of the same counter.
  static constexpr std::size_t kCountLanes = 4;
  static constexpr std::size_t kCodeKeys = std::size_t{1} << (4 * kTaxa);

 private:
  static constexpr std::size_t kCodedCountsBytes = kCountLanes * kCodeKeys * sizeof(std::uint64_t);
  static constexpr std::size_t kCodes = 16;
  static constexpr std::uint32_t kNoCode = 1u << 16;

  std::size_t add_coded(const unsigned char* const taxa[kTaxa], std::size_t n);
  std::size_t count_coded(const unsigned char* const taxa[kTaxa], std::size_t i, std::size_t n);
  std::size_t count_coded_bytewise(const unsigned char* const taxa[kTaxa], std::size_t i, std::size_t n);
  bool assign_codes(const unsigned char* const taxa[kTaxa], std::size_t column);
  bool has_assigned_codes_only(std::uint32_t code_key) const;
  std::uint32_t key_of_code_key(std::uint32_t code_key) const;
  void move_codes_to_hash();
  template <typename Visit>
  void for_each(Visit visit) const;

  SimdKernel kernel_;
  // Code of each byte, already shifted to its taxon's 4 bits, or kNoCode.
  std::array<std::array<std::uint32_t, 256>, kTaxa> shifted_code_;
  // Code of each ASCII byte, unshifted, or kNoAsciiCode: the wide kernel's table.
  static constexpr unsigned char kNoAsciiCode = 0x80;
  alignas(64) std::array<unsigned char, 128> ascii_code_;
  std::array<unsigned char, kCodes> byte_of_code_{};
  std::size_t codes_ = 0;
  bool coded_ = true;
  struct UnmapCounts {
    void operator()(std::uint64_t* counts) const;
  };
  // By count lane, then by 16-bit code key.
  std::unique_ptr<std::uint64_t[], UnmapCounts> coded_counts_;
  PatternHash hash_;
};

struct CountOptions {
  Progress* progress = nullptr;
  unsigned threads = 1;  // 1: no thread is started
};

// Counts the column patterns of the quartet's records of `alignment`, each
// pattern's bytes in the quartet's order. Throws InputError if the file no
// longer matches what the reader found, or if those sequences hold a CR
// inside a line, a binary byte, or more than kMaxCharacters different
// characters.
PatternCounts count_patterns(const Alignment& alignment, const Quartet& quartet, const CountOptions& options = {});

}  // namespace vesk2
