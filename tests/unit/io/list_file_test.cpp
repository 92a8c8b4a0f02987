#include "vesk2/io/list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

// The pieces as text: a name in brackets, a separator as itself; or the fault.
std::string shown(const ListLine& line) {
  if (line.fault == QuoteFault::kNotClosed) return "not closed";
  if (line.fault == QuoteFault::kTextAfterQuote) return "text after quote";
  std::string text;
  for (const ListPiece& piece : line.pieces) {
    text += piece.separator == '\0' ? "[" + piece.name + "]" : std::string(1, piece.separator);
  }
  return text;
}

TEST(CutListLine, NamesSeparatorsQuotesAndComments) {
  struct Case {
    std::string line;
    std::string separators;
    std::string pieces;
  };
  const std::vector<Case> cases = {
      {"a b\tc", "", "[a][b][c]"},
      {"  a,,b , c\r", ",", "[a],,[b],[c]"},
      {"a|b:c d", ",", "[a|b:c][d]"},
      {"a,b|c,d:0.5", ",|:", "[a],[b]|[c],[d]:[0.5]"},
      {"a#b c", "", "[a]"},
      {"# only a comment", "", ""},
      {"'a b' c", "", "[a b][c]"},
      {"'it''s' x", "", "[it's][x]"},
      {"'''' ''", "", "['][]"},
      {"o'brien x'", "", "[o'brien][x']"},
      {"'a#1' b # c", "", "[a#1][b]"},
      {"'a'#c", "", "[a]"},
      {"'a,b',c", ",", "[a,b],[c]"},
      {"x,'y z'", ",", "[x],[y z]"},
      {"'a'|'b':'c'", "|:", "[a]|[b]:[c]"},
      {"'tab\there' 'cr\r'\r", "", "[tab\there][cr\r]"},
      {"'a b", "", "not closed"},
      {"x 'it''", "", "not closed"},
      {"'a'b", "", "text after quote"},
      {"'it's' x", "", "text after quote"},
      {"'a'|'b'", ",", "text after quote"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(cut_list_line(c.line, c.separators)), c.pieces) << c.line;
}

TEST(CutListLine, AQuotedNameIsReadBackWholeAndAPlainOneAsItIs) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"plain", false}, {"o'brien", false}, {"x'", false},    {"a.b_c-d", false}, {"", true},
      {"'a", true},     {"a b", true},      {"tab\tx", true}, {"a,b", true},      {"a|b", true},
      {"a:b", true},    {"a#b", true},      {"''", true},     {"cr\r", true},
  };
  for (const auto& [name, needs_quotes] : cases) {
    EXPECT_EQ(needs_list_quotes(name, ",|:"), needs_quotes) << name;
    const std::string written = needs_quotes ? single_quoted(name) : name;
    EXPECT_EQ(shown(cut_list_line(written + ",z", ",|:")), "[" + name + "],[z]") << written;
  }
  EXPECT_FALSE(needs_list_quotes("a|b:c", ","));
  EXPECT_EQ(single_quoted("it's"), "'it''s'");
  EXPECT_EQ(single_quoted(""), "''");
}

TEST(ForEachTextLine, NumbersEveryLineAndRefusesAControlByte) {
  std::vector<std::pair<std::uint64_t, std::string>> lines;
  for_each_text_line("a\n\nb c\r\nd", "f.txt", [&](std::uint64_t number, std::string_view line) {
    lines.emplace_back(number, std::string(line));
  });
  EXPECT_EQ(lines, (std::vector<std::pair<std::uint64_t, std::string>>{{1, "a"}, {2, ""}, {3, "b c\r"}, {4, "d"}}));
  try {
    for_each_text_line("a\nb\x01\n", "f.txt", [](std::uint64_t, std::string_view) {});
    ADD_FAILURE();
  } catch (const InputError& error) {
    EXPECT_EQ(error.message(), "error: f.txt, line 2: the file holds the byte 0x01, not text\n");
  }
}

TEST(NamesOf, TheNamesOrTheFaultWithItsLine) {
  EXPECT_EQ(names_of(cut_list_line("a, 'b c'", ","), "f.txt", 1), (std::vector<std::string>{"a", "b c"}));
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"'a b", "error: f.txt, line 7: a name in quotes has no closing quote\n"},
      {"'it's'",
       "error: f.txt, line 7: a name in quotes goes on after its closing quote (a quote inside a quoted name is "
       "written twice)\n"},
  };
  for (const auto& [line, message] : cases) {
    try {
      names_of(cut_list_line(line, ""), "f.txt", 7);
      ADD_FAILURE() << line;
    } catch (const InputError& error) {
      EXPECT_EQ(error.message(), message);
    }
  }
}

}  // namespace
}  // namespace vesk2
