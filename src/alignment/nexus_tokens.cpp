/*
 * Splits NEXUS text into tokens and gathers them into commands that parsers can walk through. A
 * Scanner moves over the text byte by byte, dropping bracketed comments and keeping the line count
 * that error messages quote. read_command collects its tokens up to a semicolon into a Command,
 * whose cursor is then moved by next, glued_name, expect and range. For matrix data, name and
 * state read straight from the Scanner instead, because labels and states follow other rules than
 * command words. Malformed input ends in an InputError.
 */
#include "alignment/nexus_tokens.h"

#include <algorithm>

#include "alignment/text_words.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/text_bytes.h"

namespace vesk2::nexus {
namespace {

// The opening bracket and the single quote are left out because they start a comment and a quoted
// word; ends_word adds them back.
constexpr std::string_view kPunctuation = "(){}]/\\,;:=*\"`+-<>";

bool is_punctuation_byte(char c) { return kPunctuation.find(c) != std::string_view::npos; }

bool ends_word(char c) { return is_space_or_line_end(c) || c == '[' || c == '\'' || is_punctuation_byte(c); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// IUPAC codes as sets of A, C, G and T, one bit each.
constexpr std::string_view kCodeOfBits = "?ACMGRSVTWYHKDBN";

// The position of a code in kCodeOfBits is its bit set: A is 1, C is 2, G is 4, T is 8, so R, at
// 5, is A or G. U counts as T. Zero means the character is no nucleotide code, which includes '?'.
unsigned bits_of(char c) {
  const std::size_t code = kCodeOfBits.find(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  if (c == 'U' || c == 'u') return 8;
  return code == std::string_view::npos || code == 0 ? 0 : static_cast<unsigned>(code);
}

}  // namespace

bool is_keyword(std::string_view word, std::string_view keyword) {
  // The sizes are compared first so that std::equal cannot read past the end of keyword. Case is
  // ignored for ASCII letters only.
  return word.size() == keyword.size() &&
         std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) { return lower(a) == lower(b); });
}

bool is_keyword(const Token& token, std::string_view keyword) {
  // A quoted word is data even if it spells a keyword.
  return !token.quoted && !token.punctuation && is_keyword(token.text, keyword);
}

bool is_punctuation(const Token& token, char c) { return token.punctuation && token.text.front() == c; }

std::string bare_name_of(std::string_view word) {
  std::string name(word);
  std::replace(name.begin(), name.end(), '_', ' ');
  return name;
}

Scanner::Scanner(std::string_view text, const std::string& path, std::uint64_t first_line)
    : text_(text), path_(path), line_(first_line) {}

// Every byte is consumed here, so the line count and the check for binary bytes cannot be
// bypassed. The caller must not be at the end of the text.
void Scanner::advance() {
  const auto c = static_cast<unsigned char>(text_[at_]);
  if (is_control_byte(c) && c != '\n') throw InputError(message::list_binary_byte(path_, line_, c));
  ++at_;
  // at_ has already moved, so peek sees the following byte: a CR LF pair counts once, at the LF,
  // while a lone CR counts by itself.
  if (c == '\n' || (c == '\r' && peek() != '\n')) ++line_;
}

// Must be called on an opening bracket, which brings depth to 1 before the first test. Comments
// nest: "[a[b]c]" is skipped whole.
void Scanner::skip_comment() {
  const std::uint64_t start = line_;
  std::size_t depth = 0;
  do {
    if (at_end()) throw InputError(message::nexus_comment_not_closed(path_, start));
    if (peek() == '[') ++depth;
    if (peek() == ']') --depth;
    advance();
  } while (depth > 0);
}

// With across_lines false it stops at a line end, though a comment may still carry it onto a later
// line.
void Scanner::skip_blank(bool across_lines) {
  while (!at_end()) {
    if (peek() == '[') {
      skip_comment();
    } else if (is_space_or_line_end(peek()) && (across_lines || !at_line_end())) {
      advance();
    } else {
      return;
    }
  }
}

void Scanner::skip_line_end() {
  while (at_line_end()) advance();
}

std::string Scanner::quoted() {
  const std::uint64_t start = line_;
  std::string text;
  advance();
  while (true) {
    if (at_end()) throw InputError(message::nexus_quote_not_closed(path_, start));
    const char c = peek();
    advance();
    if (c != '\'') {
      // Doubled quotes stand for one, so 'it''s' yields it's. Other bytes, underscores and line
      // breaks included, are kept as they are.
      text += c;
    } else if (peek() == '\'') {
      text += c;
      advance();
    } else {
      return text;
    }
  }
}

Token Scanner::token() {
  const std::size_t before = at_;
  skip_blank(true);
  Token token;
  token.line = line_;
  // Glued means no blank or comment came before the token; glued_name uses it to rejoin names that
  // punctuation split.
  token.glued = at_ == before;
  // The end of the text gives an empty, unquoted token, which read_command takes as its end mark.
  // An empty quoted word differs by its quoted flag.
  if (at_end()) return token;
  const char c = peek();
  if (c == '\'') {
    token.quoted = true;
    token.text = quoted();
  } else if (is_punctuation_byte(c)) {
    token.punctuation = true;
    token.text = std::string(1, c);
    advance();
  } else {
    const std::size_t start = at_;
    while (!at_end() && !ends_word(peek())) advance();
    token.text = std::string(text_.substr(start, at_ - start));
  }
  return token;
}

Token Scanner::name() {
  skip_blank(true);
  Token token;
  token.line = line_;
  if (peek() == '\'') {
    token.quoted = true;
    token.text = quoted();
    return token;
  }
  const std::size_t start = at_;
  while (!at_end() && !is_space_or_line_end(peek()) && peek() != '[' && peek() != ';') advance();
  token.text = bare_name_of(text_.substr(start, at_ - start));
  return token;
}

// A set of states stands for whichever of them is there, as an IUPAC code
// does; one that holds anything but nucleotides is unknown.
char Scanner::state() {
  const char c = peek();
  const std::uint64_t start = line_;
  advance();
  // A single character is returned unchanged, in its own case.
  if (c != '{' && c != '(') return c;
  const char close = c == '{' ? '}' : ')';
  unsigned bits = 0;
  bool nucleotides = true;
  while (true) {
    skip_blank(true);
    if (at_end()) throw InputError(message::nexus_expected(path_, start, std::string("'") + close + "'", ""));
    const char member = peek();
    advance();
    if (member == close) break;
    if (member == ',') continue;
    nucleotides = nucleotides && bits_of(member) != 0;
    bits |= bits_of(member);
  }
  // {AG} gives 1 | 4 = 5, hence 'R'. An empty set leaves bits at 0, which also maps to '?'.
  return nucleotides ? kCodeOfBits[bits] : '?';
}

std::size_t Scanner::states_left_on_line() const {
  // Counting runs on a copy, so this scanner stays where it is. A set counts as one state:
  // "A{CG}T" gives 3.
  Scanner ahead = *this;
  std::size_t states = 0;
  while (true) {
    ahead.skip_blank(false);
    if (ahead.at_end() || ahead.at_line_end() || ahead.peek() == ';') return states;
    ahead.state();
    ++states;
  }
}

const Token& Command::next(const std::string& path, const std::string& expected) {
  if (done()) throw InputError(message::nexus_expected(path, end_line_, expected, ";"));
  return tokens_[at_++];
}

// Joins the tokens of an unquoted name until a blank, a quoted token or a character in stops.
// "x-y_1" arrives as x, - and y_1 and becomes "x-y 1", unless stops holds the hyphen.
Token Command::glued_name(const std::string& path, const std::string& expected, std::string_view stops) {
  const auto stops_here = [&](const Token& token) {
    return token.punctuation && stops.find(token.text.front()) != std::string_view::npos;
  };
  if (done() || stops_here(tokens_[at_])) {
    throw InputError(message::nexus_expected(path, line(), expected, done() ? ";" : tokens_[at_].text));
  }
  Token name = tokens_[at_++];
  if (name.quoted) return name;
  std::string text = name.text;
  while (!done() && tokens_[at_].glued && !tokens_[at_].quoted && !stops_here(tokens_[at_]))
    text += tokens_[at_++].text;
  name.text = bare_name_of(text);
  return name;
}

void Command::expect(char punctuation, const std::string& path, const std::string& expected) {
  const Token& token = next(path, expected);
  if (!is_punctuation(token, punctuation))
    throw InputError(message::nexus_expected(path, token.line, expected, token.text));
}

Command read_command(Scanner& scanner, std::uint64_t start_line) {
  std::vector<Token> tokens;
  while (true) {
    Token token = scanner.token();
    // Only the end of the text gives such a token, so the command lacks its semicolon.
    if (token.text.empty() && !token.quoted) {
      throw InputError(message::nexus_expected(scanner.path(), start_line, "a command ended by ';'", ""));
    }
    if (is_punctuation(token, ';')) return Command(std::move(tokens), token.line);
    tokens.push_back(std::move(token));
  }
}

// Returns nullopt without consuming anything if the next token cannot start a range, so the caller
// can try another reading. Once a number or '.' is seen, mistakes throw. With last at 10, "2-.\3"
// gives first 2, last 10 and stride 3.
std::optional<SiteRange> range(Command& command, std::optional<std::uint64_t> last, const std::string& kind,
                               const std::string& path) {
  const Token* start = command.peek();
  if (start == nullptr || start->quoted || start->punctuation) return std::nullopt;
  const bool from_end = start->text == ".";
  if (!from_end && !whole_number(start->text)) return std::nullopt;
  const std::uint64_t line = start->line;
  const auto number = [&](const Token& token, const std::string& expected) {
    const std::optional<std::uint64_t> value = token.quoted ? std::nullopt : whole_number(token.text);
    if (!value) throw InputError(message::nexus_expected(path, token.line, expected, token.text));
    return *value;
  };
  const auto bound = [&](const Token& token) {
    if (token.text != "." || token.quoted) return number(token, "the end of the range, a number or '.'");
    if (!last) throw InputError(message::nexus_dot_without_nchar(path, token.line));
    return *last;
  };
  SiteRange range;
  // A lone number is a range of one site, so both ends are set before a hyphen is looked for.
  range.first = range.last = bound(command.next(path, ""));
  if (command.peek_is('-')) {
    command.next(path, "");
    range.last = bound(command.next(path, "the end of the range, a number or '.'"));
  }
  if (command.peek_is('\\')) {
    command.next(path, "");
    range.stride = number(command.next(path, "a stride after '\\'"), "a stride after '\\'");
  }
  const std::string text = written(range);
  if (range.first == 0) throw InputError(message::range_starts_at_zero(path, line, text, kind));
  if (range.stride == 0) throw InputError(message::range_stride_zero(path, line, text));
  if (range.last < range.first) throw InputError(message::range_backwards(path, line, text));
  // Without a known last site the upper end goes unchecked here.
  if (last && range.last > *last) throw InputError(message::range_past_end(path, line, text, kind, *last));
  return range;
}

}  // namespace vesk2::nexus
