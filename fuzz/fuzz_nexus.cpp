// The input is a NEXUS file. Whatever the reader accepts must hold a row of
// one length for each name, sets that index only its taxa and sites, and,
// where its names and characters are plain, read back the same once written
// out again as a plain sequential matrix.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vesk2/alignment/nexus_reader.h"
#include "vesk2/common/input_error.h"
#include "vesk2/io/list_file.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_nexus: %s\n", what);
  std::abort();
}

bool plain(const std::string& sequence) {
  return std::all_of(sequence.begin(), sequence.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '?' || c == '-'; });
}

void check_ranges(const std::vector<vesk2::SiteRange>& ranges, std::uint64_t sites) {
  for (const vesk2::SiteRange& range : ranges) {
    if (range.first == 0 || range.stride == 0 || range.first > range.last || range.last > sites) fail("bad range");
  }
}

void check_sets(const vesk2::NexusSets& sets, std::size_t taxa, std::uint64_t sites) {
  const auto check_taxa = [&](const vesk2::TaxonSet& set) {
    if (!std::is_sorted(set.taxa.begin(), set.taxa.end())) fail("taxa out of order");
    if (!set.taxa.empty() && set.taxa.back() >= taxa) fail("a taxon past the last");
  };
  for (const vesk2::TaxonSet& set : sets.taxsets) check_taxa(set);
  for (const vesk2::TaxonPartition& partition : sets.taxpartitions) {
    for (const vesk2::TaxonSet& group : partition.groups) check_taxa(group);
  }
  for (const vesk2::CharacterSet& set : sets.charsets) check_ranges(set.ranges, sites);
  for (const vesk2::CharacterPartition& partition : sets.charpartitions) {
    for (const vesk2::CharacterSet& locus : partition.loci) check_ranges(locus.ranges, sites);
  }
}

std::string sequential(const vesk2::NexusAlignment& alignment) {
  std::string text = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=" + std::to_string(alignment.names.size()) +
                     " NCHAR=" + std::to_string(alignment.sequences[0].size()) + ";\nFORMAT DATATYPE=DNA;\nMATRIX\n";
  for (std::size_t s = 0; s < alignment.names.size(); ++s) {
    text += vesk2::single_quoted(alignment.names[s]) + " " + alignment.sequences[s] + "\n";
  }
  return text + ";\nEND;\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vesk2::looks_like_nexus(text)) return 0;
  vesk2::NexusAlignment alignment;
  try {
    alignment = vesk2::read_nexus(text, "fuzz.nex");
  } catch (const vesk2::InputError& error) {
    if (error.message().empty() || error.message().back() != '\n') fail("a message without its line feed");
    return 0;
  }
  if (alignment.names.size() != alignment.sequences.size()) fail("names and rows differ in number");
  if (alignment.names.empty()) return 0;
  const std::uint64_t sites = alignment.sequences[0].size();
  for (const std::string& sequence : alignment.sequences) {
    if (sequence.size() != sites) fail("rows of unequal length accepted");
  }
  check_sets(alignment.sets, alignment.names.size(), sites);
  if (sites == 0 || !std::all_of(alignment.sequences.begin(), alignment.sequences.end(), plain)) return 0;
  const vesk2::NexusAlignment again = vesk2::read_nexus(sequential(alignment), "again.nex");
  if (again.names != alignment.names || again.sequences != alignment.sequences) fail("no round trip");
  return 0;
}
