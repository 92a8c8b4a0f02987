#include "vesk2/common/text_lines.h"

#include <algorithm>

#include "vesk2/common/text_bytes.h"

namespace vesk2 {

std::string_view without_byte_order_mark(std::string_view text) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());
  return text;
}

std::optional<TextLine> first_content_line(std::string_view text) {
  for (std::uint64_t number = 1; !text.empty(); ++number) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = text.substr(0, end);
    if (!std::all_of(line.begin(), line.end(), is_space)) return TextLine{number, line};
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return std::nullopt;
}

}  // namespace vesk2
