#include "vesk2/alignment/nexus_reader.h"

#include <gtest/gtest.h>

#include "scratch_files.h"
#include "vesk2/alignment/alignment_format.h"
#include "vesk2/common/input_error.h"
#include "vesk2/counting/taxon_alignment.h"

namespace vesk2 {
namespace {

// The FASTA twin of every NEXUS file below.
const std::vector<std::string> kNames = {"Homo sapiens", "chimp", "mouse", "rat's"};
const std::vector<std::string> kSequences = {"ACGTACGTAC", "ACGTACGTTC", "AGG-ACCTA?", "AGGTTCCTAC"};
const std::string kFasta = ">Homo sapiens\nACGTACGTAC\n>chimp\nACGTACGTTC\n>mouse\nAGG-ACCTA?\n>rat's\nAGGTTCCTAC\n";

const std::string kSequential =
    "#NEXUS\n"
    "BEGIN DATA;\n"
    "  DIMENSIONS NTAX=4 NCHAR=10;\n"
    "  FORMAT DATATYPE=DNA MISSING=? GAP=-;\n"
    "  MATRIX\n"
    "    Homo_sapiens ACGTACGTAC\n"
    "    chimp ACGTACGTTC\n"
    "    mouse AGG-ACCTA?\n"
    "    'rat''s' AGGTTCCTAC\n"
    "  ;\n"
    "END;\n";

std::string failure_of(const std::string& text) {
  try {
    read_nexus(text, "a.nex");
  } catch (const InputError& error) {
    return error.message();
  }
  return "accepted";
}

TEST(Nexus, EveryWayOfWritingTheMatrixReadsAsItsFastaTwin) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"sequential", kSequential},
      {"interleaved, TAXA block, comments, lower case, other symbols",
       "#nexus [written [by hand]]\n"
       "begin taxa; dimensions ntax=4; taxlabels 'Homo sapiens' chimp mouse 'rat''s'; end;\n"
       "begin characters;\n"
       "  dimensions nchar=10;\n"
       "  format datatype=nucleotide interleave missing=N gap=*;\n"
       "  matrix\n"
       "  Homo_sapiens ACGTA [the first half]\n"
       "  chimp        ACGTA\n"
       "  mouse        AGG*A\n"
       "  'rat''s'     AGGTT\n"
       "\n"
       "  Homo_sapiens CGTAC\n"
       "  chimp CGTTC\n"
       "  mouse CCTAn\n"
       "  'rat''s' CCTAC;\n"
       "endblock;\n"},
      {"MATCHCHAR, rows split by white space and lines, CRLF",
       "#NEXUS\r\nBegin Data;\r\n Dimensions ntax=4 nchar=10;\r\n Format datatype=DNA matchchar=. gap=-;\r\n"
       " Matrix\r\n"
       "'Homo sapiens' ACGTA CGTAC\r\n"
       "chimp ........T.\r\n"
       "mouse .G.-..\r\nC..?\r\n"
       "rat's\r\n.G..T.C...\r\n;\r\nEnd;\r\n"},
      {"INTERLEAVE=YES, blocks in another order, other blocks around, old Mac line ends",
       "\xef\xbb\xbf#NEXUS\rBEGIN TREES; TREE t = ((a,b),(c,'d;e')); END;\r"
       "BEGIN PAUP; set autoclose=yes; END;\r"
       "BEGIN DATA; DIMENSIONS NTAX=4 NCHAR=10; FORMAT INTERLEAVE=YES DATATYPE=RNA;\rMATRIX\r"
       "Homo_sapiens ACGTA\rchimp ACGTA\rmouse AGG-A\rrat's AGGTT\r"
       "chimp CGTTC\rHomo_sapiens CGTAC\rrat's CCTAC\rmouse CCTA?\r;\rEND;\r"
       "BEGIN MRBAYES; lset nst=6 rates=invgamma; mcmc ngen=1000; END;\r"},
  };
  for (const auto& [label, text] : cases) {
    SCOPED_TRACE(label);
    ASSERT_TRUE(looks_like_nexus(text));
    const NexusAlignment alignment = read_nexus(text, "a.nex");
    EXPECT_EQ(alignment.names, kNames);
    EXPECT_EQ(alignment.sequences, kSequences);
  }
}

TEST(Nexus, IsToldByItsFirstToken) {
  for (const char* start : {"#NEXUS\n", "  \n#nexus[comment]", "\xef\xbb\xbf#Nexus;", "#NEXUS"}) {
    EXPECT_TRUE(looks_like_nexus(start)) << start;
    EXPECT_EQ(alignment_format(start, true, "x"), AlignmentFormat::kNexus) << start;
  }
  for (const char* start : {"#NEXUSX\n", "[c] #NEXUS\n", "NEXUS\n", ">#NEXUS\n", "4 10\n", ""}) {
    EXPECT_FALSE(looks_like_nexus(start)) << start;
  }
}

TEST(Nexus, SetsOfStatesReadAsTheirIupacCodes) {
  const NexusAlignment alignment = read_nexus(
      "#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=4 NCHAR=3;\nMATRIX\na {AG}(CT)A\nb {A C G T}AA\nc {A-}AA\nd AAA\n;\nEND;\n",
      "a.nex");
  EXPECT_EQ(alignment.sequences, (std::vector<std::string>{"RYA", "NAA", "?AA", "AAA"}));
}

TEST(Nexus, AMatrixWithoutRowsIsReadEmpty) {
  const NexusAlignment alignment =
      read_nexus("#NEXUS\nBEGIN DATA; DIMENSIONS NTAX=0 NCHAR=0; FORMAT MATCHCHAR=.; MATRIX ; END;\n", "a.nex");
  EXPECT_TRUE(alignment.names.empty());
  EXPECT_TRUE(alignment.sequences.empty());
}

TEST(Nexus, ASecondTaxaBlockNamesTheTaxaAfresh) {
  const NexusAlignment alignment = read_nexus(
      "#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=2; TAXLABELS x y; END;\n"
      "BEGIN TAXA; DIMENSIONS NTAX=4; TAXLABELS a b c d; END;\n"
      "BEGIN CHARACTERS; DIMENSIONS NCHAR=2; MATRIX\nd AC\nc AG\nb AT\na AA\n; END;\n",
      "a.nex");
  EXPECT_EQ(alignment.names, (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(alignment.sequences, (std::vector<std::string>{"AA", "AT", "AG", "AC"}));
}

// A DATA block of four rows over lines 5 to 10, with `format` as its FORMAT
// command on line 4 and the rows given, one a line.
std::string data_block(const std::string& format, const std::vector<std::string>& rows, const std::string& after = "") {
  std::string text = "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=4;\nFORMAT " + format + ";\nMATRIX\n";
  for (const std::string& row : rows) text += row + "\n";
  return text + ";\nEND;\n" + after;
}

const std::vector<std::string> kRows = {"a ACGT", "b ACGT", "c ACGT", "d ACGT"};

std::vector<std::string> with_row(std::size_t at, const std::string& row) {
  std::vector<std::string> rows = kRows;
  rows[at] = row;
  return rows;
}

TEST(Nexus, EachFaultIsToldAtItsLine) {
  const std::string at = "error: a.nex, line ";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {data_block("", {"a ACGT", "b ACGT", "c ACGT"}),
       at + "9: the MATRIX ends after 3 rows, not the NTAX=4 of DIMENSIONS\n"},
      {data_block("", {"a ACGT", "b ACGT", "c ACGT", "d ACGT", "e ACGT"}),
       at + "10: row e is one more than the NTAX=4 of DIMENSIONS\n"},
      {data_block("", with_row(1, "b ACGTA")), at + "7: row b has more than the NCHAR=4 characters of DIMENSIONS\n"},
      {data_block("", with_row(1, "b ACG")), at + "7: row b has 3 characters, not the NCHAR=4 of DIMENSIONS\n"},
      {data_block("", with_row(3, "d ACG")), at + "9: row d has 3 characters, not the NCHAR=4 of DIMENSIONS\n"},
      // An NCHAR above every row's count: the next rows are no part of the first.
      {"#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=20;\nMATRIX\na ACGT\nb ACGT\nc ACGT\nd ACGT\n;\nEND;\n",
       at + "5: row a has 4 characters on its line, not the NCHAR=20 of DIMENSIONS, and the lines after it do not make "
            "up the rest\n"},
      {"#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=8;\nMATRIX\na ACGT\nAC\nb ACGT\nc ACGTACGT\nd ACGTACGT\n;\nEND;\n",
       at + "5: row a has 4 characters on its line, not the NCHAR=8 of DIMENSIONS, and the lines after it do not make "
            "up the rest\n"},
      {data_block("INTERLEAVE", with_row(2, "c AC")),
       at + "10: row c has 2 characters, not the NCHAR=4 of DIMENSIONS\n"},
      {data_block("", with_row(2, "b ACGT")),
       at + "8: taxon b is named a second time; names must be unique, since they name the table's rows\n"},
      {data_block("MATCHCHAR=.", with_row(0, "a AC.T")),
       at + "6: the first row holds the MATCHCHAR ., which stands for the first row's character\n"},
      {data_block("", with_row(1, "b AC.T")),
       at + "7: row b holds a '.', but FORMAT declares it neither MATCHCHAR, GAP nor MISSING\n"},
      {data_block("DATATYPE=PROTEIN", kRows),
       at + "4: DATATYPE=PROTEIN: vesk2-quartets reads DNA (DATATYPE=DNA, RNA or NUCLEOTIDE)\n"},
      {data_block("DATATYPE = standard", kRows),
       at + "4: DATATYPE=standard: vesk2-quartets reads DNA (DATATYPE=DNA, RNA or NUCLEOTIDE)\n"},
      {data_block("TRANSPOSE", kRows),
       at + "4: FORMAT TRANSPOSE is not read; write the MATRIX as one row a taxon, each led by its name\n"},
      {data_block("", with_row(1, "b AC[GT")), at + "7: a comment opened here with '[' is never closed with ']'\n"},
      {data_block("", with_row(1, "'b ACGT")), at + "7: a name in quotes opened here has no closing quote\n"},
      {data_block("", with_row(1, "b AC\x01T")), at + "7: the file holds the byte 0x01, not text\n"},
      {"#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=4;\nEND;\n", at + "4: the DATA block ends without a MATRIX\n"},
      {"#NEXUS\nBEGIN DATA;\nDIMENSIONS NCHAR=4;\nMATRIX\na ACGT\n;\nEND;\n",
       at + "4: the MATRIX comes without a DIMENSIONS command before it giving NTAX and NCHAR\n"},
      {"#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=four NCHAR=4;\n",
       at + "3: expected a whole number after NTAX=, not four\n"},
      {"#NEXUS\n\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=4;\n", at + "3: the DATA block that starts here has no END;\n"},
      {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=4; TAXLABELS a b c d; END;\nBEGIN CHARACTERS;\n"
       "DIMENSIONS NCHAR=4;\nMATRIX\na ACGT\nb ACGT\nx ACGT\nd ACGT\n;\nEND;\n",
       at + "8: row x is not a taxon of the TAXA block\n"},
      {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=4;\nTAXLABELS a b c;\nEND;\n",
       at + "3: TAXLABELS gives 3 names, not the NTAX=4 of DIMENSIONS\n"},
      {"#NEXUS\nBEGIN TAXA; DIMENSIONS NTAX=4; TAXLABELS a b c d; END;\nBEGIN CHARACTERS;\nDIMENSIONS NTAX=5 "
       "NCHAR=4;\n",
       at + "4: NTAX=5, but the TAXA block gives NTAX=4\n"},
      {"#NEXUS\nBEGIN TREES; TREE t = (a,b,(c,d)); END;\n",
       "error: a.nex is a NEXUS file without a DATA or CHARACTERS block, so it holds no alignment\n"},
      {"#NEXUS\nDIMENSIONS NTAX=4;\n", at + "2: expected BEGIN and the name of a block, not DIMENSIONS\n"},
      {data_block("", kRows, "BEGIN DATA;\nEND;\n"),
       at + "12: a second DATA or CHARACTERS block; vesk2-quartets reads one alignment a file\n"},
      {data_block("", kRows, "BEGIN SETS;\nTAXSET apes = a b gorilla;\nEND;\n"),
       at + "13: gorilla is neither a taxon nor a TAXSET defined before\n"},
      {data_block("", kRows, "BEGIN SETS;\nCHARSET one = 1-2;\nCHARSET two = one genes;\nEND;\n"),
       at + "14: genes is neither a site nor a CHARSET defined before\n"},
      {data_block("", kRows, "BEGIN SETS;\nTAXSET x = 2-5;\nEND;\n"),
       at + "13: the range 2-5 goes past the last taxon, 4\n"},
      {data_block("", kRows, "BEGIN SETS;\nCHARSET x = 3-2;\nEND;\n"),
       at + "13: the range 3-2 ends before it starts\n"},
      {data_block("", kRows, "BEGIN SETS;\nCHARSET x = 0-.\\2;\nEND;\n"),
       at + "13: the range 0-4\\2 holds 0, but sites are numbered from 1\n"},
      {data_block("", kRows, "BEGIN SETS;\nCHARSET x = 1-3;\nCHARSET X = 4;\nEND;\n"),
       at + "14: CHARSET X is defined a second time\n"},
      {data_block("", kRows, "BEGIN SETS;\nTAXPARTITION p = one: a b, two c d;\nEND;\n"),
       at + "13: expected ':' after the name of a group, not c\n"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(failure_of(text), message);
  }
}

const std::string kWithSets =
    "#NEXUS\n"
    "BEGIN TAXA; DIMENSIONS NTAX=5; TAXLABELS human chimp gorilla mouse rat; END;\n"
    "BEGIN CHARACTERS; DIMENSIONS NCHAR=12; FORMAT DATATYPE=DNA;\n"
    "MATRIX\nhuman ACGTACGTACGT\nchimp ACGTACGTACGT\ngorilla ACGTACGTACGT\nmouse ACGTACGTACGT\nrat ACGTACGTACGT\n;\n"
    "END;\n"
    "BEGIN SETS;\n"
    "  TAXSET apes = human chimp Gorilla;\n"
    "  TAXSET rodents = 4-.;\n"
    "  CHARSET first = 1-6;\n"
    "  CHARSET thirds = 3-.\\3;\n"
    "  TAXPARTITION species = 'great apes': apes, Mus: mouse, Rattus: 5;\n"
    "  TAXPARTITION two = apes: 1-3, rodents: rodents;\n"
    "  CHARPARTITION * genes = gene_1: first, gene2: 7-10 11 12;\n"
    "  CHARPARTITION codons (STANDARD) = 1: 1-.\\3, 2: 2-12\\3, 3: thirds;\n"
    "END;\n";

std::vector<std::pair<std::string, std::vector<std::size_t>>> groups_of(const TaxonPartition& partition) {
  std::vector<std::pair<std::string, std::vector<std::size_t>>> groups;
  for (const TaxonSet& group : partition.groups) groups.emplace_back(group.name, group.taxa);
  return groups;
}

// Each locus as its name and its ranges written out, first-last\stride.
std::vector<std::string> loci_of(const CharacterPartition& partition) {
  std::vector<std::string> loci;
  for (const CharacterSet& locus : partition.loci) {
    std::string text = locus.name + ":";
    for (const SiteRange& range : locus.ranges) {
      text +=
          " " + std::to_string(range.first) + "-" + std::to_string(range.last) + "\\" + std::to_string(range.stride);
    }
    loci.push_back(text);
  }
  return loci;
}

TEST(Nexus, PartitionsOfTaxaAndOfSitesAreReadWithTheirSets) {
  const NexusSets sets = read_nexus(kWithSets, "a.nex").sets;
  using Groups = std::vector<std::pair<std::string, std::vector<std::size_t>>>;
  EXPECT_EQ(groups_of(find_taxpartition(sets, "species", "a.nex")),
            (Groups{{"great apes", {0, 1, 2}}, {"Mus", {3}}, {"Rattus", {4}}}));
  EXPECT_EQ(groups_of(find_taxpartition(sets, "TWO", "a.nex")), (Groups{{"apes", {0, 1, 2}}, {"rodents", {3, 4}}}));
  EXPECT_EQ(loci_of(find_charpartition(sets, "Genes", "a.nex")),
            (std::vector<std::string>{"gene 1: 1-6\\1", "gene2: 7-10\\1 11-11\\1 12-12\\1"}));
  EXPECT_EQ(loci_of(find_charpartition(sets, "codons", "a.nex")),
            (std::vector<std::string>{"1: 1-12\\3", "2: 2-12\\3", "3: 3-12\\3"}));
  EXPECT_EQ(sets.charpartitions[0].line, 19u);
}

TEST(Nexus, AnUnknownPartitionIsToldWithTheNamesTheFileHas) {
  const NexusSets sets = read_nexus(kWithSets, "a.nex").sets;
  const auto failure = [](const auto& find) {
    try {
      find();
    } catch (const InputError& error) {
      return error.message();
    }
    return std::string("found");
  };
  EXPECT_EQ(failure([&] { find_charpartition(sets, "by_gene", "a.nex"); }),
            "error: a.nex has no CHARPARTITION named by_gene; it has genes, codons\n");
  EXPECT_EQ(failure([&] { find_taxpartition(sets, "genes", "a.nex"); }),
            "error: a.nex has no TAXPARTITION named genes; it has species, two\n");
  EXPECT_EQ(failure([&] { find_taxpartition(NexusSets{}, "species", "b.nex"); }),
            "error: b.nex has no TAXPARTITION named species; it has none\n");
}

TEST_F(ScratchFiles, ANexusFileGivesTheMatrixOfItsFastaTwin) {
  // Whole header lines, since one FASTA name holds a blank.
  const TaxonAlignment fasta = read_taxon_alignment(write("twin.fa", kFasta), 1, nullptr, StateReading::kBytes, {},
                                                    BootstrapDraw::kSites, {}, FastaNames::kWholeLine);
  for (const bool gzip : {false, true}) {
    SCOPED_TRACE(gzip);
    const TaxonAlignment nexus =
        read_taxon_alignment(write("twin.nex", gzip ? gzip_bytes(kSequential) : kSequential), 1);
    EXPECT_EQ(nexus.names(), fasta.names());
    for (const Quartet& quartet : {Quartet{0, 1, 2, 3}, Quartet{3, 1, 0, 2}}) {
      EXPECT_TRUE(nexus.counts(quartet) == fasta.counts(quartet));
    }
  }
}

}  // namespace
}  // namespace vesk2
