#include "vesk2/alignment/fasta_index.h"

#include <algorithm>
#if defined(__SSE2__)
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#endif
#include <cstring>
#include <iterator>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_lines.h"

namespace vesk2 {

void FastaIndexer::feed(const char* data, std::size_t n) {
  const char* p = data;
  const char* const end = data + n;
  if (offset_ < kFileKindBytes) head_.append(p, std::min<std::size_t>(n, kFileKindBytes - offset_));
  if (rejected_) {
    offset_ += n;
    if (head_.size() == kFileKindBytes) throw InputError(not_fasta_message(head_, path_));
    return;
  }
  if (!records_.empty() && !in_header_ && !pending_cr_) {
    records_.back().checkpoints.push_back({offset_, records_.back().length});
  }
  while (p < end) {
    if (at_line_start_) {
      if (records_.empty() && skip_byte_order_mark(*p)) {
        ++p;
        ++offset_;
        continue;
      }
      at_line_start_ = false;
      if (*p == '>' && (bom_bytes_ == 0 || bom_bytes_ == kByteOrderMark.size())) {
        open_record();
        ++p;
        ++offset_;
        continue;
      }
      if (records_.empty()) {
        // Decide which message fits once the first bytes are all in.
        rejected_ = true;
        offset_ += static_cast<std::uint64_t>(end - p);
        if (head_.size() == kFileKindBytes) throw InputError(not_fasta_message(head_, path_));
        return;
      }
    }
    const char* next = in_header_ ? take_header(p, end) : take_sequence(p, end);
    offset_ += static_cast<std::uint64_t>(next - p);
    p = next;
  }
}

FastaIndexer::FastaIndexer(std::string path, std::uint64_t line_start)
    : path_(std::move(path)), names_(1), records_(1), offset_(line_start) {
  records_[0].data_begin = line_start;
}

void FastaIndexer::append(FastaIndexer&& rest) {
  RecordExtent& last = records_.back();
  RecordExtent& joined = rest.records_.front();
  for (const Checkpoint& checkpoint : joined.checkpoints) {
    last.checkpoints.push_back({checkpoint.offset, last.length + checkpoint.characters});
  }
  last.length += joined.length;
  last.data_end = joined.data_end;
  names_.insert(names_.end(), std::make_move_iterator(rest.names_.begin() + 1),
                std::make_move_iterator(rest.names_.end()));
  records_.insert(records_.end(), std::make_move_iterator(rest.records_.begin() + 1),
                  std::make_move_iterator(rest.records_.end()));
  offset_ = rest.offset_;
  at_line_start_ = rest.at_line_start_;
  in_header_ = rest.in_header_;
  pending_cr_ = rest.pending_cr_;
}

bool FastaIndexer::skip_byte_order_mark(char c) {
  if (offset_ != bom_bytes_ || bom_bytes_ == kByteOrderMark.size()) return false;
  if (c != kByteOrderMark[bom_bytes_]) return false;
  ++bom_bytes_;
  return true;
}

void FastaIndexer::finish() {
  if (records_.empty()) throw InputError(not_fasta_message(head_, path_));
  if (in_header_) {
    close_header();
    records_.back().data_begin = offset_;
  }
  if (pending_cr_) --records_.back().length;  // a CR at the very end of the file ends the last line
  pending_cr_ = false;
  records_.back().data_end = offset_;
}

void FastaIndexer::open_record() {
  if (!records_.empty()) records_.back().data_end = offset_;
  names_.emplace_back();
  records_.emplace_back();
  in_header_ = true;
}

const char* FastaIndexer::take_header(const char* p, const char* end) {
  const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  names_.back().append(p, eol != nullptr ? eol : end);
  if (eol == nullptr) return end;
  close_header();
  at_line_start_ = true;
  records_.back().data_begin = offset_ + static_cast<std::uint64_t>(eol - p) + 1;
  return eol + 1;
}

void FastaIndexer::close_header() {
  in_header_ = false;
  std::string& name = names_.back();
  if (!name.empty() && name.back() == '\r') name.pop_back();
}

const char* FastaIndexer::take_sequence(const char* p, const char* end) {
  const char* header = find_header(p, end);
  count_sequence_bytes(p, header);
  at_line_start_ = header[-1] == '\n';
  return header;
}

// The first '>' that starts a line, or end: headers are rare, and memchr skips
// the sequence between them at memory speed.
const char* FastaIndexer::find_header(const char* p, const char* end) const {
  for (const char* scan = p; scan < end;) {
    const char* gt = static_cast<const char*>(std::memchr(scan, '>', static_cast<std::size_t>(end - scan)));
    if (gt == nullptr) break;
    if (gt > p && gt[-1] == '\n') return gt;
    scan = gt + 1;
  }
  return end;
}

void FastaIndexer::count_sequence_bytes(const char* p, const char* end) {
  if (p == end) return;
  const LineEnds ends = count_line_ends(p, end);
  const std::uint64_t split_crlf = pending_cr_ && *p == '\n' ? 1 : 0;
  records_.back().length += static_cast<std::uint64_t>(end - p) - ends.lf - ends.crlf - split_crlf;
  pending_cr_ = end[-1] == '\r';
}

namespace {

#if VESK2_WITH_X86_KERNELS
// These count up to the last round that leaves a byte to look ahead at; they
// return where they stopped.
VESK2_TARGET_AVX512 const char* count_line_ends_avx512(const char* p, const char* end, LineEnds& ends) {
  const __m512i lf = _mm512_set1_epi8('\n');
  const __m512i cr = _mm512_set1_epi8('\r');
  for (; end - p > 64; p += 64) {
    const __m512i bytes = _mm512_loadu_si512(p);
    const __m512i next = _mm512_loadu_si512(p + 1);
    const __mmask64 lf_mask = _mm512_cmpeq_epi8_mask(bytes, lf);
    ends.lf += static_cast<std::uint64_t>(_mm_popcnt_u64(lf_mask));
    ends.crlf += static_cast<std::uint64_t>(
        _mm_popcnt_u64(_mm512_mask_cmpeq_epi8_mask(_mm512_cmpeq_epi8_mask(next, lf), bytes, cr)));
  }
  return p;
}

VESK2_TARGET_AVX2 const char* count_line_ends_avx2(const char* p, const char* end, LineEnds& ends) {
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i cr = _mm256_set1_epi8('\r');
  for (; end - p > 32; p += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
    const __m256i lf_bytes = _mm256_cmpeq_epi8(bytes, lf);
    const __m256i crlf_bytes = _mm256_and_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(next, lf));
    ends.lf += static_cast<std::uint64_t>(_mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(lf_bytes))));
    ends.crlf += static_cast<std::uint64_t>(_mm_popcnt_u32(static_cast<unsigned>(_mm256_movemask_epi8(crlf_bytes))));
  }
  return p;
}
#endif

#if VESK2_WITH_X86_KERNELS && defined(__SSE2__)
const char* count_line_ends_sse2(const char* p, const char* end, LineEnds& ends) {
  // Matches are summed in byte lanes (a match is -1), emptied before they can wrap.
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  // The look one byte ahead keeps every load inside [p, end).
  while (end - p > 16) {
    __m128i lf_lanes = zero;
    __m128i crlf_lanes = zero;
    const std::size_t rounds = std::min<std::size_t>(255, static_cast<std::size_t>(end - p - 1) / 16);
    for (std::size_t round = 0; round < rounds; ++round, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
      lf_lanes = _mm_sub_epi8(lf_lanes, _mm_cmpeq_epi8(bytes, lf));
      crlf_lanes = _mm_sub_epi8(crlf_lanes, _mm_and_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(next, lf)));
    }
    const __m128i lf_sums = _mm_sad_epu8(lf_lanes, zero);
    const __m128i crlf_sums = _mm_sad_epu8(crlf_lanes, zero);
    ends.lf += static_cast<std::uint64_t>(_mm_cvtsi128_si64(lf_sums) + _mm_extract_epi16(lf_sums, 4));
    ends.crlf += static_cast<std::uint64_t>(_mm_cvtsi128_si64(crlf_sums) + _mm_extract_epi16(crlf_sums, 4));
  }
  return p;
}
#endif

}  // namespace

LineEnds count_line_ends(const char* p, const char* end, [[maybe_unused]] SimdKernel kernel) {
  LineEnds ends;
#if VESK2_WITH_X86_KERNELS
  if (kernel == SimdKernel::kAvx512) p = count_line_ends_avx512(p, end, ends);
  if (kernel == SimdKernel::kAvx2) p = count_line_ends_avx2(p, end, ends);
#endif
#if VESK2_WITH_X86_KERNELS && defined(__SSE2__)
  p = count_line_ends_sse2(p, end, ends);
#endif
  for (; p < end; ++p) {
    ends.lf += *p == '\n';
    ends.crlf += *p == '\r' && p + 1 < end && p[1] == '\n';
  }
  return ends;
}

}  // namespace vesk2
