// Runs the built vesk2-quartets with loci and with species from a NEXUS
// alignment's SETS block.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "checkpoint_list.h"
#include "plain_reader.h"
#include "run_program.h"
#include "table_rows.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/scoring/three_splits.h"
#include "vesk2/tree/bootstrap.h"

namespace {

using namespace vesk2_test;

const std::string kTwelve = std::string(VESK2_EXAMPLES) + "/twelve_taxa.fa";
constexpr std::size_t kLocusSites = 250;  // of the 2000 sites, eight loci

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The twelve taxa as a NEXUS file whose SETS block gives `sets`.
std::string nexus_twin(const vesk2::Plain& fasta, const std::string& sets) {
  std::string text = "#NEXUS\nBEGIN DATA;\n  DIMENSIONS NTAX=" + std::to_string(fasta.names.size()) +
                     " NCHAR=" + std::to_string(fasta.sequences[0].size()) + ";\n  FORMAT DATATYPE=DNA;\n  MATRIX\n";
  for (std::size_t t = 0; t < fasta.names.size(); ++t)
    text += "    " + fasta.names[t] + " " + fasta.sequences[t] + "\n";
  return text + "  ;\nEND;\nBEGIN SETS;\n" + sets + "END;\n";
}

// The species of twelve_taxa.species, the groups out of order, and loci of
// 250 sites in the partition file's lines and as a CHARPARTITION.
const std::string kSpeciesPartition =
    "  TAXPARTITION species = F: F1 F2, B: B1 B2, A: A1 A2, D: D1 D2, C: 'C1' 6, E: 9-10;\n";
std::string locus_lines() {
  std::string lines;
  for (std::size_t l = 0; l < 8; ++l) {
    lines += "DNA, gene" + std::to_string(l) + " = " + std::to_string(l * kLocusSites + 1) + "-" +
             std::to_string((l + 1) * kLocusSites) + "\n";
  }
  return lines;
}
std::string locus_charpartition() {
  std::string text = "  CHARPARTITION genes = ";
  for (std::size_t l = 0; l < 8; ++l) {
    text += (l == 0 ? "" : ", ") + std::string("gene") + std::to_string(l) + ": " +
            std::to_string(l * kLocusSites + 1) + "-" + std::to_string((l + 1) * kLocusSites);
  }
  return text + ";\n";
}

class Folder {
 public:
  explicit Folder(const std::string& name) : path_(scratch_path(name)) {
    EXPECT_EQ(std::system(("mkdir -p " + quoted(path_)).c_str()), 0);
    const vesk2::Plain fasta = vesk2::read_plainly(slurp(kTwelve));
    write_file(path_ + "/aln.fa", slurp(kTwelve));
    write_file(path_ + "/aln.nex", nexus_twin(fasta, kSpeciesPartition + locus_charpartition()));
    write_file(path_ + "/loci.txt", locus_lines());
    write_file(path_ + "/species.txt", slurp(std::string(VESK2_EXAMPLES) + "/twelve_taxa.species"));
  }
  ~Folder() { std::system(("rm -rf " + quoted(path_)).c_str()); }

  Outcome run(const std::string& arguments) const {
    const std::string out = path_ + "/.out", err = path_ + "/.err";
    const int status = std::system(("cd " + quoted(path_) + " && " + quoted(VESK2_QUARTETS_BINARY) +
                                    " --no-progress --quiet " + arguments + " > .out 2> .err")
                                       .c_str());
    Outcome outcome{slurp(out), slurp(err), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
    std::remove(out.c_str());
    std::remove(err.c_str());
    return outcome;
  }
  std::string path(const std::string& name) const { return path_ + "/" + name; }
  std::string file(const std::string& name) const { return slurp(path(name)); }
  void write(const std::string& name, const std::string& text) const { write_file(path_ + "/" + name, text); }
  // The table, the tree and the replicate trees of a run that writes them to t.*.
  std::string outputs(const std::string& arguments) const {
    const Outcome outcome = run(arguments + " -o t.tsv --tree t.nwk");
    EXPECT_EQ(outcome.status, 0) << arguments << ": " << outcome.err;
    EXPECT_EQ(outcome.err, "");
    return file("t.tsv") + file("t.nwk") + file("t.nwk.boot");
  }

 private:
  const std::string path_;
};

TEST(LociCli, TaxpartitionGivesTheSpeciesTableOfTheFastaTwin) {
  const Folder folder("taxpartition");
  for (const std::string options : {"", "-b 3 -q random:10 -s 4 "}) {
    SCOPED_TRACE(options);
    const std::string of_map = folder.outputs(options + "--species species.txt aln.fa");
    EXPECT_EQ(folder.outputs(options + "--taxpartition SPECIES aln.nex"), of_map);
    EXPECT_EQ(of_map.rfind("taxon1", 0), 0u);
  }
  // Species in the order of their first sequence, whatever the groups' order.
  const Outcome table = folder.run("--taxpartition species aln.nex");
  EXPECT_EQ(table.out.substr(table.out.find('\n') + 1, 8), "A\tB\tC\tD\t");
}

// A group named twice, or spelt with a blank once and an underscore once, is
// one species, as a species map's repeated species is: never two taxa of one
// name, which --support-tree would refuse.
TEST(LociCli, TaxpartitionGroupsOfOneNameAreOneSpecies) {
  const Folder folder("one_name");
  const vesk2::Plain fasta = vesk2::read_plainly(slurp(kTwelve));
  folder.write("twice.nex", nexus_twin(fasta,
                                       "  TAXPARTITION again = A: A1, B: B1 B2, C: C1 C2, D: D1 D2, E: E1 E2, F: F1 F2,"
                                       " A: A2;\n"
                                       "  TAXPARTITION spelt = A: A1 A2, B: B1 B2, C_x: C1, 'C x': C2, D: D1 D2, E: E1 "
                                       "E2, F: F1 F2;\n"));
  std::string map = folder.file("species.txt");
  for (const std::string sequence : {"C1\tC\n", "C2\tC\n"}) {
    map.replace(map.find(sequence), sequence.size(), sequence.substr(0, 3) + "'C x'\n");
  }
  folder.write("spelt.txt", map);
  EXPECT_EQ(folder.outputs("--taxpartition again twice.nex"), folder.outputs("--species species.txt aln.fa"));
  const std::string spelt = folder.outputs("--taxpartition spelt twice.nex");
  EXPECT_EQ(spelt, folder.outputs("--species spelt.txt aln.fa"));
  EXPECT_NE(folder.file("t.nwk").find("C_x"), std::string::npos) << folder.file("t.nwk");
  const Outcome support = folder.run("--support-tree t.nwk --tree s.nwk --taxpartition spelt twice.nex");
  EXPECT_EQ(support.status, 0) << support.err;
}

// The support column by hand: each row's quartet of sequences rescored under
// the replicates' weights, the loci and then their sites drawn.
void expect_locus_support(const std::string& table, std::uint64_t replicates, std::uint64_t seed) {
  const vesk2::Plain fasta = vesk2::read_plainly(slurp(kTwelve));
  std::vector<std::uint32_t> locus_of_site;
  for (std::size_t i = 0; i < fasta.sequences[0].size(); ++i) {
    locus_of_site.push_back(static_cast<std::uint32_t>(i / kLocusSites));
  }
  const vesk2::SiteMatrix matrix =
      vesk2::SiteMatrix::from_sequences(fasta.sequences, fasta.names, "aln.fa", {}, locus_of_site);
  std::vector<std::vector<std::uint64_t>> weights;
  for (std::uint64_t r = 0; r < replicates; ++r) {
    weights.push_back(vesk2::locus_bootstrap_weights(matrix.weights(), matrix.locus_of_column(), 8, seed, r));
  }
  const auto rows = table_rows(table, 13);
  for (const auto& row : rows) {
    const vesk2::Quartet quartet = quartet_of(row, fasta.names);
    int agreeing = 0;
    for (const auto& replicate : weights) {
      agreeing += best_of(vesk2::score_splits(matrix.quartet_counts(quartet, replicate), 1)) == row[10];
    }
    char expected[16];
    std::snprintf(expected, sizeof expected, "%.1f", 100.0 * agreeing / static_cast<double>(replicates));
    EXPECT_EQ(row[12], expected) << row[0] << " " << row[1] << " " << row[2] << " " << row[3];
  }
  EXPECT_EQ(rows.size(), 40u);
}

TEST(LociCli, LocusBootstrapIsTheSameForAnyThreadsAndAfterAResume) {
  const Folder folder("locus_bootstrap");
  const std::string by_locus = "--exact -b 6 -s 3 -q random:40 --bootstrap-by locus ";
  const std::string of_file = folder.outputs("-t 1 " + by_locus + "--loci loci.txt aln.fa");
  expect_locus_support(folder.file("t.tsv"), 6, 3);
  for (const std::string threads : {"-t 1 ", "-t 2 ", "-t 3 "}) {
    SCOPED_TRACE(threads);
    EXPECT_EQ(folder.outputs(threads + by_locus + "--loci loci.txt aln.fa"), of_file);
    EXPECT_EQ(folder.outputs(threads + by_locus + "--charpartition genes aln.nex"), of_file);
  }
  // The loci draw other replicates than the sites, and only the replicates.
  const std::string by_site = "--exact -b 6 -s 3 -q random:40 ";
  const std::string sites = folder.outputs(by_site + "aln.fa");
  EXPECT_NE(sites, of_file);
  EXPECT_EQ(folder.outputs(by_site + "--loci loci.txt aln.fa"), sites);
  EXPECT_EQ(folder.outputs(by_site + "--bootstrap-by site --charpartition genes aln.nex"), sites);

  // A checkpoint that holds two of the six replicates resumes with the rest.
  const std::string kept = "--keep-checkpoint --checkpoint ck ";
  EXPECT_EQ(folder.outputs("-t 2 " + kept + by_locus + "--loci loci.txt aln.fa"), of_file);
  ASSERT_NE(folder.file("ck").find("\nreplicates 6 "), std::string::npos) << folder.file("ck");
  ASSERT_TRUE(keep_first_replicates(folder.path("ck"), 2));
  EXPECT_EQ(folder.outputs("-t 3 " + kept + by_locus + "--loci loci.txt aln.fa"), of_file);
  EXPECT_NE(folder.file("ck").find("\nreplicates 6 "), std::string::npos);

  // Neither the site bootstrap nor other loci resume it.
  const std::string refused =
      "error: the checkpoint ck belongs to a run with another input or other options; resume it with that run's "
      "command, or remove ck and the files ck.* to start again\n";
  folder.write("two_loci.txt", "DNA, a = 1-1000\nDNA, b = 1001-2000\n");
  for (const std::string& other : {by_site + "--loci loci.txt aln.fa", by_locus + "--loci two_loci.txt aln.fa"}) {
    SCOPED_TRACE(other);
    const Outcome run = folder.run("--checkpoint ck --tree t.nwk " + other);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, refused);
  }
}

TEST(LociCli, EachFaultOfThePartitionsIsToldBeforeAnyOutput) {
  const Folder folder("partition_faults");
  const vesk2::Plain fasta = vesk2::read_plainly(slurp(kTwelve));
  // A bare left_out reads as NEXUS reads it, "left out"; its SETS lines are 21 to 25.
  folder.write("faults.nex", nexus_twin(fasta,
                                        "  TAXPARTITION twice = A: A1 A2 B1, B: B1 B2 C1 C2 D1 D2 E1 E2 F1 F2;\n"
                                        "  TAXPARTITION left_out = A: A1 A2, B: B1 B2 C1 C2 D1 D2 E1 E2 F1;\n"
                                        "  TAXPARTITION three = A: 1-2 B1 B2, C: 5-8, E: 9-12;\n"
                                        "  TAXPARTITION empty = A: 1-4, B: , C: 5-12;\n"
                                        "  CHARPARTITION short = a: 1-1000, b: 1002-2000;\n"));
  folder.write("short.txt", "DNA, a = 1-1999\n");
  struct Case {
    std::string arguments;
    std::string message;
  };
  const std::string lacks = " is not a NEXUS file, so it has no ";
  const std::string defines = ": only the SETS block of a NEXUS alignment defines one\n";
  const std::vector<Case> cases = {
      {"--charpartition genes aln.fa", "error: aln.fa" + lacks + "CHARPARTITION" + defines},
      {"--taxpartition species aln.fa", "error: aln.fa" + lacks + "TAXPARTITION" + defines},
      {"--taxpartition genes aln.nex", "error: aln.nex has no TAXPARTITION named genes; it has species\n"},
      {"--charpartition species aln.nex", "error: aln.nex has no CHARPARTITION named species; it has genes\n"},
      {"--taxpartition species faults.nex",
       "error: faults.nex has no TAXPARTITION named species; it has twice, left out, three, empty\n"},
      {"--taxpartition twice faults.nex",
       "error: faults.nex, line 21: TAXPARTITION twice gives sequence B1 two species, A and B; a sequence is of "
       "one species\n"},
      {"--taxpartition left_out faults.nex",
       "error: faults.nex, line 22: TAXPARTITION left out gives no species for sequence F2\n"},
      {"--taxpartition three faults.nex",
       "error: faults.nex, line 23: TAXPARTITION three gives 3 species; at least four are needed\n"},
      {"--taxpartition empty faults.nex",
       "error: faults.nex, line 24: species B of TAXPARTITION empty has no sequence\n"},
      {"--charpartition short faults.nex",
       "error: faults.nex leaves 1 site in no locus (1001); every site must be in one\n"},
      {"--loci short.txt aln.fa", "error: short.txt leaves 1 site in no locus (2000); every site must be in one\n"},
      {"--loci none.txt aln.fa", "cannot open file none.txt\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome run = folder.run("-o t.tsv --tree t.nwk -b 2 " + c.arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.message);
    EXPECT_EQ(folder.file("t.tsv") + folder.file("t.nwk"), "");
  }
}

TEST(LociCli, OptionsThatCannotGoTogetherAreACommandLineFault) {
  const Folder folder("partition_options");
  const std::string help = "; see vesk2-quartets --help\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-b 2 --bootstrap-by locus aln.fa",
       "--bootstrap-by locus draws loci, so it needs them from --loci FILE, --loci chromosome or --charpartition "
       "NAME"},
      {"--bootstrap-by site aln.fa", "--bootstrap-by requires --bootstrap"},
      {"-b 2 --bootstrap-by gene --loci loci.txt aln.fa", "--bootstrap-by: gene not in {site,locus}"},
      {"--loci loci.txt --charpartition genes aln.nex", "--loci excludes --charpartition"},
      {"--species species.txt --taxpartition species aln.nex", "--species excludes --taxpartition"},
      {"--loci loci.txt --tree loci.txt aln.fa",
       "--tree loci.txt and --loci loci.txt are one file: an output may not replace an input"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const Outcome run = folder.run(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk2-quartets: " + message + help);
  }
  const Outcome usage = folder.run("--help");
  for (const char* option : {"--loci", "--charpartition", "--taxpartition", "--bootstrap-by", "NEXUS"}) {
    EXPECT_NE(usage.out.find(option), std::string::npos) << option;
  }
}

}  // namespace
