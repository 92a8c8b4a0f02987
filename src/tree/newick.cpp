#include "vesk2/tree/newick.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include "vesk2/common/taxon_name.h"
#include "vesk2/common/text_bytes.h"
#include "vesk2/io/list_file.h"

namespace vesk2 {

namespace {

constexpr std::string_view kPunctuation = "()[]':;,";

bool needs_quotes(const std::string& name) {
  if (name.empty()) return true;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_ascii_control(byte) || c == ' ' || kPunctuation.find(c) != std::string_view::npos) return true;
  }
  return false;
}

std::string support_label(double percent) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", percent);
  std::string label = text;
  if (label.size() > 2 && label.compare(label.size() - 2, 2, ".0") == 0) label.resize(label.size() - 2);
  return label;
}

// 0.1 stays 0.1, and a sum such as 0.1 + 0.2 is written 0.3.
std::string length_text(double length) {
  char text[32];
  for (int digits = 1; digits <= 15; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, length);
    if (std::strtod(text, nullptr) == length) break;
  }
  return text;
}

std::optional<double> value_of(const std::vector<std::optional<double>>& values, int node) {
  return node < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(node)] : std::nullopt;
}

}  // namespace

std::string newick_name(const std::string& name) {
  const std::string written = taxon_name(name);
  return needs_quotes(written) ? single_quoted(written) : written;
}

std::string write_newick(const Tree& tree, const std::vector<std::string>& names,
                         const std::vector<std::optional<double>>& support,
                         const std::vector<std::optional<double>>& length) {
  std::string text;
  const auto add_length = [&](int node) {
    if (const std::optional<double> given = value_of(length, node)) text += ':' + length_text(*given);
  };
  // Written without recursion, since a tree read from a file may nest deeply.
  std::vector<std::pair<int, std::size_t>> open{{0, 0}};
  text += '(';
  while (!open.empty()) {
    auto& [node, next] = open.back();
    const auto& children = tree.nodes[node].children;
    if (next == children.size()) {
      text += ')';
      if (const std::optional<double> label = value_of(support, node)) text += support_label(*label);
      if (node != 0) add_length(node);
      open.pop_back();
      continue;
    }
    if (next > 0) text += ',';
    const int child = children[next++];
    if (tree.nodes[child].taxon >= 0) {
      text += newick_name(names[tree.nodes[child].taxon]);
      add_length(child);
    } else {
      text += '(';
      open.push_back({child, 0});
    }
  }
  return text + ";\n";
}

namespace {

class NewickParser {
 public:
  NewickParser(std::string_view text, const std::vector<std::string>& names, InnerLabels labels)
      : text_(text), names_(names), taxon_count_(static_cast<int>(names.size())), labels_(labels) {
    for (int taxon = 0; taxon < taxon_count_; ++taxon) taxon_of_.emplace(taxon_name(names[taxon]), taxon);
  }

  std::vector<NewickTree> trees() {
    std::vector<NewickTree> trees;
    skip_blanks();
    while (pos_ < text_.size()) {
      trees.push_back(tree());
      skip_blanks();
    }
    return trees;
  }

 private:
  NewickTree tree() {
    NewickTree result;
    result.tree.taxon_count = taxon_count_;
    std::vector<char> named(taxon_count_, 0);
    expect('(');
    std::vector<int> open{new_node(result)};
    bool item_expected = true;
    while (!open.empty()) {
      skip_blanks();
      const char c = peek();
      if (c == '(' && item_expected) {
        ++pos_;
        const int node = new_node(result);
        result.tree.nodes[open.back()].children.push_back(node);
        open.push_back(node);
      } else if (c == ',' && !item_expected) {
        ++pos_;
        item_expected = true;
      } else if (c == ')' && !item_expected) {
        ++pos_;
        const int node = open.back();
        open.pop_back();
        skip_blanks();
        read_support(result, node);
        read_length(result, node);
        item_expected = false;
      } else if (item_expected && starts_label(c)) {
        const std::size_t start = pos_;
        const int taxon = taxon_named(read_label(), start, named);
        const int node = new_node(result);
        result.tree.nodes[node].taxon = taxon;
        result.tree.nodes[open.back()].children.push_back(node);
        skip_blanks();
        read_length(result, node);
        item_expected = false;
      } else {
        fail(NewickError::Fault::kUnexpectedCharacter);
      }
    }
    skip_blanks();
    const std::size_t end = pos_;
    expect(';');
    for (int taxon = 0; taxon < taxon_count_; ++taxon) {
      if (!named[taxon]) fail_at(NewickError::Fault::kMissingName, end, names_[taxon]);
    }
    return result;
  }

  static int new_node(NewickTree& result) {
    result.tree.nodes.emplace_back();
    result.support.emplace_back();
    result.length.emplace_back();
    return static_cast<int>(result.tree.nodes.size()) - 1;
  }

  int taxon_named(const std::string& name, std::size_t start, std::vector<char>& named) {
    const auto found = taxon_of_.find(taxon_name(name));
    if (found == taxon_of_.end()) fail_at(NewickError::Fault::kUnknownName, start, name);
    if (named[found->second]) fail_at(NewickError::Fault::kRepeatedName, start, name);
    named[found->second] = 1;
    return found->second;
  }

  void read_support(NewickTree& result, int node) {
    if (!starts_label(peek())) return;
    const std::size_t start = pos_;
    const std::string label = read_label();
    const auto value = number(label);
    if (!value && labels_ == InnerLabels::kSupport) fail_at(NewickError::Fault::kBadSupport, start, label);
    result.support[node] = value;
    skip_blanks();
  }

  void read_length(NewickTree& result, int node) {
    if (peek() != ':') return;
    ++pos_;
    skip_blanks();
    const std::size_t start = pos_;
    const std::string text = read_unquoted();
    const auto value = number(text);
    if (!value) fail_at(NewickError::Fault::kBadLength, start, text);
    result.length[node] = value;
    skip_blanks();
  }

  static std::optional<double> number(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  }

  static bool starts_label(char c) {
    return c != '\0' && !is_space_or_line_end(c) && (c == '\'' || kPunctuation.find(c) == std::string_view::npos);
  }

  // An unquoted underscore is a blank, as Newick and NEXUS have it.
  std::string read_label() {
    if (peek() == '\'') return read_quoted();
    std::string label = read_unquoted();
    std::replace(label.begin(), label.end(), '_', ' ');
    return label;
  }

  std::string read_unquoted() {
    std::string label;
    while (pos_ < text_.size() && !is_space_or_line_end(text_[pos_]) &&
           kPunctuation.find(text_[pos_]) == std::string_view::npos)
      label += text_[pos_++];
    return label;
  }

  std::string read_quoted() {
    const std::size_t start = pos_++;
    std::string label;
    while (true) {
      if (pos_ >= text_.size()) fail_at(NewickError::Fault::kUnterminatedQuote, start);
      const char c = text_[pos_++];
      if (c != '\'') {
        label += c;
      } else if (pos_ < text_.size() && text_[pos_] == '\'') {
        label += '\'';
        ++pos_;
      } else {
        return label;
      }
    }
  }

  void skip_blanks() {
    while (pos_ < text_.size()) {
      if (is_space_or_line_end(text_[pos_])) {
        ++pos_;
      } else if (text_[pos_] == '[') {
        const std::size_t close = text_.find(']', pos_);
        if (close == std::string_view::npos) fail(NewickError::Fault::kUnterminatedComment);
        pos_ = close + 1;
      } else {
        return;
      }
    }
  }

  // NUL where the text ends; a NUL inside it is no token either.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

  void expect(char c) {
    if (peek() != c) fail(NewickError::Fault::kUnexpectedCharacter);
    ++pos_;
  }

  [[noreturn]] void fail(NewickError::Fault fault, const std::string& name = {}) const { fail_at(fault, pos_, name); }

  [[noreturn]] void fail_at(NewickError::Fault fault, std::size_t offset, const std::string& name = {}) const {
    if (fault == NewickError::Fault::kUnexpectedCharacter && offset >= text_.size())
      fault = NewickError::Fault::kUnexpectedEnd;
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset && i < text_.size(); ++i) line += text_[i] == '\n';
    throw NewickError(fault, offset, line, name);
  }

  std::string_view text_;
  const std::vector<std::string>& names_;
  int taxon_count_;
  InnerLabels labels_;
  std::unordered_map<std::string, int> taxon_of_;
  std::size_t pos_ = 0;
};

}  // namespace

std::vector<NewickTree> read_newick_trees(std::string_view text, const std::vector<std::string>& names,
                                          InnerLabels labels) {
  return NewickParser(text, names, labels).trees();
}

}  // namespace vesk2
