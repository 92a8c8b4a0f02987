#include "vesk2/counting/alignment_set.h"

#include <unordered_map>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"

namespace vesk2 {
namespace {

// The taxa of every file so far, in the order first met.
class UnionTaxa {
 public:
  // The row of each of `names` in the union, new names added at its end.
  std::vector<std::size_t> rows_of(const std::vector<std::string>& names) {
    std::vector<std::size_t> rows;
    for (const std::string& name : names) {
      const auto [at, added] = row_of_.emplace(name, names_.size());
      if (added) names_.push_back(name);
      rows.push_back(at->second);
    }
    return rows;
  }

  std::vector<std::string> take() { return std::move(names_); }

 private:
  std::vector<std::string> names_;
  std::unordered_map<std::string, std::size_t> row_of_;
};

Loci loci_of_files(const std::vector<ListedAlignment>& files, const std::vector<SiteMatrixPart>& parts) {
  Loci loci;
  for (std::size_t f = 0; f < files.size(); ++f) {
    loci.names.push_back(files[f].path);
    loci.locus_of_site.insert(loci.locus_of_site.end(), parts[f].matrix.sites(), static_cast<std::uint32_t>(f));
  }
  return loci;
}

}  // namespace

TaxonAlignment read_alignment_set(const std::string& source, const std::vector<ListedAlignment>& files,
                                  unsigned threads, std::ostream* warnings, StateReading states, BootstrapDraw draw,
                                  const HeldBytesCheck& check_held, FastaNames fasta_names) {
  UnionTaxa taxa;
  std::vector<SiteMatrixPart> parts;
  std::uint64_t parts_bytes = 0;
  const HeldBytesCheck check_with_parts = [&](std::uint64_t bytes) {
    if (check_held) check_held(parts_bytes + bytes);
  };
  std::uint64_t dropped = 0;
  std::size_t files_dropping = 0;
  for (const ListedAlignment& file : files) {
    const std::uint64_t dropped_before = dropped;
    TaxonAlignment locus =
        read_locus_alignment(file.path, threads, warnings, states, check_with_parts, fasta_names, dropped);
    files_dropping += dropped != dropped_before;
    parts_bytes += locus.matrix().held_bytes();
    parts.push_back({locus.matrix(), taxa.rows_of(locus.names())});
  }
  std::vector<std::string> names = taxa.take();
  if (names.size() < kTaxa) throw InputError(message::too_few_sequences_for_quartets(source, names.size()));
  if (dropped != 0 && warnings != nullptr) {
    *warnings << message::descriptions_dropped_in_files(source, dropped, files_dropping) << std::flush;
  }
  Loci loci = loci_of_files(files, parts);
  SiteMatrix matrix =
      SiteMatrix::joined(std::move(parts), names, source, kAbsentCharacter, draw == BootstrapDraw::kLoci, check_held);
  return TaxonAlignment(std::move(names), source, std::move(matrix), std::nullopt, std::move(loci));
}

}  // namespace vesk2
