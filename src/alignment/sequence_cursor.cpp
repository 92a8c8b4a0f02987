#include "vesk2/alignment/sequence_cursor.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#if VESK2_WITH_X86_KERNELS
#include <immintrin.h>
#endif

namespace vesk2 {
namespace {

// Keeps the bytes of one line's stretch [from, to) by moving them to `out`;
// drops a CR at its end when the line ends in an LF.
char* keep_line(char* out, const char* from, const char* to, bool ends_in_lf) {
  if (ends_in_lf && to > from && to[-1] == '\r') --to;
  std::memmove(out, from, static_cast<std::size_t>(to - from));
  return out + (to - from);
}

std::size_t remove_line_ends_bytewise(char* bytes, std::size_t n, char next) {
  char* out = bytes;
  const char* p = bytes;
  const char* const end = bytes + n;
  while (const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p))) {
    const char* lf = static_cast<const char*>(found);
    out = keep_line(out, p, lf, true);
    p = lf + 1;
  }
  out = keep_line(out, p, end, next == '\n');
  return static_cast<std::size_t>(out - bytes);
}

#if VESK2_WITH_X86_KERNELS
// Each round reads 64 bytes into a register before it writes at most as many
// at `out`, which never runs ahead of the reading, so the bytes move in place.
VESK2_TARGET_AVX512 std::size_t remove_line_ends_avx512(char* bytes, std::size_t n, char next) {
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  char* out = bytes;
  for (std::size_t i = 0; i < n; i += 64) {
    const std::size_t width = std::min<std::size_t>(64, n - i);
    const __mmask64 loaded = width == 64 ? ~__mmask64{0} : (__mmask64{1} << width) - 1;
    const __m512i chunk = _mm512_maskz_loadu_epi8(loaded, bytes + i);
    const char after = i + 64 < n ? bytes[i + 64] : next;
    const __mmask64 lfs = _mm512_mask_cmpeq_epi8_mask(loaded, chunk, lf);
    const __mmask64 lf_follows = (lfs >> 1) | (__mmask64{after == '\n'} << (width - 1));
    const __mmask64 dropped = lfs | (_mm512_mask_cmpeq_epi8_mask(loaded, chunk, cr) & lf_follows);
    const __mmask64 kept = loaded & ~dropped;
    _mm512_mask_storeu_epi8(out, _bzhi_u64(~__mmask64{0}, static_cast<unsigned>(_mm_popcnt_u64(kept))),
                            _mm512_maskz_compress_epi8(kept, chunk));
    out += _mm_popcnt_u64(kept);
  }
  return static_cast<std::size_t>(out - bytes);
}
#endif

}  // namespace

// Nothing moves before the first line end, which in unwrapped sequences is
// seldom in the block at all.
std::size_t remove_line_ends(char* bytes, std::size_t n, char next, [[maybe_unused]] SimdKernel kernel) {
  const void* lf = std::memchr(bytes, '\n', n);
  std::size_t start = lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : n;
  if (start > 0 && bytes[start - 1] == '\r') --start;
  char* const rest = bytes + start;
#if VESK2_WITH_X86_KERNELS
  if (kernel == SimdKernel::kAvx512) return start + remove_line_ends_avx512(rest, n - start, next);
#endif
  return start + remove_line_ends_bytewise(rest, n - start, next);
}

SequenceCursor::SequenceCursor(const ByteSource& source, const RecordExtent& extent, std::uint64_t first,
                               std::size_t block, SimdKernel kernel)
    : reader_(source.reader()), kernel_(kernel), file_pos_(extent.data_begin), file_end_(extent.data_end) {
  // No larger than the record, so that small files cost little.
  raw_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(block, file_end_ - file_pos_)) + 1);
  const auto& checkpoints = extent.checkpoints;
  const auto after = std::upper_bound(checkpoints.begin(), checkpoints.end(), first,
                                      [](std::uint64_t column, const Checkpoint& c) { return column < c.characters; });
  std::uint64_t skip = first;
  if (after != checkpoints.begin()) {
    file_pos_ = std::prev(after)->offset;
    skip -= std::prev(after)->characters;
  }
  for (std::string_view span; skip > 0 && !(span = peek()).empty();) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(skip, span.size()));
    advance(n);
    skip -= n;
  }
}

// The record's end counts as a line end, so a CR just before it (the file's
// last byte) goes too.
bool SequenceCursor::refill() {
  while (file_pos_ < file_end_) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(raw_.size(), file_end_ - file_pos_));
    const std::size_t got = reader_->read_at(file_pos_, raw_.data(), want);
    if (got == 0) return false;
    const bool has_lookahead = got == raw_.size();
    const std::size_t block = has_lookahead ? got - 1 : got;
    file_pos_ += block;
    len_ = remove_line_ends(raw_.data(), block, has_lookahead ? raw_[block] : '\n', kernel_);
    pos_ = 0;
    if (len_ > 0) return true;
  }
  return false;
}

std::string_view SequenceCursor::peek() {
  if (pos_ >= len_ && !refill()) return {};
  return {raw_.data() + pos_, len_ - pos_};
}

}  // namespace vesk2
