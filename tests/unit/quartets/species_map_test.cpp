#include "vesk2/quartets/species_map.h"

#include <gtest/gtest.h>

#include "vesk2/common/input_error.h"

namespace {

const std::vector<std::string> kSequences = {"x1", "y", "x2", "z", "w"};

TEST(SpeciesMap, SpeciesInTheOrderOfTheirFirstSequence) {
  const vesk2::SpeciesMap map =
      vesk2::parse_species_map("# sequence species\nw   W\nz Z\r\nx2 X\ny\tY # trailing\nx1 X\nother_sequence Z\n",
                               "map.txt", kSequences, "a.fa");
  EXPECT_EQ(map.species, (std::vector<std::string>{"X", "Y", "Z", "W"}));
  EXPECT_EQ(map.sequences, (std::vector<std::vector<std::size_t>>{{0, 2}, {1}, {3}, {4}}));
}

TEST(SpeciesMap, QuotedNamesHoldWhiteSpaceAndHashes) {
  const vesk2::SpeciesMap map =
      vesk2::parse_species_map("'seq 1' 'species #1' # a comment\n'it''s' 'species #1'\ny Y\n'z' Z\nw 'W'\n", "map.txt",
                               {"seq 1", "y", "it's", "z", "w"}, "a.fa");
  EXPECT_EQ(map.species, (std::vector<std::string>{"species #1", "Y", "Z", "W"}));
  EXPECT_EQ(map.sequences, (std::vector<std::vector<std::size_t>>{{0, 2}, {1}, {3}, {4}}));
}

TEST(SpeciesMap, FaultsNameTheFileAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x1 X\ny Y\nx2\n", "error: map.txt, line 3: expected a sequence name and a species name\n"},
      {"x1 X\ny Y\nx1 Z\n", "error: map.txt, line 3: sequence x1 is mapped a second time\n"},
      {"x1 X\ny Y\nx2 X\nz Z\n", "error: map.txt gives no species for sequence w of a.fa\n"},
      {"x1 X\ny Y\nx2 X\nz Z\nw W\nq Q\n", "error: map.txt, line 6: species Q has no sequence in a.fa\n"},
      {"x1 X\ny Y\nx2 X\nz Z\nw Z\n", "error: map.txt gives 3 species; at least four are needed\n"},
      {"x1 X\ny 'Y Y\n", "error: map.txt, line 2: a name in quotes has no closing quote\n"},
      {"x1 'X X'X\n",
       "error: map.txt, line 1: a name in quotes goes on after its closing quote (a quote inside a "
       "quoted name is written twice)\n"},
  };
  for (const auto& [text, message] : cases) {
    try {
      vesk2::parse_species_map(text, "map.txt", kSequences, "a.fa");
      ADD_FAILURE() << text;
    } catch (const vesk2::InputError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
}

}  // namespace
