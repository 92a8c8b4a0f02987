#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace vesk2 {

struct Answers {
  std::string file_name;
  int partitions = 0;
};

// Asks for the file name and the number of partitions, each prompt on a line
// of its own, and reads one white-space-delimited word for each answer.
// Throws InputError when input ends early or the number is not 1, 2 or 3.
Answers ask_for_input(std::istream& in, std::ostream& out);

// The number of partitions written as `word`: a whole number from 1 to 3.
int parse_partitions(const std::string& word);

}  // namespace vesk2
