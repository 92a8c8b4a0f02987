#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk2 {

// How many of a file's first bytes tell whether it is compressed or binary.
constexpr std::size_t kFileKindBytes = 16;

bool starts_like_gzip(const char* data, std::size_t n);

// The message for a file whose first bytes, `head`, show it compressed or
// binary; nothing for plain text.
std::optional<std::string> binary_file_message(std::string_view head, const std::string& path);

// The message for a file whose first bytes are `head` and whose first line is
// not a header: it tells compressed and binary files apart from plain text.
std::string not_fasta_message(const std::string& head, const std::string& path);

}  // namespace vesk2
