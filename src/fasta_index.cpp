#include "fasta_index.h"

#include <cstring>

#include "input_error.h"

namespace vesk2 {

const char* const kNotFastaMessage = "error: not a FASTA file \n";

void FastaIndexer::feed(const char* data, std::size_t n) {
  const char* p = data;
  const char* const end = data + n;
  while (p < end) {
    if (at_line_start_) {
      at_line_start_ = false;
      if (*p == '>') {
        open_record();
        ++p;
        ++offset_;
        continue;
      }
      if (records_.empty()) throw InputError(kNotFastaMessage);
    }
    const char* next = in_header_ ? take_header(p, end) : take_sequence(p, end);
    offset_ += static_cast<std::uint64_t>(next - p);
    p = next;
  }
}

void FastaIndexer::finish() {
  if (records_.empty()) throw InputError(kNotFastaMessage);
  if (in_header_) {
    close_header();
    records_.back().data_begin = offset_;
  }
  pending_cr_ = false;  // a CR at the very end of the file ends the last line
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
  if (!seen_names_.insert(name).second) {
    warnings_ << "Warning - found 2+ sequences with same name " << name << '\n' << std::flush;
  }
}

const char* FastaIndexer::take_sequence(const char* p, const char* end) {
  RecordExtent& record = records_.back();
  const char* eol = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (pending_cr_) {
    pending_cr_ = false;
    if (eol != p) ++record.length;
  }
  const char* line_end = eol != nullptr ? eol : end;
  std::uint64_t length = static_cast<std::uint64_t>(line_end - p);
  if (length > 0 && line_end[-1] == '\r') {
    --length;
    pending_cr_ = eol == nullptr;
  }
  record.length += length;
  if (eol == nullptr) return end;
  at_line_start_ = true;
  return eol + 1;
}

}  // namespace vesk2
