#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk2 {

// The whole text of a small file (plain, gzip or a pipe). Throws InputError
// naming `path` when it cannot be opened or read.
std::string read_text_file(const std::string& path);

// Calls `visit` with the number and the fields of every line of `text` that
// holds any, after `#` comments are cut: fields are separated by white space
// and by any character of `separators`. Throws InputError naming `path` and
// the line of a control byte.
void for_each_listed_line(std::string_view text, const std::string& path, std::string_view separators,
                          const std::function<void(std::uint64_t line, const std::vector<std::string>& fields)>& visit);

}  // namespace vesk2
