#include "vesk2/counting/taxon_alignment.h"

#include <unordered_set>

#include "vesk2/io/open_file.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/alignment/phylip_reader.h"

namespace vesk2 {
namespace {

// Enough of the first line to see a PHYLIP header in it.
constexpr std::size_t kSniffBytes = 4096;

std::string read_bytes(const ByteSource& source, std::uint64_t limit) {
  std::string bytes(static_cast<std::size_t>(std::min(source.size(), limit)), '\0');
  bytes.resize(source.read_at(0, bytes.data(), bytes.size()));
  return bytes;
}

void check_names(const std::vector<std::string>& names, const std::string& path) {
  if (names.size() < kTaxa) throw InputError(message::too_few_sequences_for_quartets(path, names.size()));
  std::unordered_set<std::string> seen;
  for (const std::string& name : names) {
    if (!seen.insert(name).second) throw InputError(message::repeated_sequence_name(path, name));
  }
}

TaxonAlignment from_phylip(const std::string& text, const std::string& path, unsigned threads) {
  PhylipAlignment phylip = read_phylip(text, path);
  check_names(phylip.names, path);
  SiteMatrix matrix = SiteMatrix::from_sequences(phylip.sequences, phylip.names, path, {nullptr, threads});
  return TaxonAlignment(std::move(phylip.names), path, std::move(matrix));
}

TaxonAlignment from_fasta(const Alignment& alignment, unsigned threads) {
  check_names(alignment.names, alignment.path);
  return TaxonAlignment(alignment.names, alignment.path, SiteMatrix::from_alignment(alignment, {nullptr, threads}));
}

}  // namespace

TaxonAlignment read_taxon_alignment(const std::string& path, unsigned threads) {
  const OpenedFile file = open_alignment_file(path, [](const char*, std::size_t) {});
  const std::string start = read_bytes(*file.source, kSniffBytes);
  if (looks_like_phylip(start)) return from_phylip(read_bytes(*file.source, file.source->size()), path, threads);
  try {
    if (file.fed) return from_fasta(read_alignment_bytes(read_bytes(*file.source, file.source->size()), path), threads);
    return from_fasta(read_alignment(path, {nullptr, nullptr, threads}), threads);
  } catch (const UnequalLengthError& error) {
    throw InputError(
        message::sequence_length_differs(error.path(), error.name(), error.length(), error.earlier_length()));
  }
}

}  // namespace vesk2
