#include "vesk2/io/list_file.h"

#include "vesk2/io/open_file.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_bytes.h"

namespace vesk2 {
namespace {

std::vector<std::string> fields_of(std::string_view line, std::string_view separators) {
  std::vector<std::string> fields;
  std::string field;
  for (const char c : line) {
    if (is_space(c) || separators.find(c) != std::string_view::npos) {
      if (!field.empty()) fields.push_back(std::move(field));
      field.clear();
    } else {
      field += c;
    }
  }
  if (!field.empty()) fields.push_back(std::move(field));
  return fields;
}

void check_text(std::string_view line, const std::string& path, std::uint64_t number) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_control_byte(byte)) throw InputError(message::list_binary_byte(path, number, byte));
  }
}

}  // namespace

// A stream's bytes are checked as they come, so that one of binary bytes,
// such as /dev/zero, is refused at once rather than held until memory runs
// out; the bytes of a file are checked line by line as they are listed.
std::string read_text_file(const std::string& path) {
  std::uint64_t line = 1;
  const auto check_stream = [&](const char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const auto byte = static_cast<unsigned char>(data[i]);
      if (byte == '\n') {
        ++line;
      } else if (is_control_byte(byte)) {
        throw InputError(message::list_binary_byte(path, line, byte));
      }
    }
  };
  const OpenedFile file = open_alignment_file(path, check_stream, nullptr, 1, GzipBytes::kInMemory);
  std::string text(static_cast<std::size_t>(file.source->size()), '\0');
  text.resize(file.source->read_at(0, text.data(), text.size()));
  return text;
}

void for_each_listed_line(std::string_view text, const std::string& path, std::string_view separators,
                          const std::function<void(std::uint64_t line, const std::vector<std::string>& fields)>& visit) {
  for (std::uint64_t number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    check_text(line, path, number);
    line = line.substr(0, line.find('#'));
    const std::vector<std::string> fields = fields_of(line, separators);
    if (!fields.empty()) visit(number, fields);
  }
}

}  // namespace vesk2
