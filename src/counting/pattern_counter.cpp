#include "vesk2/counting/pattern_counter.h"

#include <sys/mman.h>

#include <algorithm>
#include <new>

#if VESK2_WITH_X86_KERNELS
#include <immintrin.h>
#endif

#include "common/parallel.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/counting/character_check.h"

namespace vesk2 {

namespace {

using TaxonBytes = std::array<std::bitset<256>, kTaxa>;

void check_characters(const TaxonBytes& bytes, const Alignment& alignment, const Quartet& quartet) {
  std::vector<RecordBytes> records;
  for (std::size_t t = 0; t < kTaxa; ++t) records.push_back({bytes[t], &alignment.names[quartet[t]]});
  check_characters(records, alignment.path);
}

constexpr std::size_t kInitialSlots = 1024;
constexpr std::uint64_t kColumnsWorthASecondThread = std::uint64_t{1} << 22;

std::size_t slot_of(std::uint32_t key, std::size_t mask) {
  return static_cast<std::size_t>((key * 0x9E3779B1u) >> 8) & mask;
}

std::uint32_t column_key(const char* const taxa[kTaxa], std::size_t i) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(taxa[0][i])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(taxa[1][i])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(taxa[2][i])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(taxa[3][i])) << 24;
}

[[noreturn]] void throw_changed(const std::string& path) { throw InputError(message::changed_while_read(path)); }

constexpr std::size_t kCountLanes = PatternTable::kCountLanes;
constexpr std::size_t kCodeKeys = PatternTable::kCodeKeys;
constexpr std::size_t kConstantKeyStep = 0x1111;  // the key of a column of code c is c * this

#if VESK2_WITH_X86_KERNELS
// Counts n columns from their 16-bit keys, going round the lanes.
inline void count_keys(const std::uint16_t* keys, std::size_t n, std::uint64_t* counts) {
  std::size_t j = 0;
  for (; j + kCountLanes <= n; j += kCountLanes) {
    for (std::size_t lane = 0; lane < kCountLanes; ++lane) ++counts[lane * kCodeKeys + keys[j + lane]];
  }
  for (; j < n; ++j) ++counts[keys[j]];
}

// Most columns of an alignment show one character throughout: those are
// counted a character at a time, by popcount.
VESK2_TARGET_AVX512 inline void count_constant_columns(__mmask64 constant, __m512i code, std::size_t assigned,
                                                       std::uint64_t* counts) {
  if (constant == 0) return;
  for (std::size_t c = 0; c < assigned; ++c) {
    const __mmask64 showing_c = _mm512_mask_cmpeq_epi8_mask(constant, code, _mm512_set1_epi8(static_cast<char>(c)));
    counts[c * kConstantKeyStep] += static_cast<std::uint64_t>(_mm_popcnt_u64(showing_c));
  }
}

// Counts the other columns one by one, from their 16-bit keys.
VESK2_TARGET_AVX512 inline void count_varied_columns(__mmask64 varied, const __m512i code[kTaxa],
                                                     std::uint64_t* counts) {
  // Byte j of `low` and of `high` make key j, in column order.
  alignas(64) static constexpr unsigned char kInterleave[2][64] = {
      {0,  64, 1,  65, 2,  66, 3,  67, 4,  68, 5,  69, 6,  70, 7,  71, 8,  72, 9,  73, 10, 74,
       11, 75, 12, 76, 13, 77, 14, 78, 15, 79, 16, 80, 17, 81, 18, 82, 19, 83, 20, 84, 21, 85,
       22, 86, 23, 87, 24, 88, 25, 89, 26, 90, 27, 91, 28, 92, 29, 93, 30, 94, 31, 95},
      {32, 96,  33, 97,  34, 98,  35, 99,  36, 100, 37, 101, 38, 102, 39, 103, 40, 104, 41, 105, 42, 106,
       43, 107, 44, 108, 45, 109, 46, 110, 47, 111, 48, 112, 49, 113, 50, 114, 51, 115, 52, 116, 53, 117,
       54, 118, 55, 119, 56, 120, 57, 121, 58, 122, 59, 123, 60, 124, 61, 125, 62, 126, 63, 127}};
  // Codes are below 16, so shifting 16-bit lanes by 4 moves no bits across bytes.
  const __m512i low = _mm512_or_si512(code[0], _mm512_slli_epi16(code[1], 4));
  const __m512i high = _mm512_or_si512(code[2], _mm512_slli_epi16(code[3], 4));
  const auto varied_first = static_cast<__mmask32>(varied);
  const auto varied_second = static_cast<__mmask32>(varied >> 32);
  const __m512i keys_first = _mm512_permutex2var_epi8(low, _mm512_load_si512(kInterleave[0]), high);
  const __m512i keys_second = _mm512_permutex2var_epi8(low, _mm512_load_si512(kInterleave[1]), high);
  alignas(64) std::uint16_t keys[96];  // room for a whole second store after up to 32 keys
  _mm512_store_si512(keys, _mm512_maskz_compress_epi16(varied_first, keys_first));
  _mm512_storeu_si512(keys + _mm_popcnt_u32(varied_first), _mm512_maskz_compress_epi16(varied_second, keys_second));
  count_keys(keys, static_cast<std::size_t>(_mm_popcnt_u64(varied)), counts);
}

// Counts the columns from i on, up to 64 a round, while every byte is ASCII
// and has a code; returns the start of the round that held one that has not.
// `codes` maps the 128 ASCII bytes to codes, or to a value with the high bit
// set; `assigned` codes are in use. The last round of a stretch loads only
// what is left of it.
VESK2_TARGET_AVX512 std::size_t count_coded_avx512(const unsigned char* const taxa[kTaxa], std::size_t i, std::size_t n,
                                                   const unsigned char* codes, std::size_t assigned,
                                                   std::uint64_t* counts) {
  const __m512i codes_low = _mm512_load_si512(codes);
  const __m512i codes_high = _mm512_load_si512(codes + 64);
  const __m512i high_bit = _mm512_set1_epi8(static_cast<char>(0x80));
  while (i < n) {
    const std::size_t width = std::min<std::size_t>(64, n - i);
    const __mmask64 loaded = width == 64 ? ~__mmask64{0} : (__mmask64{1} << width) - 1;
    __m512i code[kTaxa];
    __m512i unusable = _mm512_setzero_si512();
    for (std::size_t t = 0; t < kTaxa; ++t) {
      const __m512i bytes = _mm512_maskz_loadu_epi8(loaded, taxa[t] + i);
      code[t] = _mm512_permutex2var_epi8(codes_low, bytes, codes_high);
      unusable = _mm512_ternarylogic_epi64(unusable, bytes, code[t], 0xfe);
    }
    if (_mm512_mask_test_epi8_mask(loaded, unusable, high_bit) != 0) break;
    __mmask64 constant = loaded;
    for (std::size_t t = 1; t < kTaxa; ++t) constant = _mm512_mask_cmpeq_epi8_mask(constant, code[0], code[t]);
    count_constant_columns(constant, code[0], assigned, counts);
    count_varied_columns(loaded & ~constant, code, counts);
    i += width;
  }
  return i;
}

// The rows of 16 codes that hold at least one code, as pshufb tables.
struct CodeRows {
  __m256i table[8];
  __m256i high_nibble[8];
  std::size_t count = 0;
};

VESK2_TARGET_AVX2 inline CodeRows code_rows(const unsigned char* codes) {
  CodeRows rows;
  for (unsigned row = 0; row < 8; ++row) {
    const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(codes + 16 * row));
    if (_mm_movemask_epi8(table) == 0xffff) continue;  // no byte of the row has a code
    rows.table[rows.count] = _mm256_broadcastsi128_si256(table);
    rows.high_nibble[rows.count] = _mm256_set1_epi8(static_cast<char>(row));
    ++rows.count;
  }
  return rows;
}

// Codes of 32 bytes: each byte's row picks the table its low nibble indexes.
// Bytes of rows without codes, bytes above ASCII among them, get the high bit.
VESK2_TARGET_AVX2 inline __m256i codes_of(__m256i bytes, const CodeRows& rows) {
  const __m256i nibble = _mm256_set1_epi8(0x0f);
  const __m256i low = _mm256_and_si256(bytes, nibble);
  const __m256i high = _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble);
  __m256i code = _mm256_set1_epi8(static_cast<char>(0x80));
  for (std::size_t r = 0; r < rows.count; ++r) {
    const __m256i in_row = _mm256_cmpeq_epi8(high, rows.high_nibble[r]);
    code = _mm256_blendv_epi8(code, _mm256_shuffle_epi8(rows.table[r], low), in_row);
  }
  return code;
}

// Counts whole rounds of 32 columns from i on while every byte has a code;
// returns where it stopped, for the portable loop to go on from.
VESK2_TARGET_AVX2 std::size_t count_coded_avx2(const unsigned char* const taxa[kTaxa], std::size_t i, std::size_t n,
                                               const unsigned char* codes, std::uint64_t* counts) {
  const CodeRows rows = code_rows(codes);
  alignas(32) std::uint16_t keys[32];
  for (; i + 32 <= n; i += 32) {
    __m256i code[kTaxa];
    __m256i unusable = _mm256_setzero_si256();
    for (std::size_t t = 0; t < kTaxa; ++t) {
      code[t] = codes_of(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(taxa[t] + i)), rows);
      unusable = _mm256_or_si256(unusable, code[t]);
    }
    if (_mm256_movemask_epi8(unusable) != 0) break;
    // As in the AVX-512 kernel; the keys come out of the unpacks in another
    // order than the columns', which a count does not see.
    const __m256i low = _mm256_or_si256(code[0], _mm256_slli_epi16(code[1], 4));
    const __m256i high = _mm256_or_si256(code[2], _mm256_slli_epi16(code[3], 4));
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys), _mm256_unpacklo_epi8(low, high));
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys + 16), _mm256_unpackhi_epi8(low, high));
    count_keys(keys, 32, counts);
  }
  return i;
}
#endif

}  // namespace

PatternHash::PatternHash() : keys_(kInitialSlots), counts_(kInitialSlots), mask_(kInitialSlots - 1) {}

void PatternHash::add(std::uint32_t key, std::uint64_t count) {
  std::size_t slot = slot_of(key, mask_);
  while (counts_[slot] != 0 && keys_[slot] != key) slot = (slot + 1) & mask_;
  if (counts_[slot] == 0) {
    keys_[slot] = key;
    if (++used_ * 2 > keys_.size()) {
      counts_[slot] = count;
      grow();
      return;
    }
  }
  counts_[slot] += count;
}

void PatternHash::grow() {
  std::vector<std::uint32_t> old_keys(keys_.size() * 2);
  std::vector<std::uint64_t> old_counts(counts_.size() * 2);
  old_keys.swap(keys_);
  old_counts.swap(counts_);
  mask_ = keys_.size() - 1;
  used_ = 0;
  for (std::size_t i = 0; i < old_keys.size(); ++i) {
    if (old_counts[i] != 0) add(old_keys[i], old_counts[i]);
  }
}

// The counters come straight from the kernel as zero pages, so only the few
// pages of the patterns that occur are ever touched. Zeroing them all would
// cost more than counting a small alignment.
void PatternTable::UnmapCounts::operator()(std::uint64_t* counts) const { ::munmap(counts, kCodedCountsBytes); }

PatternTable::PatternTable(SimdKernel kernel) : kernel_(kernel) {
  void* counts = ::mmap(nullptr, kCodedCountsBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (counts == MAP_FAILED) throw std::bad_alloc();
  coded_counts_.reset(static_cast<std::uint64_t*>(counts));
  for (auto& codes : shifted_code_) codes.fill(kNoCode);
  ascii_code_.fill(kNoAsciiCode);
}

void PatternTable::add_columns(const char* const taxa[kTaxa], std::size_t n) {
  const unsigned char* const bytes[kTaxa] = {
      reinterpret_cast<const unsigned char*>(taxa[0]), reinterpret_cast<const unsigned char*>(taxa[1]),
      reinterpret_cast<const unsigned char*>(taxa[2]), reinterpret_cast<const unsigned char*>(taxa[3])};
  std::size_t i = coded_ ? add_coded(bytes, n) : 0;
  for (; i < n; ++i) hash_.add(column_key(taxa, i), 1);
}

// Counts columns from i on until one holds a byte that has no code yet;
// returns where it stopped. The hot loop of the whole program.
std::size_t PatternTable::count_coded(const unsigned char* const taxa[kTaxa], std::size_t i, std::size_t n) {
#if VESK2_WITH_X86_KERNELS
  if (kernel_ == SimdKernel::kAvx512) {
    i = count_coded_avx512(taxa, i, n, ascii_code_.data(), codes_, coded_counts_.get());
  } else if (kernel_ == SimdKernel::kAvx2) {
    i = count_coded_avx2(taxa, i, n, ascii_code_.data(), coded_counts_.get());
  }
#endif
  return count_coded_bytewise(taxa, i, n);
}

std::size_t PatternTable::count_coded_bytewise(const unsigned char* const taxa[kTaxa], std::size_t i, std::size_t n) {
  const unsigned char* const a = taxa[0];
  const unsigned char* const b = taxa[1];
  const unsigned char* const c = taxa[2];
  const unsigned char* const d = taxa[3];
  const std::uint32_t* const code_a = shifted_code_[0].data();
  const std::uint32_t* const code_b = shifted_code_[1].data();
  const std::uint32_t* const code_c = shifted_code_[2].data();
  const std::uint32_t* const code_d = shifted_code_[3].data();
  std::uint64_t* const counts = coded_counts_.get();
  auto key = [&](std::size_t j) { return code_a[a[j]] | code_b[b[j]] | code_c[c[j]] | code_d[d[j]]; };
  // One column per lane a round, which also shares the check's instructions.
  static_assert(kCountLanes == 4);
  for (; i + 4 <= n; i += 4) {
    const std::uint32_t k0 = key(i), k1 = key(i + 1), k2 = key(i + 2), k3 = key(i + 3);
    if ((k0 | k1 | k2 | k3) >= kNoCode) break;
    ++counts[k0];
    ++counts[kCodeKeys + k1];
    ++counts[2 * kCodeKeys + k2];
    ++counts[3 * kCodeKeys + k3];
  }
  for (; i < n; ++i) {
    const std::uint32_t k = key(i);
    if (k >= kNoCode) break;
    ++counts[k];
  }
  return i;
}

// Returns the number of columns counted: n, or fewer when the codes ran out.
std::size_t PatternTable::add_coded(const unsigned char* const taxa[kTaxa], std::size_t n) {
  for (std::size_t i = count_coded(taxa, 0, n); i < n; i = count_coded(taxa, i, n)) {
    if (!assign_codes(taxa, i)) {
      move_codes_to_hash();
      return i;
    }
  }
  return n;
}

bool PatternTable::assign_codes(const unsigned char* const taxa[kTaxa], std::size_t column) {
  for (std::size_t t = 0; t < kTaxa; ++t) {
    const unsigned char byte = taxa[t][column];
    if (shifted_code_[0][byte] != kNoCode) continue;
    if (codes_ == kCodes) return false;
    byte_of_code_[codes_] = byte;
    if (byte < ascii_code_.size()) ascii_code_[byte] = static_cast<unsigned char>(codes_);
    for (std::size_t u = 0; u < kTaxa; ++u) shifted_code_[u][byte] = static_cast<std::uint32_t>(codes_ << (4 * u));
    ++codes_;
  }
  return true;
}

bool PatternTable::has_assigned_codes_only(std::uint32_t code_key) const {
  for (std::size_t t = 0; t < kTaxa; ++t) {
    if (((code_key >> (4 * t)) & 15) >= codes_) return false;
  }
  return true;
}

std::uint32_t PatternTable::key_of_code_key(std::uint32_t code_key) const {
  std::uint32_t key = 0;
  for (std::size_t t = 0; t < kTaxa; ++t) key |= std::uint32_t{byte_of_code_[(code_key >> (4 * t)) & 15]} << (8 * t);
  return key;
}

void PatternTable::move_codes_to_hash() {
  for_each([&](std::uint32_t key, std::uint64_t count) { hash_.add(key, count); });
  coded_ = false;
  coded_counts_.reset();
}

template <typename Visit>
void PatternTable::for_each(Visit visit) const {
  if (!coded_) {
    hash_.for_each(visit);
    return;
  }
  for (std::uint32_t code_key = 0; code_key < kCodeKeys; ++code_key) {
    if (!has_assigned_codes_only(code_key)) continue;  // never counted, and its page never touched
    std::uint64_t count = 0;
    for (std::size_t lane = 0; lane < kCountLanes; ++lane) count += coded_counts_[lane * kCodeKeys + code_key];
    if (count != 0) visit(key_of_code_key(code_key), count);
  }
}

std::array<std::bitset<256>, kTaxa> PatternTable::bytes_by_taxon() const {
  std::array<std::bitset<256>, kTaxa> bytes;
  for_each([&](std::uint32_t key, std::uint64_t) {
    for (std::size_t t = 0; t < kTaxa; ++t) bytes[t].set((key >> (8 * t)) & 0xff);
  });
  return bytes;
}

void PatternTable::add_to(PatternCounts& counts) const {
  for_each([&](std::uint32_t key, std::uint64_t count) {
    std::string pattern(kTaxa, '\0');
    for (std::size_t t = 0; t < kTaxa; ++t) pattern[t] = static_cast<char>(key >> (8 * t));
    counts[pattern] += count;
  });
}

namespace {

// Counts `columns` columns from column `first` on. Throws like Getcolumns.
PatternTable count_columns(const Alignment& alignment, const Quartet& quartet, std::uint64_t first,
                           std::uint64_t columns, Progress* progress) {
  std::vector<SequenceCursor> cursors;
  for (const std::size_t record : quartet) cursors.emplace_back(*alignment.source, alignment.records[record], first);
  PatternTable table;
  // Checked along the way too, so that binary input cannot grow the table far.
  std::size_t next_check = std::size_t{1} << 16;
  for (std::uint64_t left = columns; left > 0;) {
    // Counted straight from the cursors' blocks, as far as all four reach.
    const char* taxa[kTaxa];
    std::uint64_t stretch = left;
    for (std::size_t t = 0; t < kTaxa; ++t) {
      const std::string_view span = cursors[t].peek();
      taxa[t] = span.data();
      stretch = std::min<std::uint64_t>(stretch, span.size());
    }
    if (stretch == 0) throw_changed(alignment.path);
    const std::size_t n = static_cast<std::size_t>(stretch);
    table.add_columns(taxa, n);
    for (auto& cursor : cursors) cursor.advance(n);
    left -= n;
    if (progress != nullptr) progress->counting(static_cast<unsigned>((columns - left) * 100 / columns));
    if (table.hashed_patterns() > next_check) {
      check_characters(table.bytes_by_taxon(), alignment, quartet);
      next_check *= 2;
    }
  }
  if (first + columns == alignment.seq_length) {
    for (auto& cursor : cursors) {
      if (!cursor.peek().empty()) throw_changed(alignment.path);
    }
  }
  return table;
}

// Counts the two halves of a long alignment at once, one on each core.
std::array<PatternTable, 2> count_halves(const Alignment& alignment, const Quartet& quartet, Progress* progress) {
  const std::uint64_t half = alignment.seq_length / 2;
  std::array<PatternTable, 2> tables;
  run_both([&] { tables[0] = count_columns(alignment, quartet, 0, half, progress); },
           [&] { tables[1] = count_columns(alignment, quartet, half, alignment.seq_length - half, nullptr); });
  return tables;
}

}  // namespace

PatternCounts count_patterns(const Alignment& alignment, const Quartet& quartet, const CountOptions& options) {
  std::vector<PatternTable> tables;
  if (options.threads > 1 && alignment.seq_length >= kColumnsWorthASecondThread) {
    for (auto& table : count_halves(alignment, quartet, options.progress)) tables.push_back(std::move(table));
  } else {
    tables.push_back(count_columns(alignment, quartet, 0, alignment.seq_length, options.progress));
  }
  TaxonBytes bytes;
  for (const auto& table : tables) {
    const TaxonBytes more = table.bytes_by_taxon();
    for (std::size_t t = 0; t < kTaxa; ++t) bytes[t] |= more[t];
  }
  check_characters(bytes, alignment, quartet);
  PatternCounts counts;
  for (const auto& table : tables) table.add_to(counts);
  return counts;
}

}  // namespace vesk2
