#include "dialogue.h"

#include "vesk2/input_error.h"
#include "vesk2_messages.h"

namespace vesk2 {

int parse_partitions(const std::string& word) {
  const std::string digits = !word.empty() && word[0] == '+' ? word.substr(1) : word;
  if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '3') return digits[0] - '0';
  throw InputError(message::bad_partitions(word));
}

Answers ask_for_input(std::istream& in, std::ostream& out) {
  Answers answers;
  out << "Enter the name of the FASTA file (4 sequences): " << std::endl;
  if (!(in >> answers.file_name)) throw InputError(message::no_file_name());
  out << "Enter the number of partitions in the alignment (3 maximum) : " << std::endl;
  std::string word;
  if (!(in >> word)) throw InputError(message::no_partitions());
  answers.partitions = parse_partitions(word);
  return answers;
}

}  // namespace vesk2
