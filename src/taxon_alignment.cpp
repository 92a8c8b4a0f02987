#include "vesk2/taxon_alignment.h"

#include <unordered_set>

#include "vesk2/byte_source.h"
#include "vesk2/input_error.h"
#include "vesk2/messages.h"
#include "vesk2/phylip_reader.h"

namespace vesk2 {
namespace {

// Enough of the first line to see a PHYLIP header in it.
constexpr std::size_t kSniffBytes = 4096;

std::string read_bytes(const ByteSource& source, std::uint64_t limit) {
  std::string bytes(static_cast<std::size_t>(std::min(source.size(), limit)), '\0');
  bytes.resize(source.read_at(0, bytes.data(), bytes.size()));
  return bytes;
}

std::string fasta_of(const PhylipAlignment& phylip) {
  std::string fasta;
  for (std::size_t s = 0; s < phylip.names.size(); ++s) fasta += '>' + phylip.names[s] + '\n' + phylip.sequences[s] + '\n';
  return fasta;
}

Alignment read_any(const std::string& path, unsigned threads) {
  const OpenedFile file = open_alignment_file(path, [](const char*, std::size_t) {});
  const std::string start = read_bytes(*file.source, kSniffBytes);
  if (looks_like_phylip(start)) {
    const std::string text = read_bytes(*file.source, file.source->size());
    return read_alignment_bytes(fasta_of(read_phylip(text, path)), path);
  }
  if (file.fed) return read_alignment_bytes(read_bytes(*file.source, file.source->size()), path);
  return read_alignment(path, {nullptr, nullptr, threads});
}

void check_names(const Alignment& alignment) {
  if (alignment.num_seqs < kTaxa) {
    throw InputError(message::too_few_sequences_for_quartets(alignment.path, alignment.num_seqs));
  }
  std::unordered_set<std::string> seen;
  for (const std::string& name : alignment.names) {
    if (!seen.insert(name).second) throw InputError(message::repeated_sequence_name(alignment.path, name));
  }
}

}  // namespace

TaxonAlignment read_taxon_alignment(const std::string& path, unsigned threads) {
  Alignment alignment = read_any(path, threads);
  check_names(alignment);
  return TaxonAlignment(std::move(alignment));
}

}  // namespace vesk2
