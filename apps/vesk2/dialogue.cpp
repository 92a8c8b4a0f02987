#include "dialogue.h"

#include "vesk2/input_error.h"

namespace vesk2 {

int parse_partitions(const std::string& word) {
  const std::string digits = !word.empty() && word[0] == '+' ? word.substr(1) : word;
  if (digits.size() == 1 && digits[0] >= '1' && digits[0] <= '3') return digits[0] - '0';
  throw InputError("error: the number of partitions must be a whole number from 1 to 3, not \"" + word + "\"\n");
}

Answers ask_for_input(std::istream& in, std::ostream& out) {
  Answers answers;
  out << "Enter the name of the FASTA file (4 sequences): " << std::endl;
  if (!(in >> answers.file_name)) throw InputError("error: no file name given: standard input ended\n");
  out << "Enter the number of partitions in the alignment (3 maximum) : " << std::endl;
  std::string word;
  if (!(in >> word)) throw InputError("error: no number of partitions given: standard input ended\n");
  answers.partitions = parse_partitions(word);
  return answers;
}

}  // namespace vesk2
