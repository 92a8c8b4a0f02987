#include "vesk2/alignment/alignment_format.h"

#include <optional>

#include "vesk2/alignment/nexus_reader.h"
#include "vesk2/alignment/phylip_reader.h"
#include "vesk2/alignment/vcf_reader.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_lines.h"
#include "vesk2/io/file_kind.h"

namespace vesk2 {
namespace {

bool starts_as_fasta(std::string_view text) { return !text.empty() && text.front() == '>'; }

// The messages that say the most about what is wrong come first; the bytes
// that show a compressed or binary file are those the FASTA reader looks at.
std::string neither_message(std::string_view start, bool whole, const std::string& path) {
  if (std::optional<std::string> binary = binary_file_message(start.substr(0, kFileKindBytes), path)) return *binary;
  const std::string_view text = without_byte_order_mark(start);
  const std::optional<TextLine> line = first_content_line(text);
  if (!line) return whole ? message::alignment_empty(path, text.size()) : message::neither_fasta_nor_phylip(path, 1);
  if (line->number > 1 && starts_as_fasta(line->text)) return message::blank_line_before_fasta_header(path);
  if (starts_like_phylip_header(line->text)) return phylip_header_fault(line->text, line->number, path).value();
  return message::neither_fasta_nor_phylip(path, line->number);
}

}  // namespace

AlignmentFormat alignment_format(std::string_view start, bool whole, const std::string& path) {
  if (looks_like_bcf(start)) return AlignmentFormat::kBcf;
  const std::string_view text = without_byte_order_mark(start);
  if (starts_as_fasta(text)) return AlignmentFormat::kFasta;
  if (looks_like_vcf(text)) return AlignmentFormat::kVcf;
  if (looks_like_phylip(text)) return AlignmentFormat::kPhylip;
  if (looks_like_nexus(text)) return AlignmentFormat::kNexus;
  throw InputError(neither_message(start, whole, path));
}

}  // namespace vesk2
