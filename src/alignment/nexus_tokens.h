#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2/alignment/site_range.h"

namespace vesk2::nexus {

struct Token {
  std::string text;  // a quoted token's without its quotes, a doubled quote read as one
  std::uint64_t line = 0;
  bool quoted = false;
  bool punctuation = false;
  bool glued = false;  // nothing parts it from the token before
};

// Whether `word` is `keyword` in any case.
bool is_keyword(std::string_view word, std::string_view keyword);
bool is_keyword(const Token& token, std::string_view keyword);
bool is_punctuation(const Token& token, char c);

// A bare name as NEXUS reads it: underscores are blanks.
std::string bare_name_of(std::string_view word);

// The text of a NEXUS file read a token or a character state at a time,
// [comments] skipped wherever they are. Lines end in LF, CRLF or CR alone,
// as old Mac programs wrote them. Throws InputError naming the file and the
// line of a control byte, or a comment or a quote left open.
class Scanner {
 public:
  Scanner(std::string_view text, const std::string& path, std::uint64_t first_line = 1);

  const std::string& path() const { return path_; }
  std::uint64_t line() const { return line_; }
  bool at_end() const { return at_ == text_.size(); }
  char peek() const { return at_end() ? '\0' : text_[at_]; }
  bool at_line_end() const { return peek() == '\n' || peek() == '\r'; }

  // Skips white space and comments, across line ends or up to the next one.
  void skip_blank(bool across_lines);
  void skip_line_end();
  // The next token, its text empty at the end of the text.
  Token token();
  // A MATRIX row's or a TAXLABELS name: quoted, or up to white space, a
  // comment or ';'. Skips blanks before it.
  Token name();
  // One character state, a set such as {AG} or (AG) read as its IUPAC code.
  char state();
  // The states on the rest of this line, without reading them.
  std::size_t states_left_on_line() const;

 private:
  void advance();
  void skip_comment();
  std::string quoted();

  std::string_view text_;
  const std::string& path_;
  std::size_t at_ = 0;
  std::uint64_t line_;
};

// The tokens of one command, its ';' left out, read in turn.
class Command {
 public:
  Command(std::vector<Token> tokens, std::uint64_t end_line) : tokens_(std::move(tokens)), end_line_(end_line) {}

  bool done() const { return at_ == tokens_.size(); }
  const Token* peek() const { return done() ? nullptr : &tokens_[at_]; }
  bool peek_is(char punctuation) const { return !done() && is_punctuation(tokens_[at_], punctuation); }
  const Token& next(const std::string& path, const std::string& expected);
  // The next token and those glued to it, as one name: `Homo-sapiens` is
  // three tokens. Stops before any of `stops`.
  Token glued_name(const std::string& path, const std::string& expected, std::string_view stops);
  void expect(char punctuation, const std::string& path, const std::string& expected);
  std::uint64_t line() const { return done() ? end_line_ : tokens_[at_].line; }

 private:
  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  std::uint64_t end_line_;
};

// Reads the tokens up to the next ';'. Throws InputError at `start_line` if
// the text ends first.
Command read_command(Scanner& scanner, std::uint64_t start_line);

// A range `a`, `a-b`, `a-.` or either with `\stride`, when the command is at
// one (a number or '.'). `last` is the number '.' stands for, and the most a
// range may reach, if known; `kind` is "site" or "taxon", for messages.
std::optional<SiteRange> range(Command& command, std::optional<std::uint64_t> last, const std::string& kind,
                               const std::string& path);

}  // namespace vesk2::nexus
