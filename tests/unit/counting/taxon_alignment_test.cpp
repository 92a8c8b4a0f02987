// The alignment of vesk2-quartets, FASTA or PHYLIP, from a plain file, a
// gzip file or a pipe, larger than a chunk of the memory that holds a pipe.
#include "vesk2/counting/taxon_alignment.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <random>
#include <sstream>
#include <thread>

#include "scratch_files.h"
#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

constexpr std::size_t kTaxaHere = 6;
constexpr std::size_t kSites = 800000;
constexpr std::size_t kLine = 70;

struct Sequences {
  std::vector<std::string> names;
  std::vector<std::string> rows;
};

Sequences random_sequences() {
  std::mt19937 random(5);
  Sequences sequences;
  for (std::size_t t = 0; t < kTaxaHere; ++t) {
    sequences.names.push_back("t" + std::to_string(t));
    std::string row(kSites, ' ');
    for (char& c : row) c = "ACGT-"[random() % 5];
    sequences.rows.push_back(row);
  }
  return sequences;
}

std::string fasta_of(const Sequences& sequences) {
  std::string text;
  for (std::size_t t = 0; t < kTaxaHere; ++t) {
    text += ">" + sequences.names[t] + "\n";
    for (std::size_t at = 0; at < kSites; at += kLine) text += sequences.rows[t].substr(at, kLine) + "\n";
  }
  return text;
}

// Names on the first block's lines, then blocks of sequence only.
std::string interleaved_phylip_of(const Sequences& sequences) {
  std::string text = std::to_string(kTaxaHere) + " " + std::to_string(kSites) + "\n";
  for (std::size_t t = 0; t < kTaxaHere; ++t) {
    text += sequences.names[t] + "  " + sequences.rows[t].substr(0, kLine) + "\n";
  }
  for (std::size_t at = kLine; at < kSites; at += kLine) {
    text += "\n";
    for (std::size_t t = 0; t < kTaxaHere; ++t) text += sequences.rows[t].substr(at, kLine) + "\n";
  }
  return text;
}

PatternCounts counts_of(const Sequences& sequences, const Quartet& quartet) {
  PatternCounts counts;
  for (std::size_t site = 0; site < kSites; ++site) {
    std::string pattern;
    for (const std::size_t t : quartet) pattern += sequences.rows[t][site];
    ++counts[pattern];
  }
  return counts;
}

// Writes into the pipe from a thread of its own, as `cat` would, while `read` reads it.
template <typename Read>
void through_pipe(const std::string& fifo, const std::string& bytes, Read read) {
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << bytes; });
  try {
    read();
  } catch (const std::exception& error) {
    ADD_FAILURE() << error.what();
  }
  writer.join();
}

std::string failure_of(const std::string& path) {
  try {
    read_taxon_alignment(path, 2);
  } catch (const InputError& error) {
    return error.message();
  }
  return "accepted";
}

TEST_F(ScratchFiles, EveryFormOfTheFileGivesTheCountsOfItsSequences) {
  std::signal(SIGPIPE, SIG_IGN);
  const Sequences sequences = random_sequences();
  const std::vector<Quartet> quartets = {{0, 1, 2, 3}, {5, 3, 1, 0}, {2, 4, 5, 1}};
  std::vector<PatternCounts> expected;
  for (const Quartet& quartet : quartets) expected.push_back(counts_of(sequences, quartet));
  auto expect_sequences = [&](const TaxonAlignment& alignment) {
    EXPECT_EQ(alignment.names(), sequences.names);
    for (std::size_t q = 0; q < quartets.size(); ++q) EXPECT_TRUE(alignment.counts(quartets[q]) == expected[q]) << q;
  };
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::pair<const char*, std::string> texts[] = {{"FASTA", fasta_of(sequences)},
                                                       {"PHYLIP", interleaved_phylip_of(sequences)}};
  for (const auto& [format, text] : texts) {
    for (const bool gzip : {false, true}) {
      SCOPED_TRACE(std::string(format) + (gzip ? ", gzip" : ""));
      const std::string bytes = gzip ? gzip_bytes(text) : text;
      const std::string file = write("alignment", bytes);
      for (const unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        expect_sequences(read_taxon_alignment(file, threads));
        through_pipe(fifo, bytes, [&] { expect_sequences(read_taxon_alignment(fifo, threads)); });
      }
    }
  }
}

// The file holds no FASTA, and its gzip data fails their check at the end:
// the first fault in file order is told, as soon as the start of the file
// shows that it is neither FASTA nor PHYLIP, without reading on.
TEST_F(ScratchFiles, AFileOfNeitherFormatIsToldAtItsStart) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string file = VESK2_TEST_DATA "/not_fasta_then_corrupt.gz";
  const auto neither = [](const std::string& path) {
    return "error: " + path +
           ", line 1: the file is neither FASTA, which starts with a header line ('>' and a name), nor PHYLIP, which "
           "starts with the numbers of sequences and of sites, nor NEXUS, which starts with #NEXUS\n";
  };
  EXPECT_EQ(failure_of(file), neither(file));
  const std::string fifo = path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  through_pipe(fifo, bytes, [&] { EXPECT_EQ(failure_of(fifo), neither(fifo)); });
  EXPECT_EQ(failure_of("/dev/zero"), "error: /dev/zero looks binary, not a FASTA file\n");
}

// A name ends at the header's first white space; the note counts the headers
// that had more after it. Vesk2's reader keeps whole lines.
TEST_F(ScratchFiles, FastaNamesEndAtTheFirstWhiteSpace) {
  const std::string file =
      write("described.fa",
            ">a sampled at site 3\r\nACGT\r\n>b\r\nACGT\r\n>c\tx\r\nACGT\r\n>d \r\nACGT\r\n>e  y\r\nACGT\r\n");
  std::ostringstream notes;
  const TaxonAlignment trimmed = read_taxon_alignment(file, 1, &notes);
  EXPECT_EQ(trimmed.names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(notes.str(), "note: " + file +
                             ": 3 headers have a description after the name, left out of it (--full-names keeps "
                             "whole headers)\n");
  std::ostringstream none;
  const TaxonAlignment whole =
      read_taxon_alignment(file, 1, &none, StateReading::kBytes, {}, BootstrapDraw::kSites, {}, FastaNames::kWholeLine);
  EXPECT_EQ(whole.names(), (std::vector<std::string>{"a_sampled_at_site_3", "b", "c\tx", "d_", "e__y"}));
  EXPECT_EQ(none.str(), "");
  EXPECT_EQ(read_alignment(file).names, (std::vector<std::string>{"a sampled at site 3", "b", "c\tx", "d ", "e  y"}));

  const std::vector<std::pair<std::string, std::string>> faults = {
      {">a\nAC\n>b x\nAC\n>c\nAC\n>b\nAC\n",
       ", line 7: a second sequence named b; names must be unique, since they name the table's rows (a name ends at "
       "the header's first blank; --full-names keeps whole headers)\n"},
      {">a\nAC\n>b\nAC\n>c\nAC\n>d\nAC\n> d\nAC\n",
       ", line 9: a sequence has an empty name; every name must hold something, since names stand for the sequences "
       "in the table and in -q files\n"},
  };
  for (const auto& [text, message] : faults) {
    const std::string faulty = write("faulty.fa", text);
    try {
      read_taxon_alignment(faulty, 1);
      ADD_FAILURE() << text;
    } catch (const InputError& error) {
      EXPECT_EQ(error.message(), "error: " + faulty + message);
    }
  }
}

}  // namespace
}  // namespace vesk2
