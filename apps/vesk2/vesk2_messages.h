#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The texts of Vesk2's own layer: the dialogue, the four-sequence rule and
// the failures main reports.
namespace vesk2::vesk2_message {

std::string no_file_name();
std::string no_partitions();
std::string file_name_too_long(std::size_t longest);
std::string partitions_too_long(std::size_t longest);
std::string cannot_read_input(const std::string& reason);
std::string bad_partitions(const std::string& word);
std::string too_few_sequences(const std::string& path, std::uint64_t found);
std::string more_than_four_warning(const std::string& path, std::uint64_t found);
std::string out_of_memory(const std::string& path);
// A failure inside the numerical library, as the report's stream shows it.
std::string failure(const std::string& reason);
std::string cannot_write_report(const std::string& reason);

}  // namespace vesk2::vesk2_message
