// Outputs and the command line: help and bad command lines, outputs that would destroy a file, links, checkpoints,
// memory and progress.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "plain_reader.h"
#include "quartets_cli.h"
#include "run_program.h"
#include "table_rows.h"
#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/quartet_support.h"
#include "vesk2/scoring/dna_splits.h"
#include "vesk2/scoring/peer_scores.h"
#include "vesk2/scoring/three_splits.h"
#include "vesk2/tree/bootstrap.h"
#include "vesk2/tree/newick.h"

namespace {

using namespace vesk2_test;

TEST(QuartetsCli, HelpVersionAndBadCommandLines) {
  const Outcome help = run_quartets("--help");
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--partitions", "--quartets", "--seed", "--threads", "--output", "--quartet-file", "--species", "--full-names",
        "--progress", "--no-progress", "--tree", "--bootstrap", "--plot", "--plot-by", "--quartet-weights",
        "--max-memory", "--score", "--rank", "ALIGNMENT"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  const Outcome version = run_quartets("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("vesk2-quartets ", 0), 0u) << version.out;
  for (const char* arguments : {"",
                                "--bogus diagonal.fa",
                                "-p 4 diagonal.fa",
                                "-p 0 diagonal.fa",
                                "-p two diagonal.fa",
                                "-q random:0 diagonal.fa",
                                "-q random:x diagonal.fa",
                                "-t 0 diagonal.fa",
                                "-s -1 diagonal.fa",
                                "diagonal.fa other.fa",
                                "--quartet-weights all diagonal.fa",
                                "--tree t.nwk --quartet-weights one diagonal.fa",
                                "--tree t.nwk --quartet-weights 1 diagonal.fa",
                                "--tree t.nwk -b 0 diagonal.fa",
                                "--tree t.nwk -o t.nwk diagonal.fa",
                                "--tree - diagonal.fa",
                                "--plot q.txt --quartet-file q.txt diagonal.fa",
                                "--tree t -b 2 --plot t.boot diagonal.fa",
                                "--plot-by weights diagonal.fa",
                                "--plot p.svg --plot-by scores diagonal.fa",
                                "--max-memory 0 diagonal.fa",
                                "--max-memory 5X diagonal.fa",
                                "--max-memory 1.5 diagonal.fa",
                                "--max-memory diagonal.fa",
                                "--progress --no-progress diagonal.fa",
                                "--score logdet diagonal.fa",
                                "--score svd --rank 0 diagonal.fa",
                                "--score svd --rank 17 diagonal.fa",
                                "--score svd --rank diagonal.fa",
                                "-s 18446744073709551616 diagonal.fa"}) {
    SCOPED_TRACE(arguments);
    const Outcome run = run_quartets(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
  }
}

// Alignments of `taxa` copies of one sequence, ACGTACGTAC: four unique
// columns of four codes, so that the estimates below are worked by hand.
std::string write_copies(const std::string& dir, std::size_t taxa) {
  std::string fasta;
  for (std::size_t t = 0; t < taxa; ++t) fasta += ">s" + std::to_string(t) + "\nACGTACGTAC\n";
  const std::string path = dir + "/copies" + std::to_string(taxa) + ".fa";
  write_file(path, fasta);
  return path;
}

std::string binary_size(double bytes, const char* unit, int power) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", bytes / std::pow(1024.0, power), unit);
  return text;
}

TEST(QuartetsCli, MaxMemoryRefusesARunThatCannotFitBeforeAnyOutput) {
  const std::string dir = scratch_path("budget");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::string two_hundred = quoted(write_copies(dir, 200));
  const std::string two_thousand = quoted(write_copies(dir, 2000));
  const std::string outputs = " -o " + quoted(dir + "/table.tsv") + " --quartet-file " + quoted(dir + "/q.txt") +
                              " --plot " + quoted(dir + "/p.svg") + " ";
  const std::string tail = "; score fewer quartets or give a larger --max-memory\n";
  const double machine = static_cast<double>(::sysconf(_SC_PHYS_PAGES)) * static_cast<double>(::sysconf(_SC_PAGESIZE));
  const std::vector<std::pair<std::string, std::string>> cases = {
      // 8 MiB + matrix 4*5 + 8*5 columns + one thread 2048*40 + 96*5 + 48*25.
      {"-t 1 --max-memory 1M diagonal.fa",
       "error: the run would need about 8.1 MiB of memory, more than the 1.0 MiB that --max-memory allows"},
      // 8 MiB + matrix 200*4 + 8*4 + 8*4 + C(200,4) = 64684950 quartets of
      // 3 splits of 12 bytes, the best split's byte and 8 bytes of support
      // (three 16-bit counts of the splits chosen, the replicate's best split
      // and its copy) + 16*200^2 + two threads 2*(2048*40 + 96*4 + 48*16):
      // 2920018366 bytes.
      {"-t 2 --tree " + quoted(dir + "/t.nwk") + " -b 10 --max-memory 2G " + two_hundred,
       "error: the run would need about 2.7 GiB of memory, more than the 2.0 GiB that --max-memory allows"},
      // C(2000,4) = 664668499500 quartets of 3 splits of 12 bytes and their
      // best split's byte (22.37 TiB), and the rest, against the machine's
      // memory.
      {"-t 2 --tree " + quoted(dir + "/t.nwk") + " " + two_thousand,
       "error: the run would need about 22.4 TiB of memory, more than the " + binary_size(machine, "GiB", 3) +
           " that --max-memory allows"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(arguments);
    const Outcome run = run_quartets(outputs + arguments);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, message + " (by default the machine's memory)" + tail);
    EXPECT_EQ(run_shell("ls " + quoted(dir)).out, "copies200.fa\ncopies2000.fa\n");
  }
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// The text of a PHYLIP or NEXUS file and its rows are held while it is
// parsed, and a stream or a gzip file as it arrives: the program's 8 MiB and
// those bytes are checked before the text is copied, or as it grows.
TEST(QuartetsCli, MaxMemoryCountsTheInputHeldWhileItIsRead) {
  const std::string dir = scratch_path("held");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::size_t sites = 3 << 20;
  std::string rows;
  for (std::size_t t = 0; t < 4; ++t) rows += "t" + std::to_string(t) + " " + std::string(sites, "ACGT"[t]) + "\n";
  const std::string phylip = dir + "/held.phy";
  const std::string nexus = dir + "/held.nex";
  write_file(phylip, "4 " + std::to_string(sites) + "\n" + rows);
  write_file(nexus, "#NEXUS\nBEGIN DATA;\nDIMENSIONS NTAX=4 NCHAR=" + std::to_string(sites) + ";\nMATRIX\n" + rows +
                        ";\nEND;\n");
  const std::string tail =
      " of memory, more than the 20.0 MiB that --max-memory allows (by default the machine's "
      "memory); score fewer quartets or give a larger --max-memory\n";
  for (const std::string& path : {phylip, nexus}) {
    SCOPED_TRACE(path);
    const double held = 8.0 * 1024 * 1024 + 2.0 * static_cast<double>(slurp(path).size());
    const Outcome run = run_quartets("--max-memory 20M " + quoted(path));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: the run would need about " + binary_size(held, "MiB", 2) + tail);
    EXPECT_EQ(run_quartets("--max-memory 40M " + quoted(path)).status, 0);
  }
  // 36 MiB inflated from a small gzip stream: stopped once past the limit.
  const Outcome stream = run_shell("gzip -c " + quoted(phylip) + " " + quoted(phylip) + " " + quoted(phylip) + " | " +
                                   quoted(VESK2_QUARTETS_BINARY) + " --max-memory 20M -");
  EXPECT_EQ(stream.status, 1);
  EXPECT_EQ(stream.out, "");
  EXPECT_EQ(stream.err.rfind("error: the run would need about ", 0), 0u) << stream.err;
  EXPECT_EQ(stream.err.substr(stream.err.size() - tail.size()), tail);
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// Shown with progress only, so that a script's standard error stays as it was.
TEST(QuartetsCli, ALongRunIsAnnouncedWithItsEstimateWhenProgressIsShown) {
  const std::string dir = scratch_path("announce");
  ASSERT_EQ(std::system(("mkdir -p " + quoted(dir)).c_str()), 0);
  const std::string copies = quoted(write_copies(dir, 200));
  // The table's directory is missing, so the run ends right after saying
  // what it expected: 8 MiB + 864 bytes of matrix + 12800 of bit planes
  // (twice 200 taxa x 4 bases x one word) + two threads' buffers, and
  // 64684950 quartets by the DNA kernel, 21 us + 4 * 0.38 ns each, on two
  // threads: 679.24 s.
  const std::string table = dir + "/no_dir/table.tsv";
  const std::string command = quoted(VESK2_QUARTETS_BINARY) + " -t 2 -o " + quoted(table) + " " + copies;
  const Outcome shown = run_shell(command + " --progress");
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.err,
            "expected: about 8.2 MiB of memory and 0:11:19 to score 64684950 quartets on 2 threads\n"
            "error: cannot write " +
                table + ": No such file or directory\n");
  const Outcome quiet = run_shell(command);
  EXPECT_EQ(quiet.err, "error: cannot write " + table + ": No such file or directory\n");
  std::system(("rm -rf " + quoted(dir)).c_str());
}

// Under a pseudo-terminal (script), as at a terminal: the line shows by
// default and goes at the end; --no-progress and a redirected standard
// error keep it away.
TEST(QuartetsCli, ProgressIsShownWhenStandardErrorIsATerminal) {
  const std::string run = quoted(VESK2_QUARTETS_BINARY) + " --quiet -o /dev/null " + quoted(kTwelve);
  const auto at_terminal = [](const std::string& command) {
    return run_shell("script -qec \"" + command + "\" /dev/null");
  };
  const Outcome shown = at_terminal(run);
  EXPECT_EQ(shown.status, 0);
  const std::size_t line = shown.out.find("\rscored 495 of 495 quartets (100%), ");
  ASSERT_NE(line, std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.back(), '\r') << "the line is cleared at the end";
  // The assembly's nine steps of twelve taxa follow the scoring.
  const std::string tree = scratch_path("progress.nwk");
  const Outcome assembled = at_terminal(run + " --tree " + quoted(tree));
  EXPECT_EQ(assembled.status, 0);
  const std::size_t steps =
      assembled.out.find("\rassembling the tree: step 9 of 9 (the first, of the most taxa, take the longest), ");
  ASSERT_NE(steps, std::string::npos) << assembled.out;
  EXPECT_LT(assembled.out.find("\rscored 495 of 495 quartets"), steps);
  EXPECT_EQ(assembled.out.back(), '\r');
  std::remove(tree.c_str());
  EXPECT_EQ(at_terminal(run + " --no-progress").out, "");
  const Outcome redirected = run_shell(run);
  EXPECT_EQ(redirected.status, 0);
  EXPECT_EQ(redirected.err, "");
}

// A folder of its own, in which vesk2-quartets runs, holding an alignment,
// a quartet file, two species maps, an old table, a folder sub and what the
// shell command `setup` then makes.
class OutputFolder {
 public:
  OutputFolder(const std::string& name, const std::string& setup) : path_(scratch_path(name)) {
    EXPECT_EQ(std::system(("mkdir -p " + quoted(path_ + "/sub")).c_str()), 0);
    write_file(path_ + "/aln.fa", slurp(kData + "/diagonal.fa"));
    write_file(path_ + "/q.txt", "a b c d\n");
    write_file(path_ + "/map.txt", "a A\nb B\nc C\nd D\n");
    write_file(path_ + "/map.boot", "a A\nb B\nc C\nd D\n");
    write_file(path_ + "/x.tsv", "an old table\n");
    if (!setup.empty()) {
      EXPECT_EQ(shell(setup).status, 0) << setup;
    }
  }
  ~OutputFolder() { std::system(("rm -rf " + quoted(path_)).c_str()); }

  Outcome shell(const std::string& command) const {
    return run_shell("cd " + quoted(path_) + " && { " + command + "; }");
  }
  // Redirections in `arguments` take standard input and output from the run.
  Outcome run(const std::string& arguments) const {
    return shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress --quiet " + arguments);
  }
  std::string file(const std::string& name) const { return slurp(path_ + "/" + name); }
  // Every name with its kind and the target of a link, and the bytes of
  // every regular file.
  std::string everything() const {
    return shell("find . -printf '%y %p %l\\n' | sort && find . -type f | sort | xargs cat").out;
  }

 private:
  const std::string path_;
};

// Each command line, run in a folder made by `setup`, is refused with
// status 2 and one line saying `what`, before anything is written.
void expect_refused(const std::string& setup, const std::vector<std::pair<std::string, std::string>>& cases) {
  for (const auto& [arguments, what] : cases) {
    SCOPED_TRACE(arguments);
    const OutputFolder folder("refused", setup);
    const std::string before = folder.everything();
    const Outcome run = folder.run(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vesk2-quartets: " + what + "; see vesk2-quartets --help\n");
    EXPECT_EQ(folder.everything(), before);
  }
}

TEST(QuartetsCli, AMisspeltOptionIsNamedWithTheOneMeant) {
  expect_refused("", {
                         {"aln.fa --tre t.nwk", "unknown option --tre (did you mean --tree?)"},
                         {"--tre=t.nwk aln.fa", "unknown option --tre (did you mean --tree?)"},
                         {"--boot 10 aln.fa", "unknown option --boot (did you mean --bootstrap?)"},
                         {"--quartet-weight best --tree t.nwk aln.fa",
                          "unknown option --quartet-weight (did you mean --quartet-weights?)"},
                         {"--sead 3 aln.fa", "unknown option --sead (did you mean --seed?)"},
                         {"--threds 2 aln.fa", "unknown option --threds (did you mean --threads?)"},
                         {"--colour aln.fa", "unknown option --colour"},
                         {"-x aln.fa", "unknown option -x"},
                     });
  // After --, a leading dash is no option.
  const OutputFolder folder("dashes", "cp aln.fa ./--tre");
  EXPECT_EQ(folder.run("-- --tre").status, 0);
}

// The block of standard error that tells a picture p.svg's regions from the
// table beside it.
std::string picture_told(const std::string& table) {
  const std::vector<std::vector<std::string>> rows = table_rows(table, 3);
  long total = 0;
  for (const auto& row : rows) total += std::stol(row[1]);
  std::string text = "the picture p.svg, " + std::to_string(total) + " quartets:\n";
  for (const auto& row : rows) {
    char percent[16];
    std::snprintf(percent, sizeof percent, "%.1f%%", 100.0 * std::stol(row[1]) / total);
    text += "  " + row[0] + ": " + percent + " (" + row[1] + ")\n";
  }
  return text;
}

// Of the 60 cells, N ? . three (5 %), - one (1.7 %), R and Y two (3.3 %).
TEST(QuartetsCli, WhatWasReadAndWrittenIsToldUnlessQuiet) {
  const std::string setup =
      "printf '>a1\\nACGTNACGT-\\n>a2\\nACGTACGTRA\\n>b\\nACGTACGTAC\\n>c\\nACG?ACGTAC\\n>d\\nACGTACG.AC\\n>e\\n"
      "ACGTACGTYC\\n' > six.fa && printf 'a1 A\\na2 A\\nb B\\nc C\\nd D\\ne E\\n' > six.map && "
      "printf 'DNA, one = 1-4\\nDNA, two = 5-10\\n' > loci.txt && printf '((A,B),C,(D,E));\\n' > given.nwk";
  const OutputFolder folder("summary", setup);
  const std::string program = quoted(VESK2_QUARTETS_BINARY) + " --no-progress ";
  const std::string read =
      "read six.fa: 6 sequences of 10 sites; of the cells 5.0 % are N or unknown, 1.7 % gaps, 3.3 % ambiguity "
      "codes\nspecies: 6 sequences \u2192 5 species, from six.map\n";
  const std::string species = "--species six.map six.fa";
  // c and d show no T at the same site.
  const std::string left_out =
      "note: the branch lengths leave out 1 pair of taxa without a paralinear distance (a base unseen in their "
      "common sites, or a singular table)\n";
  // Where the picture's regions go, told as its table holds them.
  const std::string kPicture = "@picture\n";
  const struct {
    std::string arguments;
    std::string err;
  } cases[] = {
      {"--loci loci.txt --tree t.nwk -o x.tsv --quartet-file q.txt --plot p.svg " + species,
       read + "loci: 2 of 4 to 6 sites each, from loci.txt\nquartets: 5 to score, every one\n" + left_out + kPicture +
           "wrote the tree to t.nwk\nwrote the picture to p.svg\nwrote its regions' shares to p.svg.tsv\nwrote the "
           "quartet file to q.txt\nwrote the quartet table to x.tsv\n"},
      {"-b 2 --tree t.nwk -q random:3 " + species + " > /dev/null",
       read +
           "quartets: 3 to score, drawn with seed 1, and again in each of 2 bootstrap replicates\nwarning: "
           "random:3 gives 1 quartet per internal branch of the 5-taxon tree; 10000 per branch come close to the "
           "tree of all quartets: use -q all (5 quartets)\n" +
           left_out +
           "wrote the tree to t.nwk\nwrote its replicate trees to t.nwk.boot\nwrote the quartet table to standard "
           "output\n"},
      {"--support-tree given.nwk --tree t.nwk -o x.tsv " + species,
       read + "quartets: 5 to score, on the branches of given.nwk\n" +
           folder.run("--support-tree given.nwk --tree t.nwk -o x.tsv " + species).err +
           "wrote the tree of given.nwk with its support to t.nwk\nwrote its branches to t.nwk.branches\nwrote "
           "the quartet table to x.tsv\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Outcome told = folder.shell(program + c.arguments);
    EXPECT_EQ(told.status, 0);
    std::string expected = c.err;
    const std::size_t picture = expected.find(kPicture);
    if (picture != std::string::npos)
      expected.replace(picture, kPicture.size(), picture_told(folder.file("p.svg.tsv")));
    EXPECT_EQ(told.err, expected);
    const Outcome quiet = folder.shell(program + "--quiet " + c.arguments);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err.find("read "), std::string::npos);
    EXPECT_EQ(quiet.err.find("wrote "), std::string::npos);
  }
  // A finished run's checkpoint, kept, holds all its work: its rerun only writes.
  const std::string checkpointed = program + "-b 2 --checkpoint c.ckpt --keep-checkpoint -o x.tsv " + species;
  EXPECT_EQ(folder.shell(checkpointed).status, 0);
  const Outcome rerun = folder.shell(checkpointed);
  EXPECT_EQ(rerun.err, read +
                           "quartets: 5 to score, every one, and again in each of 2 bootstrap replicates\nresumed: "
                           "100 % done\nwrote the quartet table to x.tsv\n");
}

// script(1) gives the run a terminal for its standard streams; its record
// ends lines with CR LF.
TEST(QuartetsCli, AtATerminalATreeOrPictureIsWrittenWithoutTheTable) {
  const OutputFolder folder("terminal", "");
  const std::string program = quoted(VESK2_QUARTETS_BINARY) + " --no-progress --quiet ";
  const auto at_terminal = [&](const std::string& arguments) {
    return folder.shell("script -qec " + quoted(program + arguments) + " /dev/null").out;
  };
  const std::string note =
      "note: standard output is a terminal, so the quartet table is not written; -o FILE writes it, -o - here\r\n";
  const std::string table = folder.run("aln.fa").out;
  ASSERT_EQ(table.rfind("taxon1\t", 0), 0u);
  std::string table_at_terminal;
  for (const char c : table) table_at_terminal += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(at_terminal("--tree t.nwk aln.fa"), note);
  EXPECT_EQ(folder.file("t.nwk"), folder.run("--tree t2.nwk aln.fa > /dev/null && cat t2.nwk").out);
  EXPECT_EQ(at_terminal("--plot p.svg aln.fa"), note);
  EXPECT_NE(folder.file("p.svg").find("<svg"), std::string::npos);
  // Asked for, the table is written as before; without a tree or a picture, too.
  EXPECT_EQ(at_terminal("-o - --tree t.nwk aln.fa"), table_at_terminal);
  EXPECT_EQ(at_terminal("aln.fa"), table_at_terminal);
  EXPECT_EQ(at_terminal("-o x.tsv --tree t.nwk aln.fa"), "");
  EXPECT_EQ(folder.file("x.tsv"), table);
  // A pipe is no terminal.
  EXPECT_EQ(folder.run("--tree t.nwk aln.fa | cat").out, table);
}

TEST(QuartetsCli, AnOutputThatIsAnInputIsRefused) {
  const std::string refused = " are one file: an output may not replace an input";
  expect_refused("ln -s aln.fa to_aln.fa",
                 {
                     {"-o aln.fa aln.fa", "--output aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--output ./aln.fa aln.fa", "--output ./aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--tree aln.fa aln.fa", "--tree aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--quartet-file aln.fa aln.fa", "--quartet-file aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--plot sub/../aln.fa aln.fa", "--plot sub/../aln.fa and ALIGNMENT aln.fa" + refused},
                     {"--checkpoint aln.fa aln.fa", "--checkpoint aln.fa and ALIGNMENT aln.fa" + refused},
                     {"-o to_aln.fa aln.fa", "--output to_aln.fa and ALIGNMENT aln.fa" + refused},
                     {"-o aln.fa /dev/stdin < aln.fa", "--output aln.fa and ALIGNMENT /dev/stdin" + refused},
                     {"aln.fa >> aln.fa", "standard output and ALIGNMENT aln.fa" + refused},
                     {"-q q.txt --quartet-file q.txt aln.fa", "--quartet-file q.txt and --quartets q.txt" + refused},
                     {"--species map.txt --tree map.txt aln.fa", "--tree map.txt and --species map.txt" + refused},
                     {"--species map.boot --tree map -b 2 aln.fa",
                      "the replicate trees map.boot and --species map.boot" + refused},
                     {"--species map.svg.tsv --plot map.svg aln.fa",
                      "the picture's table map.svg.tsv and --species map.svg.tsv" + refused},
                 });
}

TEST(QuartetsCli, TwoOutputsInOneFileAreRefusedAndSoAreTheCheckpointsOwnNames) {
  const std::string twice = " are one file, given for two outputs";
  const std::string kept = " is a file that --checkpoint ck saves its work in";
  expect_refused(
      "ln -s x.tsv to_x.tsv && ln -s new.tsv dangling.tsv && ln x.tsv hard.tsv && ln -s real to_real",
      {
          {"-o x.tsv --tree x.tsv aln.fa", "x.tsv is given for two outputs"},
          {"-o x.tsv --tree ./x.tsv aln.fa", "--output x.tsv and --tree ./x.tsv" + twice},
          {"-o x.tsv --quartet-file sub/../x.tsv aln.fa", "--output x.tsv and --quartet-file sub/../x.tsv" + twice},
          {"-o to_x.tsv --plot x.tsv aln.fa", "--output to_x.tsv and --plot x.tsv" + twice},
          {"-o hard.tsv --plot x.tsv aln.fa", "--output hard.tsv and --plot x.tsv" + twice},
          {"-o dangling.tsv --tree new.tsv aln.fa", "--output dangling.tsv and --tree new.tsv" + twice},
          {"--tree t -b 2 --plot ./t.boot aln.fa", "--plot ./t.boot and the replicate trees t.boot" + twice},
          {"-o ./p.svg.tsv --plot p.svg aln.fa", "--output ./p.svg.tsv and the picture's table p.svg.tsv" + twice},
          {"--checkpoint ck --quartet-file ./ck aln.fa", "--quartet-file ./ck and --checkpoint ck" + twice},
          {"--tree /proc/self/fd/1 aln.fa >> x.tsv", "standard output and --tree /proc/self/fd/1" + twice},
          {"-o x.tsv --plot /proc/self/fd/1 aln.fa >> x.tsv", "--output x.tsv and --plot /proc/self/fd/1" + twice},
          {"--tree ck.scores --checkpoint ck aln.fa", "--tree ck.scores" + kept},
          {"-o ck.replicates --checkpoint ck aln.fa", "--output ck.replicates" + kept},
          {"--plot ./ck.tmp --checkpoint ck aln.fa", "--plot ./ck.tmp" + kept},
          {"--quartet-file sub/../ck.scores --checkpoint ck aln.fa", "--quartet-file sub/../ck.scores" + kept},
          {"--species ck.replicates --checkpoint ck aln.fa", "--species ck.replicates" + kept},
          {"--tree real.scores --checkpoint to_real aln.fa",
           "--tree real.scores is a file that --checkpoint to_real saves its work in"},
      });
  // Beside the checkpoint, but none of its own names (the first two were, in
  // checkpoints that kept a file a save).
  const OutputFolder folder("beside_a_checkpoint", "");
  const std::string beside =
      "--tree ck.scores-0 --plot ck.replicate-0 -o ck.scores.tsv --keep-checkpoint --checkpoint ck aln.fa";
  const Outcome first = folder.run(beside);
  EXPECT_EQ(first.status, 0) << first.err;
  const std::string tree = folder.file("ck.scores-0");
  const Outcome resumed = folder.run(beside);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(folder.file("ck.scores-0"), tree);
}

TEST(QuartetsCli, AnOutputThroughASymbolicLinkWritesWhereTheLinkLeads) {
  const Outcome plain = OutputFolder("plain", "").run("aln.fa");
  ASSERT_EQ(plain.status, 0) << plain.err;
  const struct {
    std::string setup;
    std::string arguments;
    std::string table_at;   // empty for standard output
    std::string kept = "";  // of what table_at held, before the table
  } cases[] = {
      {"ln -s x.tsv link.tsv", "-o link.tsv aln.fa", "x.tsv"},
      {"ln -s new.tsv link.tsv", "-o link.tsv aln.fa", "new.tsv"},  // not there yet
      {"ln -s in_sub.tsv sub/link.tsv", "-o sub/link.tsv aln.fa", "sub/in_sub.tsv"},
      {"ln -s ../x.tsv sub/up.tsv", "-o sub/up.tsv aln.fa", "x.tsv"},
      {"ln -s middle.tsv first.tsv && ln -s sub/last.tsv middle.tsv", "-o first.tsv aln.fa", "sub/last.tsv"},
      {"ln -s \"$PWD/sub/far.tsv\" far.tsv", "-o far.tsv aln.fa", "sub/far.tsv"},
      {"ln -s /dev/stdout out", "-o out aln.fa", ""},
      {"ln -s /dev/stdout out", "-o out aln.fa | cat", ""},
      {"ln -s /proc/self/fd fds", "-o fds/1 aln.fa", ""},
      {"", "-o /proc/self/fd/1 aln.fa", ""},
      {"", "-o /proc/self/fd/1 aln.fa | cat", ""},
      {"", "-o /proc/self/fd/1 aln.fa >> x.tsv", "x.tsv", "an old table\n"},
      {"ln -s /dev/stdout out", "-o out aln.fa >> x.tsv", "x.tsv", "an old table\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setup + ": " + c.arguments);
    const OutputFolder scratch("through_a_link", c.setup);
    const std::string links = scratch.shell("find . -type l -printf '%p %l\\n' | sort").out;
    const Outcome run = scratch.run(c.arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(c.table_at.empty() ? run.out : scratch.file(c.table_at), c.kept + plain.out);
    if (!c.table_at.empty()) {
      EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(scratch.shell("find . -type l -printf '%p %l\\n' | sort").out, links);
    EXPECT_EQ(scratch.shell("find . -name '*.tmp-*'").out, "");
  }
}

// Its list is written where the link leads and its parts beside that, so
// that a link may keep a checkpoint in another folder; removed, they leave
// the link.
TEST(QuartetsCli, ACheckpointThroughASymbolicLinkIsKeptWhereTheLinkLeads) {
  const OutputFolder folder("checkpoint_link", "ln -s sub/list ck");
  const Outcome first = folder.run("-b 1 --keep-checkpoint --checkpoint ck aln.fa");
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(folder.shell("find . -path './ck*' -printf '%p %y %l\\n'").out, "./ck l sub/list\n");
  EXPECT_EQ(folder.file("sub/list").rfind("vesk2-quartets checkpoint 3\n", 0), 0u);
  EXPECT_EQ(folder.shell("cd sub && ls list.*").out, "list.replicates\nlist.scores\n");
  const Outcome resumed = folder.run("-b 1 --checkpoint ck aln.fa");
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, first.out);
  EXPECT_EQ(folder.shell("find . -path './ck*' -printf '%p %y %l\\n'").out, "./ck l sub/list\n");
  EXPECT_EQ(folder.shell("ls -A sub").out, "");
}

TEST(QuartetsCli, ACheckpointResumesOnlyUnderItsOwnScoreAndRank) {
  const OutputFolder folder("checkpoint_score", "");
  const std::string options = "-b 1 --keep-checkpoint --checkpoint ck aln.fa";
  const Outcome first = folder.run("--score svd --rank 3 " + options);
  ASSERT_EQ(first.status, 0) << first.err;
  const Outcome resumed = folder.run("--score svd --rank 3 " + options);
  EXPECT_EQ(resumed.status, 0) << resumed.err;
  EXPECT_EQ(resumed.out, first.out);
  for (const char* other : {"--score svd --rank 4 ", "--score svd ", "--score paralinear ", "--score vesk2 ", ""}) {
    SCOPED_TRACE(other);
    const Outcome refused = folder.run(other + options);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("belongs to a run with another input or other options"), std::string::npos)
        << refused.err;
  }
}

}  // namespace
