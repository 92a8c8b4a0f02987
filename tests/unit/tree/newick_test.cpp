#include "vesk2/tree/newick.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vesk2 {
namespace {

TEST(NewickName, QuotesWhereNewickNeedsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"human", "human"},
      {"Homo_sapiens", "Homo_sapiens"},
      {"Homo sapiens", "Homo_sapiens"},
      {"a (b c)", "'a_(b_c)'"},
      {"O'Neil", "'O''Neil'"},
      {"a(b)", "'a(b)'"},
      {"x:y", "'x:y'"},
      {"a,b", "'a,b'"},
      {"a;b", "'a;b'"},
      {"[c]", "'[c]'"},
      {"tab\there", "'tab\there'"},
      {"", "''"},
      {"''", "''''''"},
  };
  for (const auto& [name, written] : cases) EXPECT_EQ(newick_name(name), written) << name;
}

std::map<Bipartition, std::optional<double>> labelled_branches(const Tree& tree,
                                                               const std::vector<std::optional<double>>& support) {
  std::map<Bipartition, std::optional<double>> result;
  for (const auto& branch : internal_branches(tree)) result.emplace(branch.split, support[branch.node]);
  return result;
}

TEST(WriteNewick, OneLineWithSupportsToOneDecimal) {
  const Tree tree = tree_from_bipartitions(6, {Bipartition(6, {4, 5}), Bipartition(6, {3, 4, 5})});
  std::vector<std::optional<double>> support(tree.nodes.size());
  for (const auto& branch : internal_branches(tree))
    support[branch.node] = branch.split.size() == 2 ? 100.0 : 100.0 / 3;
  const std::vector<std::string> names = {"a", "b c", "d", "e", "f'g", "h"};
  EXPECT_EQ(write_newick(tree, names), "(a,b_c,d,(e,('f''g',h)));\n");
  EXPECT_EQ(write_newick(tree, names, support), "(a,b_c,d,(e,('f''g',h)100)33.3);\n");
}

// The fewest digits that read back, up to 15: a sum of lengths is not
// written as 0.30000000000000004.
TEST(WriteNewick, LengthsOfEveryNodeButTheRoot) {
  const Tree tree = tree_from_bipartitions(4, {Bipartition(4, {2, 3})});
  // The root, the clade cd, then a, b, c and d.
  const std::vector<std::optional<double>> length = {0.5, 1.0 / 3, 1e-12, 0.1 + 0.2, 2.5e10, -0.0};
  ASSERT_EQ(tree.nodes.size(), length.size());
  EXPECT_EQ(write_newick(tree, {"a", "b", "c", "d"}, {}, length),
            "(a:1e-12,b:0.3,(c:2.5e+10,d:-0):0.333333333333333);\n");
}

TEST(ReadNewick, RoundTripsNamesAndSupports) {
  const std::vector<std::string> names = {"plain",      "with space", "(paren)", "co:lon", "com,ma",
                                          "semi;colon", "[bracket]",  "it's",    "",       "under_score"};
  const Tree tree = tree_from_bipartitions(
      10, {Bipartition(10, {0, 1}), Bipartition(10, {0, 1, 2}), Bipartition(10, {3, 4}), Bipartition(10, {5, 6}),
           Bipartition(10, {5, 6, 7}), Bipartition(10, {8, 9}), Bipartition(10, {3, 4, 8, 9})});
  std::vector<std::optional<double>> support(tree.nodes.size());
  const double values[] = {100, 0, 12.5, 50, 99.9, 33.3, 66.7};
  int next = 0;
  for (const auto& branch : internal_branches(tree)) support[branch.node] = values[next++];
  ASSERT_EQ(next, 7);
  const auto read = read_newick_trees(write_newick(tree, names, support), names);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(bipartitions(read[0].tree), bipartitions(tree));
  EXPECT_EQ(labelled_branches(read[0].tree, read[0].support), labelled_branches(tree, support));
}

// An unquoted underscore is a blank, as NEXUS and the programs that write
// Newick have it; a blank and an underscore name one taxon.
TEST(ReadNewick, BareUnderscoresAreBlanks) {
  const std::vector<std::string> names = {"Homo t1", "Pan_t2", "c", "d"};
  for (const char* text : {"((Homo_t1,Pan_t2),c,d);", "(('Homo t1','Pan t2'),c,d);", "(('Homo_t1','Pan_t2'),c,d);"}) {
    const auto read = read_newick_trees(text, names);
    ASSERT_EQ(read.size(), 1u) << text;
    EXPECT_EQ(bipartitions(read[0].tree), std::vector<Bipartition>{Bipartition(4, {0, 1})}) << text;
  }
  try {
    read_newick_trees("((Homo_t1,Homo_t1),c,d);", {"Homo t1", "b", "c", "d"});
    FAIL();
  } catch (const NewickError& error) {
    EXPECT_EQ(error.fault(), NewickError::Fault::kRepeatedName);
  }
  try {
    read_newick_trees("((Homo_t1,b),c,e_f);", {"Homo t1", "b", "c", "d"});
    FAIL();
  } catch (const NewickError& error) {
    EXPECT_EQ(error.fault(), NewickError::Fault::kUnknownName);
    EXPECT_EQ(error.name(), "e f");
  }
}

TEST(ReadNewick, SkipsBlanksAndCommentsBetweenTreesAndReadsLengths) {
  const std::vector<std::string> names = {"a", "b", "c", "d_e"};
  const auto read = read_newick_trees("[first] (( a:0.1 , b : 1e-3 ) '95' : 2 , (c,d_e)[x]);\n\n((a,c),b,d_e);", names);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(bipartitions(read[0].tree), std::vector<Bipartition>{Bipartition(4, {0, 1})});
  EXPECT_EQ(labelled_branches(read[0].tree, read[0].support).begin()->second, 95.0);
  EXPECT_EQ(write_newick(read[0].tree, names, read[0].support, read[0].length), "((a:0.1,b:0.001)95:2,(c,d_e));\n");
  EXPECT_EQ(write_newick(read[1].tree, names, read[1].support, read[1].length), "((a,c),b,d_e);\n");
  EXPECT_EQ(bipartitions(read[1].tree), std::vector<Bipartition>{Bipartition(4, {0, 2})});
  EXPECT_TRUE(read_newick_trees(" \n[only a comment]\n", names).empty());
}

TEST(ReadNewick, InnerLabelsOfAnyNameWhereAsked) {
  const std::vector<std::string> names = {"a", "b", "c", "d", "e"};
  const std::string text = "((a,b)Mammalia,(c,d)'90/85',e)7;";
  EXPECT_THROW(read_newick_trees(text, names), NewickError);
  const auto read = read_newick_trees(text, names, InnerLabels::kAny);
  ASSERT_EQ(read.size(), 1u);
  const auto labels = labelled_branches(read[0].tree, read[0].support);
  ASSERT_EQ(labels.size(), 2u);
  for (const auto& [split, label] : labels) EXPECT_FALSE(label.has_value());
  EXPECT_EQ(read[0].support[0], 7.0);
}

TEST(ReadNewick, SaysWhatIsWrongAndWhere) {
  using Fault = NewickError::Fault;
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  struct Case {
    const char* text;
    Fault fault;
    std::size_t offset;
    std::size_t line;
    const char* name;
  };
  const Case cases[] = {
      {"((a,b),(c,d))", Fault::kUnexpectedEnd, 13, 1, ""},
      {"((a,b),(c,d)", Fault::kUnexpectedEnd, 12, 1, ""},
      {"a;", Fault::kUnexpectedCharacter, 0, 1, ""},
      {"((a,b),,(c,d));", Fault::kUnexpectedCharacter, 7, 1, ""},
      {"((a,b),(c,d)));", Fault::kUnexpectedCharacter, 13, 1, ""},
      {"((a,b)(c,d));", Fault::kUnexpectedCharacter, 6, 1, ""},
      {"((a,b),(c,d),());", Fault::kUnexpectedCharacter, 14, 1, ""},
      {"((a,b),\n('c,d));", Fault::kUnterminatedQuote, 9, 2, ""},
      {"((a,b)[note,(c,d));", Fault::kUnterminatedComment, 6, 1, ""},
      {"((a,b),(c,e));", Fault::kUnknownName, 10, 1, "e"},
      {"((a,b),(c,'a'));", Fault::kRepeatedName, 10, 1, "a"},
      {"((a,b),c);", Fault::kMissingName, 9, 1, "d"},
      {"((a,b)high,(c,d));", Fault::kBadSupport, 6, 1, "high"},
      {"((a,b):x,(c,d));", Fault::kBadLength, 7, 1, "x"},
      {"((a,b),(c,d));\n((a,b),(c,d)", Fault::kUnexpectedEnd, 27, 2, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      read_newick_trees(c.text, names);
      ADD_FAILURE() << "read without complaint";
    } catch (const NewickError& error) {
      EXPECT_EQ(error.fault(), c.fault);
      EXPECT_EQ(error.offset(), c.offset);
      EXPECT_EQ(error.line(), c.line);
      EXPECT_EQ(error.name(), c.name);
    }
  }
}

TEST(ReadNewick, DeepNestingNeedsNoDeepStack) {
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  const std::string deep = "(a,b,c," + std::string(200000, '(') + "d" + std::string(200000, ')') + ");";
  const auto read = read_newick_trees(deep, names);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(bipartitions(read[0].tree).empty());
  EXPECT_EQ(write_newick(read[0].tree, names), deep + "\n");
}

}  // namespace
}  // namespace vesk2
