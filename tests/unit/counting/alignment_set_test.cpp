// Alignment files read as one alignment: the matrix of their concatenation,
// a taxon that a file lacks being N there.
#include "vesk2/counting/alignment_set.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "scratch_files.h"
#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

// One locus: its taxa (some of all) with their sequences.
using Locus = std::map<std::string, std::string>;

std::string random_dna(std::mt19937& random, std::size_t length) {
  std::string row(length, ' ');
  for (char& c : row) c = "ACGTTN-"[random() % 7];
  return row;
}

std::string fasta_of(const std::vector<std::string>& names, const Locus& locus) {
  std::string text;
  for (const std::string& name : names) text += ">" + name + "\n" + locus.at(name) + "\n";
  return text;
}

std::string phylip_of(const std::vector<std::string>& names, const Locus& locus) {
  std::string text = std::to_string(names.size()) + " " + std::to_string(locus.begin()->second.size()) + "\n";
  for (const std::string& name : names) text += name + "  " + locus.at(name) + "\n";
  return text;
}

std::string nexus_of(const std::vector<std::string>& names, const Locus& locus) {
  std::string text = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=" + std::to_string(names.size()) +
                     " NCHAR=" + std::to_string(locus.begin()->second.size()) +
                     ";\nFORMAT DATATYPE=DNA MISSING=? GAP=-;\nMATRIX\n";
  for (const std::string& name : names) text += name + " " + locus.at(name) + "\n";
  return text + ";\nEND;\n";
}

void expect_same_matrix(const SiteMatrix& joined, const SiteMatrix& whole) {
  ASSERT_EQ(joined.taxa(), whole.taxa());
  EXPECT_EQ(joined.sites(), whole.sites());
  EXPECT_EQ(joined.alphabet(), whole.alphabet());
  EXPECT_EQ(joined.weights(), whole.weights());
  EXPECT_EQ(joined.locus_of_column(), whole.locus_of_column());
  ASSERT_EQ(joined.unique_columns(), whole.unique_columns());
  for (std::size_t t = 0; t < whole.taxa(); ++t) {
    for (std::size_t j = 0; j < whole.unique_columns(); ++j) ASSERT_EQ(joined.code(t, j), whole.code(t, j));
  }
}

class AlignmentSet : public ScratchFiles {};

// Three formats, each locus missing taxa, the second naming its taxa in
// another order; the loci share many columns (the constant ones), which
// merge across files only where the loci are not kept apart.
TEST_F(AlignmentSet, IsTheMatrixOfTheConcatenationWithNForTheTaxaAFileLacks) {
  std::mt19937 random(11);
  const std::vector<std::vector<std::string>> taxa_of_locus = {
      {"a", "b", "c", "e"}, {"f", "c", "b", "a", "d"}, {"e", "a"}, {"b", "a", "c", "d", "e", "f"}};
  const std::vector<std::size_t> lengths = {300, 41, 700, 5};
  const std::vector<std::string> union_order = {"a", "b", "c", "e", "f", "d"};
  std::vector<std::string> whole(union_order.size());
  std::vector<ListedAlignment> files;
  std::vector<std::uint32_t> locus_of_site;
  for (std::size_t l = 0; l < taxa_of_locus.size(); ++l) {
    Locus locus;
    for (const std::string& name : taxa_of_locus[l]) locus[name] = random_dna(random, lengths[l]);
    for (std::size_t t = 0; t < union_order.size(); ++t) {
      const auto found = locus.find(union_order[t]);
      whole[t] += found == locus.end() ? std::string(lengths[l], 'N') : found->second;
    }
    locus_of_site.insert(locus_of_site.end(), lengths[l], static_cast<std::uint32_t>(l));
    const std::vector<std::string> texts = {fasta_of(taxa_of_locus[l], locus), phylip_of(taxa_of_locus[l], locus),
                                            nexus_of(taxa_of_locus[l], locus),
                                            gzip_bytes(fasta_of(taxa_of_locus[l], locus))};
    files.push_back({write("locus" + std::to_string(l), texts[l % texts.size()]), l + 1});
  }
  for (const BootstrapDraw draw : {BootstrapDraw::kSites, BootstrapDraw::kLoci}) {
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE(threads);
      const TaxonAlignment set = read_alignment_set("loci.txt", files, threads, nullptr, StateReading::kDna, draw);
      EXPECT_EQ(set.names(), union_order);
      EXPECT_EQ(set.path(), "loci.txt");
      ASSERT_TRUE(set.loci());
      EXPECT_EQ(set.loci()->locus_of_site, locus_of_site);
      EXPECT_EQ(set.loci()->names.size(), files.size());
      const std::vector<std::uint32_t> apart =
          draw == BootstrapDraw::kLoci ? locus_of_site : std::vector<std::uint32_t>{};
      expect_same_matrix(set.matrix(), SiteMatrix::from_sequences(whole, union_order, "whole", {}, apart));
    }
  }
}

std::string set_failure(const std::vector<ListedAlignment>& files) {
  try {
    read_alignment_set("loci.txt", files, 1, nullptr, StateReading::kDna, BootstrapDraw::kSites);
  } catch (const InputError& error) {
    return error.message();
  }
  return "accepted";
}

TEST_F(AlignmentSet, EachFileIsCheckedAsItIsReadAndTheSetAsAWhole) {
  const std::string good = write("good.fa", ">a\nACGT\n>b\nACGA\n");
  const std::string one = write("one.fa", ">c\nAC\n");
  const std::string twice = write("twice.fa", ">c\nAC\n>d\nAG\n>c\nAA\n");
  const std::string twice_phylip = write("twice.phy", "2 2\nc AC\nc AG\n");
  const std::string not_dna = write("not_dna.fa", ">c\nAC\n>d\nAZ\n");
  const std::string uneven = write("uneven.fa", ">c\nAC\n>d\nA\n");
  EXPECT_EQ(set_failure({{good, 1}, {one, 2}}), "error: loci.txt holds 3 sequences; at least four are needed\n");
  EXPECT_EQ(set_failure({{good, 1}, {one, 2}, {write("d.fa", ">d\n\n"), 3}}), "accepted");
  EXPECT_EQ(set_failure({{good, 1}, {twice, 2}}),
            "error: " + twice +
                ", line 5: a second sequence named c; names must be unique, since they name the "
                "table's rows\n");
  EXPECT_EQ(set_failure({{good, 1}, {twice_phylip, 2}}),
            "error: " + twice_phylip +
                " has two sequences named c; names must be unique, since they name the "
                "table's rows\n");
  EXPECT_EQ(set_failure({{good, 1}, {not_dna, 2}}).rfind("error: " + not_dna + ": record 2 (d)", 0), 0u)
      << set_failure({{good, 1}, {not_dna, 2}});
  EXPECT_EQ(set_failure({{good, 1}, {uneven, 2}}),
            "error: " + uneven + ": sequence d has 1 sites, not the 2 of the sequences before it\n");
  const std::string none = write("none.phy", "0 4\n");
  EXPECT_EQ(set_failure({{good, 1}, {none, 2}}), "error: " + none + " holds no sequence\n");
}

// The matrices of the files read so far are held while the next is read,
// and all of them while they are joined.
TEST_F(AlignmentSet, TellsTheBytesHeldAsTheyGrow) {
  std::mt19937 random(2);
  std::vector<ListedAlignment> files;
  const std::vector<std::string> names = {"a", "b", "c", "d"};
  for (std::size_t l = 0; l < 3; ++l) {
    Locus locus;
    for (const std::string& name : names) locus[name] = random_dna(random, 2000);
    files.push_back({write("l" + std::to_string(l) + ".phy", phylip_of(names, locus)), l + 1});
  }
  std::vector<std::uint64_t> told;
  read_alignment_set("loci.txt", files, 1, nullptr, StateReading::kDna, BootstrapDraw::kSites,
                     [&](std::uint64_t bytes) { told.push_back(bytes); });
  ASSERT_FALSE(told.empty());
  // A PHYLIP file is held twice over while parsed; the last is a locus's text beside two matrices.
  const std::uint64_t text = phylip_of(names, {{"a", std::string(2000, 'A')},
                                               {"b", std::string(2000, 'A')},
                                               {"c", std::string(2000, 'A')},
                                               {"d", std::string(2000, 'A')}})
                                 .size();
  EXPECT_GT(*std::max_element(told.begin(), told.end()), 2 * text);
  const auto stop = [](std::uint64_t bytes) {
    if (bytes > 1000) throw InputError("too much\n");
  };
  EXPECT_THROW(read_alignment_set("loci.txt", files, 1, nullptr, StateReading::kDna, BootstrapDraw::kSites, stop),
               InputError);
}

}  // namespace
}  // namespace vesk2
