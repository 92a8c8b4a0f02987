#pragma once

#include <cstddef>
#include <string>

namespace vesk2 {

bool starts_like_gzip(const char* data, std::size_t n);

// The message for a file whose first bytes are `head` and whose first line is
// not a header: it tells compressed and binary files apart from plain text.
std::string not_fasta_message(const std::string& head, const std::string& path);

}  // namespace vesk2
