#include "vesk2/alignment/phylip_reader.h"

#include <gtest/gtest.h>

#include "vesk2/common/input_error.h"

namespace {

const std::vector<std::string> kNames = {"human", "chimp", "mouse", "rat"};
const std::vector<std::string> kSequences = {"ACGTACGTAC", "ACGTACGTTC", "AGGTACCTAC", "AGGTTCCTAC"};
const std::string kByteOrderMark = "\xef\xbb\xbf";

std::string failure_of(const std::string& text) {
  try {
    vesk2::read_phylip(text, "a.phy");
  } catch (const vesk2::InputError& error) {
    return error.message();
  }
  return "accepted";
}

TEST(Phylip, SequentialWrappedInterleavedAndCrlfReadAlike) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"one line each", " 4 10\nhuman ACGTACGTAC\nchimp ACGTACGTTC\nmouse AGGTACCTAC\nrat AGGTTCCTAC\n"},
      {"sequential wrapped", "4 10\nhuman ACGTA\nCGTAC\nchimp\nACGTA CGTTC\nmouse AGG TAC CTAC\nrat AGGTTCCT\nAC"},
      {"interleaved", "4 10\nhuman ACGTA\nchimp ACGTA\nmouse AGGTA\nrat   AGGTT\n\nCGTAC\nCGTTC\nCCTAC\nCCTAC\n"},
      {"interleaved, no blank line",
       "4 10\nhuman ACGTA\nchimp ACGTA\nmouse AGGTA\nrat AGGTT\nCGTAC\nCGTTC\nCCTAC\nCCTAC\n"},
      {"interleaved, names repeated",
       "4 10\nhuman ACGTA\nchimp ACGTA\nmouse AGGTA\nrat   AGGTT\n"
       "\nhuman CGTAC\nchimp CGTTC\nmouse CCTAC\nrat CCTAC\n"},
      {"interleaved, names repeated, no blank line",
       "4 10\nhuman ACG\nchimp ACG\nmouse AGG\nrat AGG\nhuman TACG\nchimp TACG\nmouse TACC\nrat TTCC\nhuman TAC\n"
       "chimp TTC\nmouse TAC\nrat TAC\n"},
      {"sequential, every sequence wrapped alike",
       "4 10\nhuman ACGTA\nCGTAC\nchimp ACGTA\nCGTTC\nmouse AGGTA\nCCTAC\nrat AGGTT\nCCTAC\n"},
      {"sequential, blank lines between sequences",
       "4 10\nhuman ACGTA\nCGTAC\n\nchimp ACGTA\nCGTTC\n\nmouse AGGTA\nCCTAC\n\nrat AGGTT\nCCTAC\n"},
      {"CRLF", "4\t10\r\nhuman\tACGTACGTAC\r\nchimp ACGTACGTTC\r\nmouse AGGTACCTAC\r\nrat AGGTTCCTAC\r\n"},
      {"CRLF, the last line ended by CR alone",
       "4 10\r\nhuman ACGTACGTAC\r\nchimp ACGTACGTTC\r\nmouse AGGTACCTAC\r\nrat AGGTTCCTAC\r"},
      {"byte-order mark",
       kByteOrderMark + "4 10\nhuman ACGTACGTAC\nchimp ACGTACGTTC\nmouse AGGTACCTAC\nrat AGGTTCCTAC\n"},
  };
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(vesk2::looks_like_phylip(text));
    const vesk2::PhylipAlignment alignment = vesk2::read_phylip(text, "a.phy");
    EXPECT_EQ(alignment.names, kNames);
    EXPECT_EQ(alignment.sequences, kSequences);
  }
}

TEST(Phylip, OnlyTwoWholeNumbersMakeAHeader) {
  EXPECT_FALSE(vesk2::looks_like_phylip(">a\nACGT\n"));
  EXPECT_FALSE(vesk2::looks_like_phylip("4 10 x\n"));
  EXPECT_FALSE(vesk2::looks_like_phylip("4\n"));
  EXPECT_FALSE(vesk2::looks_like_phylip(""));
  EXPECT_TRUE(vesk2::looks_like_phylip("\n  12   3000  \n"));
  EXPECT_TRUE(vesk2::looks_like_phylip(kByteOrderMark + "4 10\n"));
  EXPECT_TRUE(vesk2::looks_like_phylip("4 18446744073709551615\n"));
  EXPECT_FALSE(vesk2::looks_like_phylip("4 18446744073709551616\n"));
}

TEST(Phylip, AHeaderIsMeantWhereTheLineStartsWithANumber) {
  for (const char* line : {"5 10 extra", "5", " +5 10", "-5 10", "5 1e1", "12abc"}) {
    EXPECT_TRUE(vesk2::starts_like_phylip_header(line)) << line;
  }
  for (const char* line : {"", "  ", "+", "- 5", "x5 10", ">a", "ACGT"}) {
    EXPECT_FALSE(vesk2::starts_like_phylip_header(line)) << line;
  }
}

TEST(Phylip, AHeaderThatIsNotTwoWholeNumbersIsToldWhatIsWrongWithIt) {
  const std::string sites_needed = "; it must be two whole numbers, of sequences and of sites\n";
  const std::string not_whole = " in the PHYLIP header must be a whole number in digits alone, not ";
  const std::string digits(150, '9');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "error: a.phy is empty\n"},
      {" \n\t\r\n\n", "error: a.phy holds nothing but white space\n"},
      {kByteOrderMark, "error: a.phy is empty\n"},
      {"5\n", "error: a.phy, line 1: the PHYLIP header gives no number of sites" + sites_needed},
      {"5 10 extra\n",
       "error: a.phy, line 1: the PHYLIP header holds more than two whole numbers, of sequences and of sites: extra "
       "follows them\n"},
      {"+5 10\n", "error: a.phy, line 1: the number of sequences" + not_whole + "+5\n"},
      {"-5 10\n", "error: a.phy, line 1: the number of sequences" + not_whole + "-5\n"},
      {"5 1e1\n", "error: a.phy, line 1: the number of sites" + not_whole + "1e1\n"},
      {"\n \n5 10.0\n", "error: a.phy, line 3: the number of sites" + not_whole + "10.0\n"},
      {"hello\n", "error: a.phy, line 1: the number of sequences" + not_whole + "hello\n"},
      {"5 18446744073709551616\n",
       "error: a.phy, line 1: the number of sites in the PHYLIP header, 18446744073709551616, is too large\n"},
      {"99999999999999999999 10\n",
       "error: a.phy, line 1: the number of sequences in the PHYLIP header, 99999999999999999999, is too large\n"},
      {"5 " + digits + "\n", "error: a.phy, line 1: the number of sites in the PHYLIP header, " +
                                 digits.substr(0, 100) + "... (a word of 150 bytes), is too large\n"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of(text), message);
  }
}

TEST(Phylip, BodyThatDisagreesWithTheHeaderNamesTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3 4\na AAAA\nb AAAA\nc AAAA\n", "error: a.phy holds 3 sequences; at least four are needed\n"},
      {"4 4\na AAAA\nb AAAAA\nc AAAA\nd AAAA\n",
       "error: a.phy, line 3: sequence b has more than the 4 sites the header gives\n"},
      {"4 4\na AAAA\nb AAAA\nc AAAA\n", "error: a.phy, line 4: the file ends after 3 sequences; the header gives 4\n"},
      {"4 4\na AAAA\nb AAAA\nc AAAA\nd AAA\n",
       "error: a.phy, line 5: sequence d has 3 sites, not the 4 the header gives\n"},
      {"4 4\na AAAA\nb AAAA\nc AAAA\nd AAAA\ne AAAA\n",
       "error: a.phy, line 6: more lines than the 4 sequences the header gives\n"},
      {"4 4\na AAAA\nb AA\x07"
       "A\nc AAAA\nd AAAA\n",
       "error: a.phy, line 3: the PHYLIP file holds the byte 0x07\n"},
      // A site count above every row's: the next rows are no part of the first.
      {"4 20\na ACGT\nb ACGT\nc ACGT\nd ACGT\n",
       "error: a.phy, line 2: sequence a has 4 sites on its line, not the 20 the header gives, and the lines after it "
       "do not make up the rest\n"},
      {"4 12\na ACGT\nb ACGT\nc ACGT\nd ACGT\n",
       "error: a.phy, line 2: sequence a has 4 sites on its line, not the 12 the header gives, and the lines after it "
       "do not make up the rest\n"},
      {"4 4\na AA\nb AA\nc AA\nd AA\nAA\nAA\nAA\nAAA\n",
       "error: a.phy, line 9: sequence d has more than the 4 sites the header gives\n"},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(failure_of(text), message) << text;
  }
}

// Blank lines part the blocks; where there are none, repeated names show
// where a line is missing.
TEST(Phylip, InterleavedBlockThatDisagreesIsToldAtItsLine) {
  const std::string first_block = "4 10\nhuman ACGTA\nchimp ACGTA\nmouse AGGTA\nrat   AGGTT\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {first_block + "\nCGTAC\nCGTTC\nCCTAC\n",
       "error: a.phy, line 9: the block that starts at line 7 holds 3 lines, not one for each of the 4 sequences\n"},
      {"4 15\nhuman ACGTA\nchimp ACGTA\nmouse AGGTA\nrat   AGGTT\n"
       "\nCGTAC\nCGTTC\nCCTAC\n"
       "\nGGGGG\nGGGGG\nGGGGG\nGGGGG\n",
       "error: a.phy, line 9: the block that starts at line 7 holds 3 lines, not one for each of the 4 sequences\n"},
      {first_block + "\nCGTAC\nCGTTC\nCCTAC\nCCTAC\nCCTAC\n",
       "error: a.phy, line 11: the block that starts at line 7 holds 5 lines, not one for each of the 4 sequences\n"},
      {first_block + "\nhuman CGTAC\nchimq CGTTC\nmouse CCTAC\nrat CCTAC\n",
       "error: a.phy, line 8: row 2 of this block is named chimq, but row 2 of the first block is chimp\n"},
      {first_block + "human CGTAC\nmouse CCTAC\nrat CCTAC\n",
       "error: a.phy, line 7: row 2 of this block is named mouse, but row 2 of the first block is chimp\n"},
      {first_block + "human CGTAC\nchimp CGTTC\nmouse CCTAC\n",
       "error: a.phy, line 8: the block that starts at line 6 holds 3 lines, not one for each of the 4 sequences\n"},
      {first_block + "\nhuman CGTAC\nchimp CGTTC\nmouse CCTAC\nCCTAC\n",
       "error: a.phy, line 10: row 4 of this block is named CCTAC, but row 4 of the first block is rat\n"},
      {first_block + "\nCGTAC\nCGTTC\nCCTACC\nCCTAC\n",
       "error: a.phy, line 9: sequence mouse has more than the 10 sites the header gives\n"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of(text), message);
  }
}

// Lines that CRs alone end (old Mac files) read as one long line: told
// at the first CR inside a line, the header's own included.
TEST(Phylip, CarriageReturnInsideALineIsToldAtItsLine) {
  const std::string inside = ": a carriage return inside the line: lines must end in LF or CRLF, not CR alone\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"4 4\ra AAAA\rb AAAA\rc AAAA\rd AAAA\r", "error: a.phy, line 1" + inside},
      {"4 4\na AAAA\rb AAAA\rc AAAA\rd AAAA\r", "error: a.phy, line 2" + inside},
      {"4 4\r\na AAAA\r\nb AA\rAA\r\nc AAAA\r\nd AAAA\r\n", "error: a.phy, line 3" + inside},
      {"4 4\na AAAA\nb AAAA\nc AAAA\nd AAAA\r\r\n", "error: a.phy, line 5" + inside},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of(text), message);
  }
  EXPECT_EQ(vesk2::phylip_header_fault("4 4\ra AAAA", 1, "a.phy"), "error: a.phy, line 1" + inside);
  EXPECT_EQ(vesk2::phylip_header_fault("4 4\r", 1, "a.phy"), std::nullopt);
}

}  // namespace
