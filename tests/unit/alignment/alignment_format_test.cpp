#include "vesk2/alignment/alignment_format.h"

#include <gtest/gtest.h>

#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

// The format, or the message for a start of neither.
std::string told(const std::string& start, bool whole) {
  try {
    return alignment_format(start, whole, "x") == AlignmentFormat::kFasta ? "FASTA" : "PHYLIP";
  } catch (const InputError& error) {
    return error.message();
  }
}

TEST(AlignmentFormat, EachStartIsToldItsFormatOrWhatIsWrong) {
  const std::string neither =
      ": the file is neither FASTA, which starts with a header line ('>' and a name), nor PHYLIP, which starts "
      "with the numbers of sequences and of sites, nor NEXUS, which starts with #NEXUS\n";
  const std::string blank_first =
      "error: x, line 1: the first line is blank; a FASTA file starts with its first header line, '>' and a name\n";
  const std::string blanks(kFormatBytes, '\n');
  struct Case {
    std::string start;
    bool whole;
    std::string told;
  };
  const std::vector<Case> cases = {
      {">a\nACGT\n", true, "FASTA"},
      {"\xef\xbb\xbf>a\n", true, "FASTA"},
      {"4 10\nhuman ACGTACGTAC\n", true, "PHYLIP"},
      {"\n\n  4 10\n", false, "PHYLIP"},
      {"\xef\xbb\xbf\n4 10\n", true, "PHYLIP"},
      {"", true, "error: x is empty\n"},
      {"\xef\xbb\xbf", true, "error: x is empty\n"},
      {"\n \n", true, "error: x holds nothing but white space\n"},
      {blanks, false, "error: x, line 1" + neither},
      {"\n>a\nACGT\n", true, blank_first},
      {"\xef\xbb\xbf\n>a\n", true, blank_first},
      {" >a\nACGT\n", true, "error: x, line 1" + neither},
      {"\n\nACGT\n>a\n", true, "error: x, line 3" + neither},
      {"\n\n\n5 10 x\n", true,
       "error: x, line 4: the PHYLIP header holds more than two whole numbers, of sequences and of sites: x follows "
       "them\n"},
      {"\xef\xbb>a\n", true, "error: x, line 1" + neither},
      {std::string("5\0\0\0", 4), true, "error: x looks binary, not a FASTA file\n"},
      {"\x89PNG\r\n\x1a\n", true, "error: x looks like a PNG image, not a FASTA file\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start.substr(0, 20));
    EXPECT_EQ(told(c.start, c.whole), c.told);
  }
}

}  // namespace
}  // namespace vesk2
