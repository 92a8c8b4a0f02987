// The input is a species map over five fixed sequences. What is accepted
// must place every sequence in exactly one species, in alignment order.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vesk2/common/input_error.h"
#include "vesk2/quartets/species_map.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> sequences = {"t0", "t1", "t2", "t3", "t4"};
  try {
    const vesk2::SpeciesMap map = vesk2::parse_species_map(std::string_view(reinterpret_cast<const char*>(data), size),
                                                           "fuzz.map", sequences, "fuzz.fa");
    std::vector<int> placed(sequences.size());
    std::size_t previous_first = 0;
    for (std::size_t s = 0; s < map.sequences.size(); ++s) {
      if (map.sequences[s].empty() || (s > 0 && map.sequences[s][0] <= previous_first)) std::abort();
      previous_first = map.sequences[s][0];
      for (const std::size_t sequence : map.sequences[s]) ++placed.at(sequence);
    }
    for (const int times : placed) {
      if (times != 1) std::abort();
    }
    if (map.species.size() < 4 || map.species.size() != map.sequences.size()) std::abort();
  } catch (const vesk2::InputError& error) {
    if (error.message().empty() || error.message().back() != '\n') std::abort();
  }
  return 0;
}
