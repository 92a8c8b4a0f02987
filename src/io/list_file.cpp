/*
 * Reads a list file's text, goes through it line by line, and cuts a line into names and
 * separators, or quotes a name so that it can be written to such a line. cut_list_line takes one
 * line without its newline and throws nothing for a bad quote: it records the fault in the
 * ListLine, and names_of turns that into an InputError with the path and line number.
 */
#include "vesk2/io/list_file.h"

#include <algorithm>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_bytes.h"
#include "vesk2/io/open_file.h"

namespace vesk2 {
namespace {

void check_text(std::string_view line, const std::string& path, std::uint64_t number) {
  for (const char c : line) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_control_byte(byte)) throw InputError(message::list_binary_byte(path, number, byte));
  }
}

// Both the cutting of lines and needs_list_quotes rest on this test, so a change here alters what
// is read and what gets quoted alike.
bool ends_name(char c, std::string_view separators) {
  return is_space(c) || c == '#' || separators.find(c) != std::string_view::npos;
}

// Reads the quoted name that starts at `at` into `cut`, leaving `at` past it;
// false, with the fault set, when it is not closed or goes on after its quote.
bool read_quoted(std::string_view line, std::string_view separators, std::size_t& at, ListLine& cut) {
  std::string name;
  for (++at;; ++at) {
    if (at == line.size()) {
      cut.fault = QuoteFault::kNotClosed;
      return false;
    }
    if (line[at] != '\'') {
      name += line[at];
    } else if (at + 1 < line.size() && line[at + 1] == '\'') {
      // A doubled quote stands for one quote: 'it''s' gives it's.
      name += line[++at];
    } else {
      break;
    }
  }
  // After the closing quote only the end of the line or a character that ends a name may follow,
  // so 'a'b is a fault.
  if (++at < line.size() && !ends_name(line[at], separators)) {
    cut.fault = QuoteFault::kTextAfterQuote;
    return false;
  }
  cut.pieces.push_back({std::move(name)});
  return true;
}

}  // namespace

// A stream's bytes are checked as they come, so that one of binary bytes,
// such as /dev/zero, is refused at once rather than held until memory runs
// out; the bytes of a file are checked line by line as they are listed.
std::string read_text_file(const std::string& path) {
  // Lives outside the lambda because a line may run on from one block into the next.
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
  // The read may give fewer bytes than the size, and the zeros left over must not pass for text.
  text.resize(file.source->read_at(0, text.data(), text.size()));
  return text;
}

void for_each_text_line(std::string_view text, const std::string& path,
                        const std::function<void(std::uint64_t number, std::string_view line)>& visit) {
  // A last line without a newline is visited too, while a newline at the very end adds no empty
  // line.
  for (std::uint64_t number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    check_text(line, path, number);
    visit(number, line);
  }
}

ListLine cut_list_line(std::string_view line, std::string_view separators) {
  ListLine cut;
  std::size_t at = 0;
  // A # inside quotes never gets here, as read_quoted consumes it; anywhere else it ends the line.
  while (at < line.size() && line[at] != '#') {
    const char c = line[at];
    if (is_space(c)) {
      ++at;
    } else if (separators.find(c) != std::string_view::npos) {
      cut.pieces.push_back({std::string(), c});
      ++at;
    } else if (c == '\'') {
      // Pieces cut before the fault stay in the result, so a caller has to look at the fault
      // first.
      if (!read_quoted(line, separators, at, cut)) break;
    } else {
      const std::size_t start = at;
      while (at < line.size() && !ends_name(line[at], separators)) ++at;
      cut.pieces.push_back({std::string(line.substr(start, at - start))});
    }
  }
  return cut;
}

std::vector<std::string> names_of(const ListLine& line, const std::string& path, std::uint64_t number) {
  if (line.fault == QuoteFault::kNotClosed) throw InputError(message::list_quote_not_closed(path, number));
  if (line.fault == QuoteFault::kTextAfterQuote) throw InputError(message::list_text_after_quote(path, number));
  std::vector<std::string> names;
  for (const ListPiece& piece : line.pieces) {
    if (piece.separator == '\0') names.push_back(piece.name);
  }
  return names;
}

bool needs_list_quotes(std::string_view name, std::string_view separators) {
  // An empty name would vanish without quotes. A quote matters only in front, since cut_list_line
  // takes one further on, as in it's, for a plain character.
  if (name.empty() || name.front() == '\'') return true;
  return std::any_of(name.begin(), name.end(), [&](char c) { return ends_name(c, separators); });
}

std::string single_quoted(std::string_view name) {
  std::string quoted = "'";
  for (const char c : name) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

}  // namespace vesk2
