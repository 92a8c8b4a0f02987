// Runs the built vesk2-quartets on many alignment files as one data set,
// --alignments: a folder of them or a list naming them.
#include <gtest/gtest.h>

#include "quartets_cli.h"

namespace {

using namespace vesk2_test;

// Three loci of the twelve taxa, of 600, 900 and 500 sites, each lacking
// some of them; the second names its taxa from last to first.
struct LocusPlan {
  std::size_t first;
  std::size_t sites;
  std::set<std::string> lacking;
};
const std::vector<LocusPlan> kLoci = {{0, 600, {"B2", "E1"}}, {600, 900, {"A1", "F2", "C1"}}, {1500, 500, {}}};

class SetFolder {
 public:
  explicit SetFolder(const std::string& folder) : path_(scratch_path(folder)) {
    EXPECT_EQ(std::system(("mkdir -p " + quoted(path_ + "/loci") + " " + quoted(path_ + "/lists")).c_str()), 0);
    const vesk2::Plain twelve = vesk2::read_plainly(slurp(kTwelve));
    std::vector<std::string> order;  // of first appearance over the loci
    for (std::size_t l = 0; l < kLoci.size(); ++l) {
      std::string fasta;
      for (std::size_t k = 0; k < twelve.names.size(); ++k) {
        const std::size_t s = l == 1 ? twelve.names.size() - 1 - k : k;
        if (kLoci[l].lacking.count(twelve.names[s]) != 0) continue;
        fasta += ">" + twelve.names[s] + "\n" + twelve.sequences[s].substr(kLoci[l].first, kLoci[l].sites) + "\n";
        if (std::find(order.begin(), order.end(), twelve.names[s]) == order.end()) order.push_back(twelve.names[s]);
      }
      write("loci/gene" + std::to_string(l + 1) + ".fa", fasta);
    }
    std::string whole;
    std::string partition;
    for (const std::string& name : order) {
      const std::size_t s = std::find(twelve.names.begin(), twelve.names.end(), name) - twelve.names.begin();
      whole += ">" + name + "\n";
      for (const LocusPlan& locus : kLoci) {
        whole += locus.lacking.count(name) != 0 ? std::string(locus.sites, 'N')
                                                : twelve.sequences[s].substr(locus.first, locus.sites);
      }
      whole += "\n";
    }
    for (const LocusPlan& locus : kLoci) {
      partition +=
          "DNA, gene = " + std::to_string(locus.first + 1) + "-" + std::to_string(locus.first + locus.sites) + "\n";
    }
    write("whole.fa", whole);
    write("whole.parts", partition);
    write("lists/genes.txt", "# the three genes\n../loci/gene1.fa\n\n../loci/gene2.fa  # reversed\n../loci/gene3.fa\n");
    write("species.txt", slurp(std::string(VESK2_EXAMPLES) + "/twelve_taxa.species"));
  }
  ~SetFolder() { std::system(("rm -rf " + quoted(path_)).c_str()); }

  // `before` is a command piped into the program's standard input, if any.
  Outcome run(const std::string& arguments, const std::string& summary = "--quiet",
              const std::string& before = "") const {
    return run_shell("cd " + quoted(path_) + " && " + before + quoted(VESK2_QUARTETS_BINARY) + " --no-progress " +
                     summary + " " + arguments);
  }
  // The table, the tree and the replicate trees of a run that writes them to t.*.
  std::string outputs(const std::string& arguments, const std::string& before = "") const {
    std::system(("rm -f " + quoted(path_) + "/t.*").c_str());
    const Outcome outcome = run(arguments + " -o t.tsv --tree t.nwk", "--quiet", before);
    EXPECT_EQ(outcome.status, 0) << arguments << ": " << outcome.err;
    EXPECT_EQ(outcome.err, "");
    return file("t.tsv") + file("t.nwk") + file("t.nwk.boot");
  }
  std::string file(const std::string& name) const { return slurp(path_ + "/" + name); }
  void write(const std::string& name, const std::string& text) const { write_file(path_ + "/" + name, text); }
  const std::string& path() const { return path_; }

 private:
  const std::string path_;
};

TEST(AlignmentsCli, AFolderOrAListOfLociGivesTheOutputsOfTheirConcatenationWithN) {
  const SetFolder folder("same_as_whole");
  struct Case {
    std::string options;
    std::string whole;  // the options of the concatenation's run
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"-b 4 -s 7", "-b 4 -s 7"},
      {"-b 4 -s 7", "-b 4 -s 7 --loci whole.parts"},
      {"-b 4 -s 7 --bootstrap-by locus", "-b 4 -s 7 --bootstrap-by locus --loci whole.parts"},
      {"-b 3 --bootstrap-by locus --species species.txt",
       "-b 3 --bootstrap-by locus --loci whole.parts --species "
       "species.txt"},
      {"--score paralinear -q random:50 -s 3 -t 3", "--score paralinear -q random:50 -s 3 -t 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string whole = folder.outputs(c.whole + " whole.fa");
    ASSERT_FALSE(folder.file("t.tsv").empty());
    EXPECT_EQ(folder.outputs(c.options + " --alignments loci"), whole);
    EXPECT_EQ(folder.outputs(c.options + " --alignments loci/"), whole);
    EXPECT_EQ(folder.outputs(c.options + " --alignments lists/genes.txt"), whole);
    // A list from a pipe names its files from the working folder.
    EXPECT_EQ(folder.outputs(c.options + " --alignments -", "sed 's|^[.][.]/||' lists/genes.txt | "), whole);
  }
  // The locus bootstrap draws other replicates than the site bootstrap.
  EXPECT_NE(folder.outputs("-b 4 -s 7 --bootstrap-by locus --alignments loci"),
            folder.outputs("-b 4 -s 7 --alignments loci"));
}

TEST(AlignmentsCli, TheSummarySaysHowManyFilesWereRead) {
  const SetFolder folder("summary");
  const Outcome run = folder.run("--alignments lists/genes.txt -o t.tsv", "");
  EXPECT_EQ(run.status, 0) << run.err;
  // (2 * 600 + 3 * 900) / (12 * 2000) of the cells are N: 16.25 %, which %.1f writes as 16.2.
  EXPECT_EQ(run.err,
            "read 3 alignment files of lists/genes.txt: 12 sequences of 2000 sites; of the cells 16.2 % are N or "
            "unknown, 0.0 % gaps, 0.0 % ambiguity codes\n"
            "loci: 3 of 500 to 900 sites each, from the files of lists/genes.txt\n"
            "quartets: 495 to score, every one\n"
            "wrote the quartet table to t.tsv\n");
}

// Hundreds of files whose headers carry descriptions get one note, not one each.
TEST(AlignmentsCli, DescriptionsDroppedAreNotedOnceForTheSet) {
  const SetFolder folder("descriptions");
  for (const std::string gene : {"gene1.fa", "gene3.fa"}) {
    std::istringstream lines(folder.file("loci/" + gene));
    std::string fasta;
    for (std::string line; std::getline(lines, line);) fasta += line + (line[0] == '>' ? " locus " + gene : "") + "\n";
    folder.write("loci/" + gene, fasta);
  }
  const std::string plain = folder.outputs("whole.fa");
  const Outcome run = folder.run("--alignments loci -o t.tsv --tree t.nwk", "");
  EXPECT_EQ(run.status, 0) << run.err;
  // Ten headers in gene1 (two taxa lacking), twelve in gene3.
  const std::string note =
      "note: loci: 22 headers of 2 files have a description after the name, left out of it (--full-names keeps "
      "whole headers)\nread 3 alignment files of loci: ";
  EXPECT_EQ(run.err.substr(0, note.size()), note);
  EXPECT_EQ(run.err.find("note:", 1), std::string::npos) << run.err;
  EXPECT_EQ(folder.file("t.tsv") + folder.file("t.nwk"), plain);
}

TEST(AlignmentsCli, OneInputOfOneKindIsGiven) {
  const SetFolder folder("command_line");
  const std::string help = "; see vesk2-quartets --help\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "no alignment given: name one file, ALIGNMENT, or a list or folder of them with --alignments"},
      {"--alignments loci whole.fa", "ALIGNMENT and --alignments both name the input; give one of them"},
      {"--alignments loci --loci whole.parts",
       "--loci gives the loci of one alignment's sites; with --alignments each file is a locus"},
      {"--alignments loci --charpartition genes",
       "--charpartition gives the loci of one alignment's sites; with --alignments each file is a locus"},
      {"--alignments loci --loci chromosome",
       "--loci gives the loci of one alignment's sites; with --alignments each file is a locus"},
      {"--alignments loci --genotypes haplotypes",
       "--genotypes haplotypes reads the samples of one VCF or BCF file; the files of --alignments are read as they "
       "are, a heterozygote as its IUPAC code"},
      {"--alignments loci --taxpartition species",
       "--taxpartition reads the SETS block of one NEXUS alignment; with --alignments give the species with "
       "--species"},
      {"--alignments lists/genes.txt -o loci/gene2.fa",
       "--output loci/gene2.fa and the file of --alignments lists/../loci/gene2.fa are one file: an output may not "
       "replace an input"},
      {"--alignments lists/genes.txt --tree lists/genes.txt",
       "--tree lists/genes.txt and --alignments lists/genes.txt are one file: an output may not replace an input"},
  };
  const std::string gene2 = folder.file("loci/gene2.fa");
  const std::string list = folder.file("lists/genes.txt");
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const Outcome run = folder.run(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk2-quartets: " + message + help);
  }
  // A list from a pipe is read once, by the run, which then refuses.
  const Outcome piped = folder.run("--alignments /dev/stdin -o loci/gene2.fa", "--quiet", "echo loci/gene2.fa | ");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err,
            "error: --output loci/gene2.fa and the file of --alignments loci/gene2.fa are one file: an output may not "
            "replace an input\n");
  EXPECT_EQ(folder.file("loci/gene2.fa"), gene2);
  EXPECT_EQ(folder.file("lists/genes.txt"), list);
  const Outcome both = folder.run("--alignments - --species -");
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(both.err,
            "vesk2-quartets: --alignments and --species are both - (standard input), which holds one input "
            "only: give one of them a file" +
                help);
}

// Each fault is told with the file that holds it, and nothing is written.
TEST(AlignmentsCli, AFaultOfAnyFileIsToldWithItsName) {
  const SetFolder folder("faults");
  folder.write("lists/missing.txt", "../loci/gene1.fa\n# gone\n../loci/gene9.fa\n");
  folder.write("lists/twice.txt", "../loci/gene1.fa\n../bad/twice.fa\n");
  folder.write("lists/empty.txt", "# nothing yet\n");
  EXPECT_EQ(std::system(("mkdir -p " + quoted(folder.path() + "/bad")).c_str()), 0);
  folder.write("bad/twice.fa", ">A1\nACGT\n>A2\nACGT\n>A1\nACGA\n");
  EXPECT_EQ(std::system(("mkdir -p " + quoted(folder.path() + "/with_readme")).c_str()), 0);
  folder.write("with_readme/gene1.fa", folder.file("loci/gene1.fa"));
  folder.write("with_readme/README", "Genes of the study, one a file.\n");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"lists/missing.txt",
       "error: lists/missing.txt, line 3: cannot open lists/../loci/gene9.fa: No such file or "
       "directory\n"},
      {"lists/twice.txt",
       "error: lists/../bad/twice.fa, line 5: a second sequence named A1; names must be unique, "
       "since they name the table's rows\n"},
      {"lists/empty.txt", "error: lists/empty.txt names no alignment file; it lists one a line\n"},
      {"lists/none.txt", "cannot open file lists/none.txt\n"},
      {"with_readme",
       "error: with_readme/README, line 1: the file is neither FASTA, which starts with a header line ('>' and a "
       "name), nor PHYLIP, which starts with the numbers of sequences and of sites, nor NEXUS, which starts with "
       "#NEXUS\n"},
  };
  for (const auto& [list, message] : cases) {
    SCOPED_TRACE(list);
    const Outcome run = folder.run("--alignments " + list + " -o t.tsv --tree t.nwk");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, message);
    EXPECT_EQ(folder.file("t.tsv") + folder.file("t.nwk"), "");
  }
}

// The files' content is in the checkpoint's fingerprint: another locus,
// under the same name, does not resume the run.
TEST(AlignmentsCli, AChangedFileDoesNotResumeACheckpoint) {
  const SetFolder folder("checkpoint");
  const std::string first = folder.outputs("-b 3 --checkpoint ck --keep-checkpoint --alignments loci");
  EXPECT_EQ(folder.outputs("-b 3 --checkpoint ck --keep-checkpoint --alignments loci"), first);
  std::string gene3 = folder.file("loci/gene3.fa");
  gene3[gene3.find('\n') + 1] = gene3[gene3.find('\n') + 1] == 'A' ? 'C' : 'A';
  folder.write("loci/gene3.fa", gene3);
  const Outcome run = folder.run("-b 3 --checkpoint ck --alignments loci -o t.tsv --tree t.nwk");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err.rfind("error: the checkpoint ck belongs to a run with another input", 0), 0u) << run.err;
}

}  // namespace
