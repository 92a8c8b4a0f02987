#include "vesk2_messages.h"

namespace vesk2::vesk2_message {

std::string no_file_name() { return "error: no file name given: standard input ended\n"; }

std::string no_partitions() { return "error: no number of partitions given: standard input ended\n"; }

std::string file_name_too_long(std::size_t longest) {
  return "error: the file name is longer than " + std::to_string(longest) +
         " bytes, the longest path the system opens\n";
}

std::string partitions_too_long(std::size_t longest) {
  return "error: the number of partitions must be a whole number from 1 to 3, not a word of more than " +
         std::to_string(longest) + " bytes\n";
}

std::string cannot_read_input(const std::string& reason) {
  return "error: reading standard input failed: " + reason + "\n";
}

std::string bad_partitions(const std::string& word) {
  return "error: the number of partitions must be a whole number from 1 to 3, not \"" + word + "\"\n";
}

std::string too_few_sequences(const std::string& path, std::uint64_t found) {
  return "error: " + path + " holds " + std::to_string(found) + (found == 1 ? " sequence" : " sequences") +
         "; four sequences are needed\n";
}

std::string more_than_four_warning(const std::string& path, std::uint64_t found) {
  return "Warning - " + path + " holds " + std::to_string(found) + " sequences; only the first four are used\n";
}

std::string out_of_memory(const std::string& path) { return failure("out of memory while analysing " + path); }

std::string failure(const std::string& reason) { return "\nerror: " + reason + "\n\n"; }

std::string cannot_write_report(const std::string& reason) {
  return "error: cannot write the report: " + reason + "\n";
}

}  // namespace vesk2::vesk2_message
