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

// Calls `visit` with the number (from 1) and the text of every line of
// `text`. Throws InputError naming `path` and the line of a control byte.
void for_each_text_line(std::string_view text, const std::string& path,
                        const std::function<void(std::uint64_t number, std::string_view line)>& visit);

// A piece of a line of a list file: a name, or one of the separators asked for.
struct ListPiece {
  std::string name;
  char separator = '\0';  // '\0' for a name
};

// What keeps a line from being cut into pieces.
enum class QuoteFault { kNone, kNotClosed, kTextAfterQuote };

// A line cut into pieces, up to the fault that stopped the cut, if any.
struct ListLine {
  std::vector<ListPiece> pieces;
  QuoteFault fault = QuoteFault::kNone;
};

// Cuts `line` into its pieces up to a `#` comment: white space, `#` and the
// characters of `separators` end a name. A name that starts with a single
// quote holds anything up to the next lone quote, a doubled quote standing
// for one quote of it, and must end there.
ListLine cut_list_line(std::string_view line, std::string_view separators);

// The names of a cut line, its separators left out. Throws InputError naming
// `path` and the line `number` for a quote fault.
std::vector<std::string> names_of(const ListLine& line, const std::string& path, std::uint64_t number);

// Whether cut_list_line, with `separators`, reads `name` back whole only in quotes.
bool needs_list_quotes(std::string_view name, std::string_view separators);

// `name` in single quotes, each quote inside it doubled, as list files and
// Newick quote a name.
std::string single_quoted(std::string_view name);

}  // namespace vesk2
