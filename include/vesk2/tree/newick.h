#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk2/tree/tree.h"

namespace vesk2 {

// A tree read back, with the number on each internal node that carries one
// (a support value) and the length of each branch given one, of the node
// below it; both indexed like tree.nodes.
struct NewickTree {
  Tree tree;
  std::vector<std::optional<double>> support;
  std::vector<std::optional<double>> length;
};

// A taxon name as Newick holds it: its blanks as underscores (taxon_name),
// in single quotes, inner quotes doubled, when it is empty or holds a control
// byte or one of ()[]':;,
std::string newick_name(const std::string& name);

// The tree on one line, its taxa named by `names`, then ";\n". Each
// internal branch given a support (as in support_of) is labelled with it, to
// one decimal with a ".0" dropped (100, 66.7, 0). Each node but the root that
// is given a length has it written, in the fewest digits, up to 15, that read
// back as it.
std::string write_newick(const Tree& tree, const std::vector<std::string>& names,
                         const std::vector<std::optional<double>>& support = {},
                         const std::vector<std::optional<double>>& length = {});

// What is wrong with a Newick text, and where: the byte offset and its line
// (from 1), and the name concerned where there is one. The caller words it.
class NewickError : public std::exception {
 public:
  enum class Fault {
    kUnexpectedEnd,
    kUnexpectedCharacter,
    kUnterminatedQuote,
    kUnterminatedComment,
    kUnknownName,
    kRepeatedName,
    kMissingName,
    kBadSupport,
    kBadLength,
  };
  NewickError(Fault fault, std::size_t offset, std::size_t line, std::string name = {})
      : fault_(fault), offset_(offset), line_(line), name_(std::move(name)) {}
  Fault fault() const { return fault_; }
  std::size_t offset() const { return offset_; }
  std::size_t line() const { return line_; }
  const std::string& name() const { return name_; }
  const char* what() const noexcept override { return "malformed Newick tree"; }

 private:
  Fault fault_;
  std::size_t offset_;
  std::size_t line_;
  std::string name_;
};

// What an inner node's label may be: a support value, or any name, such
// as other programs write (a clade's name, "90/85"), a number among them
// read as a support.
enum class InnerLabels { kSupport, kAny };

// Every tree of `text` (each ends in ';'; blanks and [comments] between
// tokens are skipped). An unquoted underscore is a blank. Each tree must name
// every one of `names` once, and nothing else, a name matching as taxon_name
// writes it, so that `Homo_t1`, `'Homo t1'` and `'Homo_t1'` are one taxon.
std::vector<NewickTree> read_newick_trees(std::string_view text, const std::vector<std::string>& names,
                                          InnerLabels labels = InnerLabels::kSupport);

}  // namespace vesk2
