#include "four_taxa.h"

#include "vesk2/common/input_error.h"
#include "vesk2_messages.h"

namespace vesk2 {
namespace {

Alignment with_four_taxa(Alignment alignment, std::ostream& warnings) {
  const std::uint64_t found = alignment.num_seqs;
  if (found < kTaxa) throw InputError(vesk2_message::too_few_sequences(alignment.path, found));
  if (found > kTaxa) warnings << vesk2_message::more_than_four_warning(alignment.path, found) << std::flush;
  return alignment;
}

}  // namespace

Alignment readFASTA(const std::string& path, std::ostream& warnings, Progress* progress) {
  return with_four_taxa(read_alignment(path, {&warnings, progress, kVesk2Threads}), warnings);
}

Alignment read_fasta_bytes(std::string bytes, const std::string& path, std::ostream& warnings) {
  return with_four_taxa(read_alignment_bytes(std::move(bytes), path, &warnings), warnings);
}

PatternCounts Getcolumns(const Alignment& alignment, Progress* progress) {
  return count_patterns(alignment, {0, 1, 2, 3}, {progress, kVesk2Threads});
}

}  // namespace vesk2
