#include "dialogue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

std::string refusal(const std::string& word) {
  return "error: the number of partitions must be a whole number from 1 to 3, not \"" + word + "\"\n";
}

TEST(ParsePartitions, AcceptsWholeNumbersFromOneToThree) {
  struct Case {
    std::string word;
    int partitions;
  };
  for (const Case& c : std::vector<Case>{{"1", 1},
                                         {"3", 3},
                                         {"+2", 2},
                                         {"01", 1},
                                         {"02", 2},
                                         {"003", 3},
                                         {"+02", 2},
                                         {"0003", 3},
                                         {std::string(1000, '0') + "2", 2}}) {
    SCOPED_TRACE(c.word.substr(0, 20));
    EXPECT_EQ(parse_partitions(c.word), c.partitions);
  }
}

TEST(ParsePartitions, RefusesAnythingElse) {
  std::vector<std::string> refused = {
      "abc", "2x", "0",   "4",   "-1",  "07",  "1.0", "2147483648", "99999999999999999999", "+", "-0",
      "00",  "+0", "-02", "++2", "+-1", "0x2", "10",  "2 ",         "\xef\xbc\x92"};
  refused.push_back(std::string("2\0", 2));
  refused.push_back("3" + std::string(1000, '0'));
  for (const std::string& word : refused) {
    SCOPED_TRACE(word.substr(0, 20));
    try {
      parse_partitions(word);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.message(), refusal(word));
    }
  }
}

TEST(AskForInput, PromptsAndReadsOneWordEach) {
  std::istringstream in("my file.fa\n");
  std::ostringstream out;
  EXPECT_THROW(ask_for_input(in, out), InputError);  // "file.fa" is what the number read sees

  std::istringstream one_line("aln.fa 2\n");
  std::ostringstream prompts;
  const Answers answers = ask_for_input(one_line, prompts);
  EXPECT_EQ(answers.file_name, "aln.fa");
  EXPECT_EQ(answers.partitions, 2);
  EXPECT_EQ(prompts.str(),
            "Enter the name of the FASTA file (4 sequences): \n"
            "Enter the number of partitions in the alignment (3 maximum) : \n");
}

TEST(AskForInput, InputEndingEarly) {
  struct Case {
    std::string input;
    std::string message;
  };
  for (const Case& c :
       std::vector<Case>{{"", "error: no file name given: standard input ended\n"},
                         {" \n\t", "error: no file name given: standard input ended\n"},
                         {"aln.fa\n", "error: no number of partitions given: standard input ended\n"}}) {
    SCOPED_TRACE(c.input);
    std::istringstream in(c.input);
    std::ostringstream out;
    try {
      ask_for_input(in, out);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

// A file name as long as a path can be is passed on; one byte more is refused
// without reading on, so endless input such as /dev/zero ends the run at once.
TEST(AskForInput, AnswersAreAsLongAsAPathAtMost) {
  const std::string longest(kLongestAnswer, 'x');
  std::istringstream fits(longest + "\n1\n");
  std::ostringstream out;
  EXPECT_EQ(ask_for_input(fits, out).file_name, longest);

  struct Case {
    const char* label;
    std::string input;
    std::string message;
  };
  const std::string megabyte(1 << 20, '\0');
  for (const Case& c : std::vector<Case>{
           {"file name", megabyte,
            "error: the file name is longer than 4095 bytes, the longest path the system opens\n"},
           {"partitions", "aln.fa\n" + megabyte,
            "error: the number of partitions must be a whole number from 1 to 3, not a word of more than 4095 "
            "bytes\n"},
       }) {
    SCOPED_TRACE(c.label);
    std::istringstream in(c.input);
    try {
      ask_for_input(in, out);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
    const std::streamoff read = in.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
    EXPECT_LE(read, static_cast<std::streamoff>(c.input.size() - megabyte.size() + kLongestAnswer + 1));
  }
}

TEST(CheckedInput, LeavesWhatFollowsTheAnswersToStdio) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("  aln.fa\n02\nrest", file);
  std::rewind(file);
  CheckedInput bytes(file);
  std::istream in(&bytes);
  std::ostringstream out;
  const Answers answers = ask_for_input(in, out);
  EXPECT_EQ(answers.file_name, "aln.fa");
  EXPECT_EQ(answers.partitions, 2);
  EXPECT_EQ(std::fgetc(file), '\n');
  std::fclose(file);
}

TEST(CheckedInput, NamesAFailedReadRatherThanAnEnd) {
  std::FILE* directory = std::fopen(".", "r");
  ASSERT_NE(directory, nullptr);
  CheckedInput bytes(directory);
  std::istream in(&bytes);
  std::ostringstream out;
  try {
    ask_for_input(in, out);
    ADD_FAILURE() << "accepted";
  } catch (const InputError& error) {
    EXPECT_EQ(error.message(), "error: reading standard input failed: Is a directory\n");
  }
  std::fclose(directory);
}

}  // namespace
}  // namespace vesk2
