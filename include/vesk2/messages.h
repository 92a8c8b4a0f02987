#pragma once

#include <cstdint>
#include <string>

// Every text the core shows a user, one function each. Messages end in a line
// feed, warnings too, since each is written whole in one go.
namespace vesk2::message {

std::string cannot_open(const std::string& path);
std::string cannot_read(const std::string& path, const std::string& reason);
std::string cannot_read(const std::string& path, int error_number);
std::string gzip_ends_early(const std::string& path);
std::string gzip_corrupt(const std::string& path, const std::string& reason);
std::string changed_while_read(const std::string& path);

std::string not_fasta();
std::string looks_like(const std::string& path, const std::string& kind);
std::string looks_binary(const std::string& path);
std::string binary_byte_in_sequence(const std::string& path, const std::string& name, unsigned byte);
// Records are numbered from 1 in file order.
std::string binary_byte_in_name(const std::string& path, std::uint64_t record, unsigned byte);
std::string carriage_return_in_line(const std::string& path);
std::string carriage_return_in_sequence(const std::string& path, const std::string& name);
std::string too_many_characters(const std::string& path, std::uint64_t found, std::uint64_t most);
std::string unequal_length(const std::string& name);

std::string repeated_name_warning(const std::string& name);
std::string gzip_trailing_bytes_warning(const std::string& path);

std::string unknown_simd_kernel(const std::string& setting);
std::string simd_kernel_cannot_run(const std::string& kernel);

}  // namespace vesk2::message
