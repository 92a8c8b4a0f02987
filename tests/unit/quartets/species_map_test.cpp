#include "vesk2/quartets/species_map.h"

#include <gtest/gtest.h>

#include <sstream>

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

// The first line tells the form; a colon or comma inside a name of a
// white-space map, on later lines, stays part of the name.
TEST(SpeciesMap, AstralCsvAndTsvMapsGiveTheSameSpecies) {
  const std::vector<std::string> texts = {
      "# ASTRAL\nX: x1, x2\nY:y\nZ:z\nW:w # the last\n",
      "x1,X\ny,Y\nx2,X\n'z',Z\nw , W\n",
      "x1\tX\r\ny\tY\nx2\tX\nz\tZ\nw\tW\n",
  };
  for (const std::string& text : texts) {
    const vesk2::SpeciesMap map = vesk2::parse_species_map(text, "map.txt", kSequences, "a.fa");
    EXPECT_EQ(map.species, (std::vector<std::string>{"X", "Y", "Z", "W"})) << text;
    EXPECT_EQ(map.sequences, (std::vector<std::vector<std::size_t>>{{0, 2}, {1}, {3}, {4}})) << text;
  }
  const vesk2::SpeciesMap columns =
      vesk2::parse_species_map("x1 X\ny Y:1\nx2 X\nz Z,2\nw W\n", "map.txt", kSequences, "a.fa");
  EXPECT_EQ(columns.species, (std::vector<std::string>{"X", "Y:1", "Z,2", "W"}));
}

// One map often serves several alignments, so the sequences an alignment
// lacks, and the species they leave empty, are left out with one warning.
TEST(SpeciesMap, SequencesTheAlignmentLacksAreCountedInOneWarning) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x1 X\ny Y\nx2 X\nz Z\nw W\n", ""},
      {"x1 X\nv9 Y\ny Y\nx2 X\nz Z\nw W\n",
       "warning: map.txt: 1 sequence of the map is not in a.fa (v9) and is left out\n"},
      {"X:x1,x2,x3\nQ:q1,q2\nY:y\nZ:z\nR:r\nW:w,w2\nS:s\n",
       "warning: map.txt: 6 sequences of the map are not in a.fa (x3, q1, q2, ...) and are left out; so are 3 "
       "species left with no sequence (Q, R, S)\n"},
      {"x1,X\ny,Y\nx2,X\nz,Z\nw,W\nq,Q\n",
       "warning: map.txt: 1 sequence of the map is not in a.fa (q) and is left out; so is 1 species left with no "
       "sequence (Q)\n"},
  };
  for (const auto& [text, warning] : cases) {
    std::ostringstream warnings;
    const vesk2::SpeciesMap map = vesk2::parse_species_map(text, "map.txt", kSequences, "a.fa", &warnings);
    EXPECT_EQ(warnings.str(), warning) << text;
    EXPECT_EQ(map.species, (std::vector<std::string>{"X", "Y", "Z", "W"})) << text;
    EXPECT_EQ(map.sequences, (std::vector<std::vector<std::size_t>>{{0, 2}, {1}, {3}, {4}})) << text;
  }
}

TEST(SpeciesMap, FaultsNameTheFileAndLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x1 X\ny Y\nx2\n", "error: map.txt, line 3: expected a sequence name and a species name\n"},
      {"x1 X\ny Y\nx1 Z\n", "error: map.txt, line 3: sequence x1 is mapped a second time\n"},
      {"x1 X\ny Y\nx2 X\nz Z\n", "error: map.txt gives no species for sequence w of a.fa\n"},
      {"x1,X\ny Y\n", "error: map.txt, line 2: expected a sequence name and a species name, split by a comma\n"},
      {"x1,X\ny,Y,Z\n", "error: map.txt, line 2: expected a sequence name and a species name, split by a comma\n"},
      {"X:x1,x2\nY y\n",
       "error: map.txt, line 2: expected a species name, a colon, and its sequence names split by commas\n"},
      {"X:x1,x2\nY:\n",
       "error: map.txt, line 2: expected a species name, a colon, and its sequence names split by commas\n"},
      {"X:x1,x2\nY:y,\n",
       "error: map.txt, line 2: expected a species name, a colon, and its sequence names split by commas\n"},
      {"X:x1,x2\nY:y,x1\n", "error: map.txt, line 2: sequence x1 is mapped a second time\n"},
      {"X:x1,x2\nY:y\nZ:z,'w\n", "error: map.txt, line 3: a name in quotes has no closing quote\n"},
      {"x1 X\ny Y\nx2 X\nz Z\nw Z\nq Q\n", "error: map.txt gives 3 species; at least four are needed\n"},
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
