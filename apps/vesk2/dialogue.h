#pragma once

#include <climits>
#include <cstddef>
#include <cstdio>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

namespace vesk2 {

struct Answers {
  std::string file_name;
  int partitions = 0;
};

// The longest answer read: a longer file name could not be opened anyway, and
// input without white space (/dev/zero) must not grow without end.
constexpr std::size_t kLongestAnswer = PATH_MAX - 1;

// Asks for the file name and the number of partitions, each prompt on a line
// of its own, and reads one white-space-delimited word for each answer.
// Throws InputError when input ends early or fails, an answer is longer than
// kLongestAnswer, or the number is not 1, 2 or 3.
Answers ask_for_input(std::istream& in, std::ostream& out);

// The number of partitions written as `word`: a whole number from 1 to 3,
// with leading zeros and a plus sign allowed.
int parse_partitions(const std::string& word);

// Standard input as std::cin takes it, through stdio, except that a failed
// read throws InputError naming the system's reason rather than passing for
// the end of input.
class CheckedInput : public std::streambuf {
 public:
  explicit CheckedInput(std::FILE* file) : file_(file) {}

 protected:
  int_type underflow() override;
  int_type uflow() override;

 private:
  int_type next_byte();
  std::FILE* file_;
};

}  // namespace vesk2
