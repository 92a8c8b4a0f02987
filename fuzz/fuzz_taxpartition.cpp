// The input is the body of a SETS block after a matrix of six fixed taxa.
// Every TAXPARTITION the reader accepts must, as --taxpartition reads it,
// place each sequence in one species, give no two species one name, and list
// the species in the order of their first sequence.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2/common/input_error.h"
#include "vesk2/common/taxon_name.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/partition_species.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_taxpartition: %s\n", what);
  std::abort();
}

const std::vector<std::string> kNames = {"A1", "A2", "B_1", "B 2", "C", "d"};
const std::vector<std::string> kSequences = {"ACGT", "ACGA", "AGGT", "AGGA", "TCGT", "TCGA"};

std::string nexus_with(std::string_view sets) {
  std::string text = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=6 NCHAR=4;\nFORMAT DATATYPE=DNA;\nMATRIX\n";
  for (std::size_t t = 0; t < kNames.size(); ++t) text += "'" + kNames[t] + "' " + kSequences[t] + "\n";
  return text + ";\nEND;\nBEGIN SETS;\n" + std::string(sets) + "\nEND;\n";
}

void check_species(const vesk2::SpeciesMap& map) {
  if (map.species.size() < 4 || map.species.size() != map.sequences.size()) fail("too few species accepted");
  std::vector<int> placed(kNames.size());
  std::set<std::string> names;
  std::size_t previous_first = 0;
  for (std::size_t s = 0; s < map.sequences.size(); ++s) {
    if (!names.insert(vesk2::taxon_name(map.species[s])).second) fail("two species of one name");
    if (map.sequences[s].empty() || (s > 0 && map.sequences[s][0] <= previous_first)) fail("species out of order");
    previous_first = map.sequences[s][0];
    for (const std::size_t sequence : map.sequences[s]) ++placed.at(sequence);
  }
  for (const int times : placed) {
    if (times != 1) fail("a sequence not in one species");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const vesk2::NexusAlignment read = [&] {
    try {
      return vesk2::read_nexus(nexus_with(std::string_view(reinterpret_cast<const char*>(data), size)), "fuzz.nex");
    } catch (const vesk2::InputError& error) {
      if (error.message().empty() || error.message().back() != '\n') fail("a message without its line feed");
      return vesk2::NexusAlignment{};
    }
  }();
  if (read.names.empty()) return 0;
  const vesk2::TaxonAlignment alignment(
      read.names, "fuzz.nex", vesk2::SiteMatrix::from_sequences(read.sequences, read.names, "fuzz.nex", {}), read.sets);
  for (const vesk2::TaxonPartition& partition : read.sets.taxpartitions) {
    try {
      check_species(vesk2::species_of_taxpartition(alignment, partition.name));
    } catch (const vesk2::InputError& error) {
      if (error.message().empty() || error.message().back() != '\n') fail("a message without its line feed");
    }
  }
  return 0;
}
