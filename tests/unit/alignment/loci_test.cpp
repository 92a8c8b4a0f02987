#include "vesk2/alignment/loci.h"

#include <gtest/gtest.h>

#include "scratch_files.h"
#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

// Each site's locus by name, a site to a letter: "aaab" is three sites of
// the first locus and one of the second.
std::string letters_of(const Loci& loci) {
  std::string letters;
  for (const std::uint32_t locus : loci.locus_of_site) letters += static_cast<char>('a' + locus);
  return letters;
}

std::string failure_of(const std::string& text, std::uint64_t sites) {
  try {
    parse_loci(text, "p.txt", sites);
  } catch (const InputError& error) {
    return error.message();
  }
  return "accepted";
}

TEST(Loci, PartitionFilesGiveEachSiteItsLocus) {
  struct Case {
    const char* label;
    std::string text;
    std::uint64_t sites;
    std::vector<std::string> names;
    std::string letters;
  };
  const std::vector<Case> cases = {
      {"ranges", "DNA, gene1 = 1-4\nDNA, gene2 = 5-8\n", 8, {"gene1", "gene2"}, "aaaabbbb"},
      {"lists and single sites, any model",
       "GTR+G+FO, one = 1-2, 7\nHKY{2.0}+I, two=3 4-6 , 8\n",
       8,
       {"one", "two"},
       "aabbbbab"},
      {"strides and '.'",
       "DNA, first = 1-.\\3\nDNA, second = 2-.\\3\nDNA, third = 3-9\\3\n",
       9,
       {"first", "second", "third"},
       "abcabcabc"},
      {"a model with commas, CRLF, blank and comment lines",
       "# codons\r\n\r\nGTR{1,2,3,4,5,6}+FU{0.1,0.2,0.3,0.4}, a b = 1-3\r\nDNA,x=4\r\n",
       4,
       {"a b", "x"},
       "aaab"},
      {"NEXUS charsets, one a locus",
       "#NEXUS\nbegin sets;\n  charset part1 = 1-3;\n  charset part2 = 4-6\\2 5;\nend;\n",
       6,
       {"part1", "part2"},
       "aaabbb"},
      {"NEXUS charpartition over charsets",
       "#NEXUS\nBEGIN SETS;\nCHARSET c1 = 1 3 5;\nCHARSET c2 = 2 4 6;\n"
       "CHARPARTITION genes = odd: c1, 'even sites': c2;\nEND;\n",
       6,
       {"odd", "even sites"},
       "ababab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Loci loci = parse_loci(c.text, "p.txt", c.sites);
    EXPECT_EQ(loci.names, c.names);
    EXPECT_EQ(letters_of(loci), c.letters);
  }
}

TEST(Loci, EachFaultIsToldWithWhereItIs) {
  const std::vector<std::tuple<std::string, std::uint64_t, std::string>> cases = {
      {"DNA, a = 1-4\nDNA, b = 4-8\n", 8,
       "error: p.txt, line 2: locus b shares site 4 with locus a of line 1; a site is in one locus at most\n"},
      {"DNA, a = 1-.\\2\nDNA, b = 2-.\\2, 5\n", 8,
       "error: p.txt, line 2: locus b shares site 5 with locus a of line 1; a site is in one locus at most\n"},
      {"DNA, a = 1-3\nDNA, b = 5-6, 9\n", 10,
       "error: p.txt leaves 4 sites in no locus (4, 7, 8, 10); every site must be in one\n"},
      {"DNA, a = 2-3\n", 10,
       "error: p.txt leaves 8 sites in no locus (1, 4, 5, 6, 7, ...); every site must be in one\n"},
      {"DNA, a = 1-3\nDNA, b = 4-12\n", 10, "error: p.txt, line 2: the range 4-12 goes past the last site, 10\n"},
      {"DNA, a = 1-3\nDNA, b = 6-4\n", 10, "error: p.txt, line 2: the range 6-4 ends before it starts\n"},
      {"DNA, a = 1-3\nDNA, b = 4-10\\0\n", 10, "error: p.txt, line 2: the range 4-10\\0 steps by 0\n"},
      {"DNA, a = 0-3\n", 10, "error: p.txt, line 1: the range 0-3 holds 0, but sites are numbered from 1\n"},
      {"DNA, a = 1-3\ngene b = 4-10\n", 10,
       "error: p.txt, line 2: expected a model, a locus name, '=' and its sites, as in DNA, gene1 = 1-500, "
       "801-900\\3\n"},
      {"DNA, a = 1-3\nDNA, b = 4-10 gene\n", 10,
       "error: p.txt, line 2: expected a site or a range of sites, not gene\n"},
      {"DNA, a =\n", 10, "error: p.txt, line 1: expected the sites of the locus, not the end of the file\n"},
      {"", 10, "error: p.txt gives no locus: neither partition lines nor NEXUS CHARSETs\n"},
      {"#NEXUS\nbegin sets;\ncharset a = 1-5;\ncharset b = 5-10;\nend;\n", 10,
       "error: p.txt, line 4: locus b shares site 5 with locus a of line 3; a site is in one locus at most\n"},
      {"#NEXUS\nbegin sets;\ncharset a = 1-5;\ncharset b = 6-11;\nend;\n", 10,
       "error: p.txt, line 4: the range 6-11 goes past the last site, 10\n"},
      {"#NEXUS\nbegin sets;\ncharset a = 1-5;\ncharset b = 6-10;\nend;\n", 12,
       "error: p.txt leaves 2 sites in no locus (11, 12); every site must be in one\n"}};
  for (const auto& [text, sites, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of(text, sites), message);
  }
}

TEST_F(ScratchFiles, APartitionFileIsReadFromItsPath) {
  const Loci loci = read_loci_file(write("loci.txt", "DNA, a = 1-2\nDNA, b = 3\n"), 3);
  EXPECT_EQ(loci.names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(letters_of(loci), "aab");
}

}  // namespace
}  // namespace vesk2
