#include "vesk2/quartets/taxa.h"

#include <gtest/gtest.h>

#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/io/byte_source.h"
#include "vesk2/quartets/quartet_set.h"

namespace {

// X = {x1, x2}: the pairs (x1, y, z, w) and (x2, y, z, w) give AACT and CACT,
// and AACT and GACT.
TEST(PooledCounts, SumOverOneSequenceOfEachSpecies) {
  const vesk2::Alignment alignment = vesk2::read_alignment_bytes(">x1\nAC\n>y\nAA\n>x2\nAG\n>z\nCC\n>w\nTT\n", "a.fa");
  const vesk2::QuartetCounts counts = [&](const vesk2::Quartet& q) { return vesk2::count_patterns(alignment, q); };
  const std::vector<std::vector<std::size_t>> groups = {{0, 2}, {1}, {3}, {4}};
  EXPECT_EQ(vesk2::pooled_counts(counts, groups, {0, 1, 2, 3}),
            (vesk2::PatternCounts{{"AACT", 2}, {"CACT", 1}, {"GACT", 1}}));
}

TEST(PooledQuartets, MeanProductOverEveryFourGroups) {
  EXPECT_DOUBLE_EQ(vesk2::mean_pooled_quartets({1, 1, 1, 1, 1}), 1.0);
  // Sizes 2, 1, 1, 1, 3: the five fours give 2*1*1*1, 2*1*1*3 (three of
  // them) and 1*1*1*3, so (2 + 18 + 3) / 5.
  EXPECT_DOUBLE_EQ(vesk2::mean_pooled_quartets({2, 1, 1, 1, 3}), 23.0 / 5.0);
  EXPECT_DOUBLE_EQ(vesk2::mean_pooled_quartets({2, 2, 2, 2, 2, 2}), 16.0);
}

// The species' taxa name a species by itself or by any of its sequences,
// and count a quartet of species as the pooled quartets of its sequences.
TEST(SpeciesAsTaxa, NamesAndPooledCounts) {
  const std::string fasta = ">x1\nAC\n>y\nAA\n>x2\nAG\n>z\nCC\n>w\nTT\n";
  const vesk2::TaxonAlignment alignment({"x1", "y", "x2", "z", "w"}, "a.fa",
                                        vesk2::SiteMatrix::from_alignment(vesk2::read_alignment_bytes(fasta, "a.fa")));
  auto map =
      std::make_shared<const vesk2::SpeciesMap>(vesk2::SpeciesMap{{"X", "Y", "Z", "W"}, {{0, 2}, {1}, {3}, {4}}});
  const vesk2::Taxa taxa = vesk2::species_as_taxa(alignment, map, {});
  EXPECT_EQ(taxa.names, (std::vector<std::string>{"X", "Y", "Z", "W"}));
  EXPECT_EQ(taxa.index_of.at("X"), 0u);
  EXPECT_EQ(taxa.index_of.at("x2"), 0u);
  EXPECT_EQ(taxa.index_of.at("w"), 3u);
  EXPECT_DOUBLE_EQ(taxa.pooled, 2.0);
  const vesk2::PatternCounts pooled{{"AACT", 2}, {"CACT", 1}, {"GACT", 1}};
  for (const vesk2::StateReading states : {vesk2::StateReading::kDna, vesk2::StateReading::kBytes}) {
    const vesk2::Taxa read = vesk2::species_as_taxa(alignment, map, {states, vesk2::AmbiguityReading::kSkip, 2, true});
    const vesk2::QuartetScore score = read.scoring(alignment.matrix().weights())->scorer()->score({0, 1, 2, 3});
    EXPECT_EQ(score.scores, vesk2::score_splits(pooled, 2));
    EXPECT_EQ(score.sites, 4.0);
  }
}

// Sequence Y is X's, so the name Y is both species Y and a sequence of X;
// sequence Z is species Z's own, so Z names Z alone.
TEST(SpeciesAsTaxa, ANameOfASpeciesAndOfAnotherSpeciesSequenceNamesTwoTaxa) {
  const std::string fasta = ">x1\nAC\n>Y\nAA\n>y\nAG\n>Z\nCC\n>w\nTT\n";
  const vesk2::TaxonAlignment alignment({"x1", "Y", "y", "Z", "w"}, "a.fa",
                                        vesk2::SiteMatrix::from_alignment(vesk2::read_alignment_bytes(fasta, "a.fa")));
  auto map =
      std::make_shared<const vesk2::SpeciesMap>(vesk2::SpeciesMap{{"X", "Y", "Z", "W"}, {{0, 1}, {2}, {3}, {4}}});
  const vesk2::Taxa taxa = vesk2::species_as_taxa(alignment, map, {});
  EXPECT_EQ(taxa.index_of.at("Y"), vesk2::kNameOfTwoTaxa);
  EXPECT_EQ(taxa.index_of.at("Z"), 2u);
  EXPECT_EQ(taxa.index_of.at("x1"), 0u);
  EXPECT_EQ(taxa.index_of.at("y"), 1u);
}

}  // namespace
