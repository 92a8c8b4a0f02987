#include "vesk2/quartets/taxon_clusters.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "vesk2/common/input_error.h"

namespace {

using vesk2::Quartet;
using vesk2::SplitValues;
using vesk2::TaxonClusters;

// Taxa a b c d e f g h_1 (read as "h 1", matched as h_1) x.
const std::unordered_map<std::string, std::size_t> kIndex = {{"a", 0}, {"b", 1}, {"c", 2},   {"d", 3}, {"e", 4},
                                                             {"f", 5}, {"g", 6}, {"h_1", 7}, {"x", 8}};

TaxonClusters parsed(const std::string& text) { return vesk2::parse_taxon_clusters(text, "c.nex", kIndex, 9); }

TEST(TaxonClusters, ReadsIqTreesClusterFileWithQuotesCommentsAndIgnored) {
  const TaxonClusters clusters = parsed(
      "#NEXUS\n[a comment; with a semicolon]\nbegin taxa; dimensions ntax=9; end;\nBEGIN SETS;\n"
      "  taxset One = a b;\n  TaxSet 'Two and' = c\n d;\n  taxset IGNORED = x;\n  charset genes = 1-10;\n"
      "  taxset Three = e f;\n  taxset Four_th = g 'h 1';\nEND;\n");
  EXPECT_EQ(clusters.names, (std::array<std::string, 4>{"One", "Two and", "Three", "Four th"}));
  EXPECT_EQ(clusters.cluster_of, (std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, -1}));
  EXPECT_EQ(vesk2::cluster_split_labels(clusters),
            (std::array<std::string, 3>{"One,Two and|Three,Four th", "One,Three|Two and,Four th",
                                        "One,Four th|Two and,Three"}));
}

// With a from cluster 0, c from 1, e from 2 and g from 3, the quartet's
// splits of its sorted taxa are the clusters' splits in order; other orders
// of the clusters among the taxa move each value to the clusters' split it
// is.
TEST(TaxonClusters, QuartetsOfOneTaxonPerClusterGetTheClustersSplits) {
  const TaxonClusters clusters =
      parsed("begin sets; taxset A = a b; taxset B = c d; taxset C = e f; taxset D = g; end;");
  const SplitValues values = {1, 2, 3};
  EXPECT_EQ(vesk2::cluster_split_values(clusters, Quartet{0, 2, 4, 6}, values), (SplitValues{1, 2, 3}));
  // Taxa in clusters (B, C, A, D): 12|34 = BC|AD -> split 3, 13|24 = BA|CD ->
  // split 1, 14|23 = BD|CA -> split 2.
  EXPECT_EQ(vesk2::cluster_split_values(clusters, Quartet{2, 4, 0, 6}, values), (SplitValues{2, 3, 1}));
  // (A, C, B, D): 12|34 = AC|BD -> split 2, 13|24 = AB|CD -> split 1,
  // 14|23 = AD|CB -> split 3.
  EXPECT_EQ(vesk2::cluster_split_values(clusters, Quartet{0, 4, 2, 6}, values), (SplitValues{2, 1, 3}));
  EXPECT_FALSE(vesk2::cluster_split_values(clusters, Quartet{0, 1, 2, 4}, values));
  EXPECT_FALSE(vesk2::cluster_split_values(clusters, Quartet{0, 2, 4, 8}, values));
}

TEST(TaxonClusters, FaultsNameTheFileAndLine) {
  const std::string four = "taxset A = a; taxset B = b; taxset C = c; taxset D = d;\n";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"begin sets;\n" + four + "taxset E = e;\nend;",
       "error: c.nex, line 3: a fifth cluster; the picture takes "
       "four, and the taxa of one named IGNORED belong to none\n"},
      {"begin sets;\ntaxset A = a; taxset B = b;\nend;", "error: c.nex: 2 clusters; the picture takes four taxsets\n"},
      {"begin sets;\ntaxset A = a z;\n" + four + "end;",
       "error: c.nex, line 2: taxset A names z, which is no taxon of the run\n"},
      {"begin sets;\n" + four + "taxset IGNORED = x a;\nend;",
       "error: c.nex, line 3: a is in taxset A and again in taxset IGNORED\n"},
      {"begin sets;\ntaxset A a;\nend;", "error: c.nex, line 2: a taxset is written taxset NAME = TAXON TAXON ...;\n"},
      {"begin sets;\ntaxset A = ;\nend;", "error: c.nex, line 2: taxset A holds no taxon\n"},
      {"begin sets;\n" + four + "taxset A = e;\nend;", "error: c.nex, line 3: a second taxset named A\n"},
      {"begin sets;\n" + four + "end", "error: c.nex, line 3: the command that starts here has no ; at its end\n"},
      {"begin sets;\n[ open\n" + four, "error: c.nex, line 2: the comment [ that starts here has no ]\n"},
      {"begin sets;\ntaxset A = 'a;\n", "error: c.nex, line 2: the quote ' that starts here has no closing '\n"},
      {four, "error: c.nex: no begin sets; block, where the four clusters are taxsets\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      parsed(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const vesk2::InputError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

}  // namespace
