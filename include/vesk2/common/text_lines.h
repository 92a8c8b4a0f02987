#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vesk2 {

// The UTF-8 byte-order mark, which some editors write before the first line
// of a text file.
inline constexpr std::string_view kByteOrderMark = "\xef\xbb\xbf";

// The text after its byte-order mark, where it starts with one.
std::string_view without_byte_order_mark(std::string_view text);

struct TextLine {
  std::uint64_t number;   // from 1
  std::string_view text;  // without its LF
};

// The first line of `text` that holds anything but white space, if any.
std::optional<TextLine> first_content_line(std::string_view text);

}  // namespace vesk2
