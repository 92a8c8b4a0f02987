#include "vesk2/counting/site_matrix.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

#if VESK2_WITH_X86_KERNELS
#include <immintrin.h>
#endif

#include "common/parallel.h"
#include "vesk2/alignment/sequence_cursor.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/counting/character_check.h"

namespace vesk2 {
namespace {

// What the rows of one stretch of columns may take, over all taxa and all
// the parts read at once; the cursors' blocks take as much again.
constexpr std::size_t kStretchBytes = std::size_t{1} << 23;
constexpr std::size_t kCodeKeys = std::size_t{1} << 16;
constexpr std::size_t kDirectCodes = 16;
constexpr std::size_t kInitialSlots = 1024;

std::uint64_t hash_column(const unsigned char* bytes, std::size_t n, std::uint32_t locus) {
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ locus;
  auto mix = [&](std::uint64_t word) {
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 29;
  };
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    mix(word);
  }
  if (i < n) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes + i, n - i);
    mix(word);
  }
  return hash ^ (hash >> 32);
}

// out[i * rows + r] = map(in[r * columns + i]), in tiles that stay in cache.
template <typename Map>
void transpose(const unsigned char* in, std::size_t rows, std::size_t columns, unsigned char* out, Map map) {
  constexpr std::size_t kTile = 32;
  for (std::size_t r0 = 0; r0 < rows; r0 += kTile) {
    const std::size_t r_end = std::min(rows, r0 + kTile);
    for (std::size_t i0 = 0; i0 < columns; i0 += kTile) {
      const std::size_t i_end = std::min(columns, i0 + kTile);
      for (std::size_t r = r0; r < r_end; ++r) {
        for (std::size_t i = i0; i < i_end; ++i) out[i * rows + r] = map(in[r * columns + i]);
      }
    }
  }
}

unsigned char same(unsigned char byte) { return byte; }

// The distinct columns of `taxa` bytes and a locus in the order first met,
// each with the sites that show it, held a block of columns at a time.
class ColumnSet {
 public:
  explicit ColumnSet(std::size_t taxa) : taxa_(taxa), slots_(kInitialSlots), mask_(kInitialSlots - 1) {}

  void add(const unsigned char* bytes, std::uint32_t locus, std::uint64_t weight) {
    add(bytes, locus, hash_column(bytes, taxa_, locus), weight);
  }

  // Columns of `later` not met here go after those met here, so two parts
  // joined keep the order of the whole. Each block of `later` is let go once
  // taken, so that the two together hold little more than the whole.
  void add_all(ColumnSet& later) {
    for (std::size_t j = 0; j < later.size(); ++j) {
      add(later.column(j), later.loci_[j], later.hashes_[j], later.weights_[j]);
      if ((j + 1) % SiteMatrix::kBlockColumns == 0 || j + 1 == later.size()) {
        later.release_block(j / SiteMatrix::kBlockColumns);
      }
    }
  }

  std::size_t size() const { return weights_.size(); }
  std::uint64_t held_bytes() const {
    return blocks_.size() * SiteMatrix::kBlockColumns * taxa_ + size() * (8 + 4 + 8) + slots_.size() * 4;
  }
  std::size_t blocks() const { return blocks_.size(); }
  const unsigned char* column(std::size_t j) const {
    return blocks_[j / SiteMatrix::kBlockColumns].get() + j % SiteMatrix::kBlockColumns * taxa_;
  }
  const unsigned char* block(std::size_t b) const { return blocks_[b].get(); }
  void release_block(std::size_t b) { blocks_[b].reset(); }
  std::vector<std::uint64_t> take_weights() { return std::move(weights_); }
  std::vector<std::uint32_t> take_loci() { return std::move(loci_); }

 private:
  void add(const unsigned char* bytes, std::uint32_t locus, std::uint64_t hash, std::uint64_t weight) {
    for (std::size_t slot = hash & mask_;; slot = (slot + 1) & mask_) {
      const std::uint32_t held = slots_[slot];
      if (held == 0) {
        slots_[slot] = append(bytes, locus, hash, weight);
        if (size() * 2 > slots_.size()) grow();
        return;
      }
      if (hashes_[held - 1] == hash && loci_[held - 1] == locus && std::memcmp(column(held - 1), bytes, taxa_) == 0) {
        weights_[held - 1] += weight;
        return;
      }
    }
  }

  // Returns the new column's slot entry, its index + 1.
  std::uint32_t append(const unsigned char* bytes, std::uint32_t locus, std::uint64_t hash, std::uint64_t weight) {
    if (size() == std::numeric_limits<std::uint32_t>::max() - 1) throw std::length_error("too many unique columns");
    if (size() % SiteMatrix::kBlockColumns == 0) {
      blocks_.emplace_back(new unsigned char[SiteMatrix::kBlockColumns * taxa_]);
    }
    weights_.push_back(weight);
    loci_.push_back(locus);
    hashes_.push_back(hash);
    std::memcpy(const_cast<unsigned char*>(column(size() - 1)), bytes, taxa_);
    return static_cast<std::uint32_t>(size());
  }

  void grow() {
    slots_.assign(slots_.size() * 2, 0);
    mask_ = slots_.size() - 1;
    for (std::size_t j = 0; j < size(); ++j) {
      std::size_t slot = hashes_[j] & mask_;
      while (slots_[slot] != 0) slot = (slot + 1) & mask_;
      slots_[slot] = static_cast<std::uint32_t>(j + 1);
    }
  }

  std::size_t taxa_;
  std::vector<std::unique_ptr<unsigned char[]>> blocks_;
  std::vector<std::uint64_t> weights_;
  std::vector<std::uint32_t> loci_;
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> slots_;  // a column's index + 1, or 0 for an empty slot
  std::size_t mask_;
};

[[noreturn]] void throw_changed(const std::string& path) { throw InputError(message::changed_while_read(path)); }

// The records' characters from column `first` on, `count` of them, each
// record read through its own cursor.
class FileRows {
 public:
  FileRows(const Alignment& alignment, std::uint64_t first, std::uint64_t count, std::size_t stretch_bytes)
      : alignment_(alignment), last_(first + count == alignment.seq_length) {
    const std::size_t block = std::clamp<std::size_t>(
        stretch_bytes / std::max<std::size_t>(1, alignment.records.size()), 4096, SequenceCursor::kDefaultBlock);
    cursors_.reserve(alignment.records.size());
    for (const RecordExtent& record : alignment.records) cursors_.emplace_back(*alignment.source, record, first, block);
  }

  void fill(std::size_t t, unsigned char* out, std::size_t n) {
    while (n > 0) {
      const std::string_view span = cursors_[t].peek();
      if (span.empty()) throw_changed(alignment_.path);
      const std::size_t part = std::min(n, span.size());
      std::memcpy(out, span.data(), part);
      cursors_[t].advance(part);
      out += part;
      n -= part;
    }
  }

  void finish() {
    if (!last_) return;
    for (auto& cursor : cursors_) {
      if (!cursor.peek().empty()) throw_changed(alignment_.path);
    }
  }

 private:
  const Alignment& alignment_;
  bool last_;
  std::vector<SequenceCursor> cursors_;
};

class MemoryRows {
 public:
  MemoryRows(const std::vector<std::string>& sequences, std::uint64_t first)
      : sequences_(sequences), next_(sequences.size(), first) {}

  void fill(std::size_t t, unsigned char* out, std::size_t n) {
    std::memcpy(out, sequences_[t].data() + next_[t], n);
    next_[t] += n;
  }

  void finish() {}

 private:
  const std::vector<std::string>& sequences_;
  std::vector<std::uint64_t> next_;
};

// `loci`, null for none, holds the locus of each of the `count` sites.
template <typename Rows>
ColumnSet collect_columns(Rows rows, std::size_t taxa, std::uint64_t count, const std::uint32_t* loci,
                          std::size_t stretch_bytes, Progress* progress) {
  const std::size_t width =
      static_cast<std::size_t>(std::min<std::uint64_t>(count, std::max<std::size_t>(64, stretch_bytes / taxa)));
  std::vector<unsigned char> by_taxon(taxa * width);
  std::vector<unsigned char> by_column(taxa * width);
  ColumnSet columns(taxa);
  for (std::uint64_t done = 0; done < count;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(width, count - done));
    for (std::size_t t = 0; t < taxa; ++t) rows.fill(t, &by_taxon[t * n], n);
    transpose(by_taxon.data(), taxa, n, by_column.data(), same);
    for (std::size_t i = 0; i < n; ++i) columns.add(&by_column[i * taxa], loci == nullptr ? 0 : loci[done + i], 1);
    done += n;
    if (progress != nullptr) progress->counting(static_cast<unsigned>(done * 100 / count));
  }
  rows.finish();
  return columns;
}

// The columns from `first` on, `count` of them, in `parts` parts read at
// once, each on a thread of its own: the first part's columns, then those met
// only in the next, and so on, as one pass finds. Only the first part tells
// its progress.
template <typename MakeRows>
ColumnSet collect_parts(const MakeRows& make_rows, std::size_t taxa, std::uint64_t first, std::uint64_t count,
                        const std::uint32_t* loci, unsigned parts, std::size_t stretch_bytes, Progress* progress) {
  const std::uint32_t* own_loci = loci == nullptr ? nullptr : loci + first;
  if (parts < 2) {
    return collect_columns(make_rows(first, count, stretch_bytes), taxa, count, own_loci, stretch_bytes, progress);
  }
  const unsigned first_parts = parts / 2;
  const std::uint64_t first_count = count * first_parts / parts;
  ColumnSet earlier(taxa);
  ColumnSet later(taxa);
  run_both(
      [&] { earlier = collect_parts(make_rows, taxa, first, first_count, loci, first_parts, stretch_bytes, progress); },
      [&] {
        later = collect_parts(make_rows, taxa, first + first_count, count - first_count, loci, parts - first_parts,
                              stretch_bytes, nullptr);
      });
  earlier.add_all(later);
  return earlier;
}

// As many parts as threads may be started, each of one site at least.
template <typename MakeRows>
ColumnSet collect_all_columns(MakeRows make_rows, std::size_t taxa, std::uint64_t sites,
                              const std::vector<std::uint32_t>& locus_of_site, const CountOptions& options) {
  if (!locus_of_site.empty() && locus_of_site.size() != sites) throw std::invalid_argument("a locus for each site");
  const std::uint32_t* loci = locus_of_site.empty() ? nullptr : locus_of_site.data();
  const auto parts = static_cast<unsigned>(std::clamp<std::uint64_t>(sites, 1, std::max(1u, options.threads)));
  return collect_parts(make_rows, taxa, 0, sites, loci, parts, kStretchBytes / parts, options.progress);
}

// Counters of one quartet's 16-bit keys, one set a thread, left zero after use.
std::uint64_t* key_counters() {
  thread_local std::vector<std::uint64_t> counters(kCodeKeys);
  return counters.data();
}

using Rows = std::array<const unsigned char*, kTaxa>;

void count_keys_portable(const Rows& rows, const std::uint64_t* weights, std::size_t j, std::size_t n,
                         std::uint64_t* counters) {
  for (; j < n; ++j) {
    counters[rows[0][j] | rows[1][j] << 4 | rows[2][j] << 8 | rows[3][j] << 12] += weights[j];
  }
}

#if VESK2_WITH_X86_KERNELS
// The keys of 32 columns at a time, as the counting kernels make them, but
// put back in column order so that each meets its column's weight.
VESK2_TARGET_AVX2 std::size_t count_keys_avx2(const Rows& rows, const std::uint64_t* weights, std::size_t n,
                                              std::uint64_t* counters) {
  alignas(32) std::uint16_t keys[32];
  std::size_t j = 0;
  for (; j + 32 <= n; j += 32) {
    __m256i code[kTaxa];
    for (std::size_t t = 0; t < kTaxa; ++t) code[t] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[t] + j));
    // Codes are below 16, so shifting 16-bit lanes by 4 moves no bits across bytes.
    const __m256i low = _mm256_permute4x64_epi64(_mm256_or_si256(code[0], _mm256_slli_epi16(code[1], 4)), 0xd8);
    const __m256i high = _mm256_permute4x64_epi64(_mm256_or_si256(code[2], _mm256_slli_epi16(code[3], 4)), 0xd8);
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys), _mm256_unpacklo_epi8(low, high));
    _mm256_store_si256(reinterpret_cast<__m256i*>(keys + 16), _mm256_unpackhi_epi8(low, high));
    for (std::size_t k = 0; k < 32; ++k) counters[keys[k]] += weights[j + k];
  }
  return j;
}
#endif

// The AVX-512 kernel's wider rounds gain nothing here, where the counter
// increments set the pace, so it counts as the AVX2 one does.
void count_keys(const Rows& rows, const std::uint64_t* weights, std::size_t n, std::uint64_t* counters,
                [[maybe_unused]] SimdKernel kernel) {
  std::size_t j = 0;
#if VESK2_WITH_X86_KERNELS
  if (kernel != SimdKernel::kPortable) j = count_keys_avx2(rows, weights, n, counters);
#endif
  count_keys_portable(rows, weights, j, n, counters);
}

// Moves the counts into patterns, visiting only keys of codes each taxon
// shows, in the order of their bytes; leaves the counters zero.
PatternCounts take_counts(std::uint64_t* counters, const std::array<std::uint64_t, kTaxa>& codes_of_taxon,
                          const unsigned char* byte_of_code) {
  PatternCounts counts;
  std::string pattern(kTaxa, '\0');
  auto each_code = [](std::uint64_t codes, auto visit) {
    for (; codes != 0; codes &= codes - 1) visit(static_cast<unsigned>(__builtin_ctzll(codes)));
  };
  each_code(codes_of_taxon[0], [&](unsigned c0) {
    pattern[0] = static_cast<char>(byte_of_code[c0]);
    each_code(codes_of_taxon[1], [&](unsigned c1) {
      pattern[1] = static_cast<char>(byte_of_code[c1]);
      each_code(codes_of_taxon[2], [&](unsigned c2) {
        pattern[2] = static_cast<char>(byte_of_code[c2]);
        each_code(codes_of_taxon[3], [&](unsigned c3) {
          std::uint64_t& count = counters[c0 | c1 << 4 | c2 << 8 | c3 << 12];
          if (count == 0) return;
          pattern[3] = static_cast<char>(byte_of_code[c3]);
          counts.emplace_hint(counts.end(), pattern, count);
          count = 0;
        });
      });
    });
  });
  return counts;
}

}  // namespace

class SiteMatrix::Builder {
 public:
  // Codes the columns: checks the bytes each record shows, gives the bytes
  // codes in byte order, and turns each block to rows of codes.
  static SiteMatrix assemble(ColumnSet columns, std::size_t taxa, std::uint64_t sites, bool with_loci,
                             const std::vector<const std::string*>& names, const std::string& path) {
    std::vector<RecordBytes> records(taxa);
    for (std::size_t t = 0; t < taxa; ++t) records[t].name = names[t];
    mark_bytes(columns, records);
    check_characters(records, path);

    SiteMatrix matrix;
    matrix.taxa_ = taxa;
    matrix.sites_ = sites;
    std::bitset<256> all;
    for (const RecordBytes& record : records) all |= record.bytes;
    std::array<unsigned char, 256> code_of{};
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (!all[byte]) continue;
      code_of[byte] = static_cast<unsigned char>(matrix.byte_of_code_.size());
      matrix.byte_of_code_.push_back(static_cast<unsigned char>(byte));
    }
    for (const RecordBytes& record : records) {
      std::uint64_t codes = 0;
      for (std::size_t c = 0; c < matrix.byte_of_code_.size(); ++c) {
        if (record.bytes[matrix.byte_of_code_[c]]) codes |= std::uint64_t{1} << c;
      }
      matrix.codes_of_taxon_.push_back(codes);
    }
    const std::size_t unique = columns.size();
    for (std::size_t b = 0; b < columns.blocks(); ++b) {
      const std::size_t width = std::min(kBlockColumns, unique - b * kBlockColumns);
      std::vector<unsigned char> rows(width * taxa);
      transpose(columns.block(b), width, taxa, rows.data(), [&](unsigned char byte) { return code_of[byte]; });
      columns.release_block(b);
      matrix.blocks_.push_back(std::move(rows));
    }
    matrix.weights_ = columns.take_weights();
    if (with_loci) matrix.locus_of_column_ = columns.take_loci();
    return matrix;
  }

 private:
  static void mark_bytes(const ColumnSet& columns, std::vector<RecordBytes>& records) {
    const std::size_t taxa = records.size();
    std::vector<unsigned char> seen(taxa * 256);
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const unsigned char* column = columns.column(j);
      for (std::size_t t = 0; t < taxa; ++t) seen[t * 256 + column[t]] = 1;
    }
    for (std::size_t t = 0; t < taxa; ++t) {
      for (unsigned byte = 0; byte < 256; ++byte) records[t].bytes[byte] = seen[t * 256 + byte] != 0;
    }
  }
};

SiteMatrix SiteMatrix::from_alignment(const Alignment& alignment, const CountOptions& options,
                                      const std::vector<std::uint32_t>& locus_of_site) {
  const std::size_t taxa = alignment.records.size();
  if (taxa == 0) return SiteMatrix();
  auto make_rows = [&](std::uint64_t first, std::uint64_t count, std::size_t stretch_bytes) {
    return FileRows(alignment, first, count, stretch_bytes);
  };
  std::vector<const std::string*> names;
  for (const std::string& name : alignment.names) names.push_back(&name);
  return Builder::assemble(collect_all_columns(make_rows, taxa, alignment.seq_length, locus_of_site, options), taxa,
                           alignment.seq_length, !locus_of_site.empty(), names, alignment.path);
}

SiteMatrix SiteMatrix::from_sequences(const std::vector<std::string>& sequences, const std::vector<std::string>& names,
                                      const std::string& path, const CountOptions& options,
                                      const std::vector<std::uint32_t>& locus_of_site) {
  if (names.size() != sequences.size()) throw std::invalid_argument("a name for each sequence");
  if (sequences.empty()) return SiteMatrix();
  const std::uint64_t sites = sequences[0].size();
  for (const std::string& sequence : sequences) {
    if (sequence.size() != sites) throw std::invalid_argument("sequences of one length");
  }
  auto make_rows = [&](std::uint64_t first, std::uint64_t, std::size_t) { return MemoryRows(sequences, first); };
  std::vector<const std::string*> name_of;
  for (const std::string& name : names) name_of.push_back(&name);
  return Builder::assemble(collect_all_columns(make_rows, sequences.size(), sites, locus_of_site, options),
                           sequences.size(), sites, !locus_of_site.empty(), name_of, path);
}

SiteMatrix SiteMatrix::joined(std::vector<SiteMatrixPart> parts, const std::vector<std::string>& names,
                              const std::string& path, unsigned char absent, bool parts_apart,
                              const std::function<void(std::uint64_t bytes)>& check_held) {
  const std::size_t taxa = names.size();
  std::uint64_t parts_bytes = 0;
  for (const SiteMatrixPart& part : parts) parts_bytes += part.matrix.held_bytes();
  ColumnSet columns(taxa);
  std::vector<unsigned char> column(taxa);
  std::uint64_t sites = 0;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    const SiteMatrix& part = parts[p].matrix;
    const std::vector<std::size_t>& rows = parts[p].rows;
    const std::uint32_t locus = parts_apart ? static_cast<std::uint32_t>(p) : 0;
    for (std::size_t b = 0; b < part.blocks_.size(); ++b) {
      for (std::size_t c = 0; c < part.block_columns(b); ++c) {
        std::fill(column.begin(), column.end(), absent);
        for (std::size_t r = 0; r < part.taxa(); ++r) column[rows[r]] = part.byte_of_code_[part.row(b, r)[c]];
        columns.add(column.data(), locus, part.weights_[b * kBlockColumns + c]);
      }
    }
    sites += part.sites();
    parts_bytes -= part.held_bytes();
    parts[p] = SiteMatrixPart();
    if (check_held) check_held(parts_bytes + columns.held_bytes());
  }
  std::vector<const std::string*> name_of;
  for (const std::string& name : names) name_of.push_back(&name);
  return Builder::assemble(std::move(columns), taxa, sites, parts_apart, name_of, path);
}

unsigned char SiteMatrix::code(std::size_t t, std::size_t j) const {
  return row(j / kBlockColumns, t)[j % kBlockColumns];
}

std::vector<std::uint64_t> SiteMatrix::cells_of_each_code() const {
  std::vector<std::uint64_t> cells(byte_of_code_.size());
  for (std::size_t block = 0; block < blocks_.size(); ++block) {
    const std::uint64_t* weights = weights_.data() + block * kBlockColumns;
    for (std::size_t t = 0; t < taxa_; ++t) {
      const unsigned char* codes = row(block, t);
      for (std::size_t c = 0; c < block_columns(block); ++c) cells[codes[c]] += weights[c];
    }
  }
  return cells;
}

std::uint64_t SiteMatrix::held_bytes() const {
  return taxa_ * unique_columns() + weights_.size() * 8 + locus_of_column_.size() * 4;
}

const unsigned char* SiteMatrix::row(std::size_t block, std::size_t t) const {
  return blocks_[block].data() + t * block_columns(block);
}

std::size_t SiteMatrix::block_columns(std::size_t block) const {
  return std::min(kBlockColumns, unique_columns() - block * kBlockColumns);
}

PatternCounts SiteMatrix::quartet_counts(const Quartet& quartet, SimdKernel kernel) const {
  return quartet_counts(quartet, weights_, kernel);
}

PatternCounts SiteMatrix::quartet_counts(const Quartet& quartet, const std::vector<std::uint64_t>& weights,
                                         SimdKernel kernel) const {
  if (weights.size() != unique_columns()) throw std::invalid_argument("a weight for each unique column");
  std::uint64_t codes = 0;
  for (const std::size_t t : quartet) codes |= codes_of_taxon_.at(t);
  if (byte_of_code_.size() <= kDirectCodes) return count_direct(quartet, weights.data(), kernel);
  if (__builtin_popcountll(codes) <= static_cast<int>(kDirectCodes)) {
    return count_recoded(quartet, weights.data(), codes);
  }
  return count_hashed(quartet, weights.data());
}

PatternCounts SiteMatrix::count_direct(const Quartet& quartet, const std::uint64_t* weights, SimdKernel kernel) const {
  std::uint64_t* counters = key_counters();
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const Rows rows = {row(b, quartet[0]), row(b, quartet[1]), row(b, quartet[2]), row(b, quartet[3])};
    count_keys(rows, weights + b * kBlockColumns, block_columns(b), counters, kernel);
  }
  std::array<std::uint64_t, kTaxa> codes_of_taxon;
  for (std::size_t t = 0; t < kTaxa; ++t) codes_of_taxon[t] = codes_of_taxon_[quartet[t]];
  return take_counts(counters, codes_of_taxon, byte_of_code_.data());
}

// A quartet of a wider alphabet that shows at most 16 codes itself: its codes
// are renumbered to fit the 16-bit keys, keeping their order.
PatternCounts SiteMatrix::count_recoded(const Quartet& quartet, const std::uint64_t* weights,
                                        std::uint64_t codes) const {
  std::array<unsigned, kMaxCharacters> own_code{};
  std::array<unsigned char, kDirectCodes> byte_of_own_code{};
  unsigned used = 0;
  for (std::size_t c = 0; c < byte_of_code_.size(); ++c) {
    if ((codes >> c & 1) == 0) continue;
    own_code[c] = used;
    byte_of_own_code[used++] = byte_of_code_[c];
  }
  std::array<std::array<std::uint32_t, kMaxCharacters>, kTaxa> shifted{};
  std::array<std::uint64_t, kTaxa> own_codes_of_taxon{};
  for (std::size_t t = 0; t < kTaxa; ++t) {
    for (std::size_t c = 0; c < byte_of_code_.size(); ++c) {
      shifted[t][c] = own_code[c] << (4 * t);
      if (codes_of_taxon_[quartet[t]] >> c & 1) own_codes_of_taxon[t] |= std::uint64_t{1} << own_code[c];
    }
  }
  std::uint64_t* counters = key_counters();
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const Rows rows = {row(b, quartet[0]), row(b, quartet[1]), row(b, quartet[2]), row(b, quartet[3])};
    const std::uint64_t* block_weights = weights + b * kBlockColumns;
    for (std::size_t j = 0; j < block_columns(b); ++j) {
      counters[shifted[0][rows[0][j]] | shifted[1][rows[1][j]] | shifted[2][rows[2][j]] | shifted[3][rows[3][j]]] +=
          block_weights[j];
    }
  }
  return take_counts(counters, own_codes_of_taxon, byte_of_own_code.data());
}

PatternCounts SiteMatrix::count_hashed(const Quartet& quartet, const std::uint64_t* weights) const {
  PatternHash table;
  for (std::size_t b = 0; b < blocks_.size(); ++b) {
    const Rows rows = {row(b, quartet[0]), row(b, quartet[1]), row(b, quartet[2]), row(b, quartet[3])};
    const std::uint64_t* block_weights = weights + b * kBlockColumns;
    for (std::size_t j = 0; j < block_columns(b); ++j) {
      if (block_weights[j] == 0) continue;  // the table's mark of an empty slot
      std::uint32_t key = 0;
      for (std::size_t t = 0; t < kTaxa; ++t) key |= std::uint32_t{byte_of_code_[rows[t][j]]} << (8 * t);
      table.add(key, block_weights[j]);
    }
  }
  PatternCounts counts;
  table.for_each([&](std::uint32_t key, std::uint64_t count) {
    std::string pattern(kTaxa, '\0');
    for (std::size_t t = 0; t < kTaxa; ++t) pattern[t] = static_cast<char>(key >> (8 * t));
    counts.emplace(pattern, count);
  });
  return counts;
}

}  // namespace vesk2
