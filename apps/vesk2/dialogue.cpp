#include "dialogue.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "vesk2/common/input_error.h"
#include "vesk2_messages.h"

namespace vesk2 {

namespace {

using Traits = std::char_traits<char>;

bool is_space(Traits::int_type c) { return std::isspace(static_cast<unsigned char>(Traits::to_char_type(c))) != 0; }

// One white-space-delimited word, as formatted extraction reads it, but at
// most kLongestAnswer bytes of it; the byte after the word stays unread.
std::string read_answer(std::istream& in, std::string (*if_ended)(), std::string (*if_too_long)(std::size_t)) {
  std::streambuf& bytes = *in.rdbuf();
  Traits::int_type c = bytes.sgetc();
  while (c != Traits::eof() && is_space(c)) c = bytes.snextc();
  std::string word;
  while (c != Traits::eof() && !is_space(c)) {
    if (word.size() == kLongestAnswer) throw InputError(if_too_long(kLongestAnswer));
    word.push_back(Traits::to_char_type(c));
    c = bytes.snextc();
  }
  if (word.empty()) throw InputError(if_ended());
  return word;
}

}  // namespace

int parse_partitions(const std::string& word) {
  const std::size_t digits = !word.empty() && word[0] == '+' ? 1 : 0;
  const bool whole_number = word.size() > digits && word.find_first_not_of("0123456789", digits) == std::string::npos;
  const bool one_significant_digit = word.find_first_not_of('0', digits) == word.size() - 1;
  if (whole_number && one_significant_digit && word.back() >= '1' && word.back() <= '3') return word.back() - '0';
  throw InputError(vesk2_message::bad_partitions(word));
}

Answers ask_for_input(std::istream& in, std::ostream& out) {
  Answers answers;
  out << "Enter the name of the FASTA file (4 sequences): " << std::endl;
  answers.file_name = read_answer(in, vesk2_message::no_file_name, vesk2_message::file_name_too_long);
  out << "Enter the number of partitions in the alignment (3 maximum) : " << std::endl;
  answers.partitions =
      parse_partitions(read_answer(in, vesk2_message::no_partitions, vesk2_message::partitions_too_long));
  return answers;
}

CheckedInput::int_type CheckedInput::next_byte() {
  const int c = std::getc(file_);
  // A closed standard input holds nothing, like /dev/null: it has ended rather than failed.
  if (c == EOF && std::ferror(file_) && errno != EBADF)
    throw InputError(vesk2_message::cannot_read_input(std::strerror(errno)));
  return c;  // getc's bytes and EOF are already char_traits<char> values
}

CheckedInput::int_type CheckedInput::underflow() {
  const int_type c = next_byte();
  if (c != EOF) std::ungetc(c, file_);
  return c;
}

CheckedInput::int_type CheckedInput::uflow() { return next_byte(); }

}  // namespace vesk2
