#include "dialogue.h"

#include <gtest/gtest.h>

#include <sstream>

#include "vesk2/input_error.h"

namespace vesk2 {
namespace {

TEST(ParsePartitions, AcceptsOneToThreeOnly) {
  EXPECT_EQ(parse_partitions("1"), 1);
  EXPECT_EQ(parse_partitions("3"), 3);
  EXPECT_EQ(parse_partitions("+2"), 2);
  for (const std::string word : {"abc", "2x", "0", "4", "-1", "07", "1.0", "2147483648", "99999999999999999999", "+"}) {
    SCOPED_TRACE(word);
    try {
      parse_partitions(word);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.message(),
                "error: the number of partitions must be a whole number from 1 to 3, not \"" + word + "\"\n");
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

}  // namespace
}  // namespace vesk2
