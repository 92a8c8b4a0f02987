#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "each_simd_kernel.h"
#include "four_taxa.h"
#include "scratch_files.h"
#include "vesk2/common/input_error.h"

namespace vesk2 {
namespace {

struct Accepted {
  const char* label;
  std::string file;
  std::vector<std::string> names;
  std::uint64_t seq_length;
};

TEST(ReadFasta, AcceptsWellFormedFiles) {
  const std::vector<Accepted> cases = {
      {"one line each", ">a\nAC\n>b\nGT\n>c\nAA\n>d\nCC\n", {"a", "b", "c", "d"}, 2},
      {"wrapped with empty lines", ">a\nAC\n\nGT\n>b\nACGT\n>c\n\nA\nC\nG\nT\n\n>d\nACG\nT", {"a", "b", "c", "d"}, 4},
      {"no final line feed", ">a\nA\n>b\nC\n>c\nG\n>d\nT", {"a", "b", "c", "d"}, 1},
      {"CRLF line ends", ">a\r\nAC\r\nG\r\n>b\r\nACG\r\n>c\r\nACG\r\n>d\r\nAC\r\nG\r\n", {"a", "b", "c", "d"}, 3},
      {"CR as the last byte", ">a\nACG\n>b\nACG\n>c\nACG\n>d\nACG\r", {"a", "b", "c", "d"}, 3},
      {"lone CR inside a line is a character", ">a\nA\rC\n>b\nAAC\n>c\nAAC\n>d\nAAC\n", {"a", "b", "c", "d"}, 3},
      {"names keep spaces and tabs", ">a b\tc \n-\n>\n-\n> x\n-\n>y\n-\n", {"a b\tc ", "", " x", "y"}, 1},
      {"headers only", ">a\n>b\n>c\n>d\n", {"a", "b", "c", "d"}, 0},
      {"byte-order mark skipped", "\xef\xbb\xbf>a\nA\n>b\nC\n>c\nG\n>d\nT\n", {"a", "b", "c", "d"}, 1},
      {"names that are not UTF-8", ">\xff\xfe\n-\n>\xc3\n-\n>c\n-\n>d\n-\n", {"\xff\xfe", "\xc3", "c", "d"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::ostringstream warnings;
    const Alignment alignment = read_fasta_bytes(c.file, "x.fa", warnings);
    EXPECT_EQ(alignment.names, c.names);
    EXPECT_EQ(alignment.num_seqs, c.names.size());
    EXPECT_EQ(alignment.seq_length, c.seq_length);
    EXPECT_EQ(warnings.str(), "");
  }
}

struct Rejected {
  const char* label;
  std::string file;
  std::string message;
};

TEST(ReadFasta, RejectsBadFilesWithOneMessage) {
  const std::string not_fasta = "error: not a FASTA file \n";
  const std::vector<Rejected> cases = {
      {"empty file", "", not_fasta},
      {"empty first line", "\n>a\nA\n>b\nA\n>c\nA\n>d\nA\n", not_fasta},
      {"sequence before any header", "ACGT\n>a\nA\n", not_fasta},
      {"space before the header", " >a\nA\n", not_fasta},
      {"lengths 10, 10, 11", ">a\nAAAAAAAAAA\n>b\nAAAAAAAAAA\n>c\nAAAAAAAAAAA\n>d\nA\n",
       "sequence c doesn't have same length \n"},
      {"lengths 10, 11, 10", ">a\nAAAAAAAAAA\n>b\nAAAAAAAAAAA\n>c\nAAAAAAAAAA\n>d\nA\n",
       "sequence b doesn't have same length \n"},
      {"ends with a header", ">a\nAC\n>b\nAC\n>c\nAC\n>d\nAC\n>last\n", "sequence last doesn't have same length \n"},
      {"CRLF counts like LF", ">a\r\nAC\r\n>b\r\nACG\r\n>c\nA\n>d\nA\n", "sequence b doesn't have same length \n"},
      {"one sequence", ">a\nACGT\n", "error: x.fa holds 1 sequence; four sequences are needed\n"},
      {"\">\" alone", ">", "error: x.fa holds 1 sequence; four sequences are needed\n"},
      {"part of a byte-order mark", "\xef\xbb>a\nA\n>b\nA\n>c\nA\n>d\nA\n", not_fasta},
      {"zip archive", std::string("PK\x03\x04\x14\0\0\0", 8),
       "error: x.fa looks like a zip archive, not a FASTA file\n"},
      {"PNG image", "\x89PNG\r\n\x1a\n", "error: x.fa looks like a PNG image, not a FASTA file\n"},
      {"NUL bytes", std::string("\0\0\0>a\n", 6), "error: x.fa looks binary, not a FASTA file\n"},
      {"old Mac line ends", ">a\rAC\r>b\rAC\r>c\rAC\r>d\rAC\r",
       "error: x.fa has a carriage return inside a line: lines must end in LF or CRLF, not CR alone\n"},
      {"three sequences", ">a\nA\n>b\nA\n>c\nA\n", "error: x.fa holds 3 sequences; four sequences are needed\n"},
      {"NUL padding after the last record", ">a\nAC\n>b\nAC\n>c\nAC\n>d\nAC\n" + std::string(4096, '\0'),
       "error: x.fa looks binary: sequence d holds the byte 0x00\n"},
      {"control bytes after the last record", ">a\nAC\n>b\nAC\n>c\nAC\n>d\nAC\n\x01\x02\n",
       "error: x.fa looks binary: sequence d holds the byte 0x01\n"},
      {"binary bytes in the shorter record", ">a\nAC\n>b\nA\x7f\n>c\nA\n>d\nAC\n",
       "error: x.fa looks binary: sequence b holds the byte 0x7f\n"},
      {"unequal lengths, binary bytes further on", ">a\nAC\n>b\nACG\n>c\nAC\n>d\nA\x01\n",
       "sequence b doesn't have same length \n"},
      {"escape sequence in a name", ">a\x1b[2J\nA\n>b\nA\n>c\nA\n>d\nA\n",
       "error: x.fa looks binary: the name of record 1 holds the byte 0x1b\n"},
      {"BEL in a later name, before a length fault", ">a\nA\n>b\nAA\n>c\x07\nA\n>d\nA\n",
       "error: x.fa looks binary: the name of record 3 holds the byte 0x07\n"},
      {"NUL in a name", std::string(">a\nA\n>b\0\nA\n>c\nA\n>d\nA\n", 20),
       "error: x.fa looks binary: the name of record 2 holds the byte 0x00\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::ostringstream warnings;
    try {
      read_fasta_bytes(c.file, "x.fa", warnings);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& error) {
      EXPECT_EQ(error.message(), c.message);
    }
  }
}

TEST(ReadFasta, ControlByteInARepeatedNameIsRefusedBeforeAnyWarning) {
  std::ostringstream warnings;
  EXPECT_THROW(read_fasta_bytes(">\x1b]0;x\a\nA\n>\x1b]0;x\a\nA\n>c\nA\n>d\nA\n", "x.fa", warnings), InputError);
  EXPECT_EQ(warnings.str(), "");
}

TEST(ReadFasta, WarnsAtEachRepeatedNameAndKeepsEveryRecord) {
  std::ostringstream warnings;
  const Alignment alignment = read_fasta_bytes(">a\nAC\n>b\nGT\n>a\n\nCC\n>a\nTT\n>c\nGG\n", "x.fa", warnings);
  EXPECT_EQ(alignment.names, (std::vector<std::string>{"a", "b", "a", "a", "c"}));
  EXPECT_EQ(alignment.records.size(), 5u);
  EXPECT_EQ(warnings.str(),
            "Warning - found 2+ sequences with same name a\n"
            "Warning - found 2+ sequences with same name a\n"
            "Warning - x.fa holds 5 sequences; only the first four are used\n");
}

TEST(ReadFasta, LengthCheckCoversRecordsOfARepeatedName) {
  std::ostringstream warnings;
  EXPECT_THROW(read_fasta_bytes(">a\nAC\n>a\nACG\n>b\nACG\n>c\nACG\n", "x.fa", warnings), InputError);
}

void expect_same_records(const FastaIndexer& actual, const FastaIndexer& expected) {
  EXPECT_EQ(actual.names(), expected.names());
  ASSERT_EQ(actual.records().size(), expected.records().size());
  for (std::size_t r = 0; r < expected.records().size(); ++r) {
    EXPECT_EQ(actual.records()[r].length, expected.records()[r].length);
    EXPECT_EQ(actual.records()[r].data_begin, expected.records()[r].data_begin);
    EXPECT_EQ(actual.records()[r].data_end, expected.records()[r].data_end);
  }
}

TEST(ReadFasta, SameRecordsWhateverTheBlocksTheFileArrivesIn) {
  const std::string file = ">a\r\nAC\r\n\r\nG\r\r\n>b b\r\nACG\r\r\n>c\nA\rG\n>d\r\nACG\r";
  FastaIndexer whole("x.fa");
  whole.feed(file.data(), file.size());
  whole.finish();
  for (std::size_t block = 1; block <= 4; ++block) {
    SCOPED_TRACE(block);
    FastaIndexer pieces("x.fa");
    for (std::size_t at = 0; at < file.size(); at += block)
      pieces.feed(file.data() + at, std::min(block, file.size() - at));
    pieces.finish();
    expect_same_records(pieces, whole);
  }
  EXPECT_EQ(whole.names(), (std::vector<std::string>{"a", "b b", "c", "d"}));
  EXPECT_EQ(whole.records()[0].length, 4u);  // "ACG\r": only the CR before the LF goes
}

TEST(FastaIndexer, TwoHalvesJoinedAtAnyLineStartGiveTheWholeFile) {
  const std::string file = ">a\r\nAC\r\n\r\nG\r\r\n>b b\r\nACG\r\r\n>c\nA\rG\n\n>d\r\nAC>G\r\n>\n";
  FastaIndexer whole("x.fa");
  whole.feed(file.data(), file.size());
  whole.finish();
  for (std::size_t middle = 1; middle < file.size(); ++middle) {
    if (file[middle - 1] != '\n') continue;
    SCOPED_TRACE(middle);
    FastaIndexer first("x.fa");
    FastaIndexer rest("x.fa", middle);
    first.feed(file.data(), middle);
    for (std::size_t at = middle; at < file.size(); at += 3)
      rest.feed(file.data() + at, std::min<std::size_t>(3, file.size() - at));
    first.append(std::move(rest));
    first.finish();
    expect_same_records(first, whole);
    for (const Checkpoint& checkpoint : first.records()[1].checkpoints) {
      // Characters of record b before the checkpoint, counted by hand from the file.
      std::string before =
          file.substr(first.records()[1].data_begin, checkpoint.offset - first.records()[1].data_begin);
      std::size_t characters = 0;
      for (std::size_t i = 0; i < before.size(); ++i) {
        characters += before[i] != '\n' && !(before[i] == '\r' && i + 1 < before.size() && before[i + 1] == '\n');
      }
      EXPECT_EQ(checkpoint.characters, characters);
    }
  }
}

TEST(FastaIndexer, LengthsBeyondThirtyTwoBits) {
  const std::string block = std::string(1 << 20, 'A').replace(99, 1, "\n").replace(5000, 2, "\r\n");
  FastaIndexer index("x.fa");
  index.feed(">a\n", 3);
  const std::uint64_t blocks = 2100;  // a little over 2^31 bytes
  for (std::uint64_t i = 0; i < blocks; ++i) index.feed(block.data(), block.size());
  index.finish();
  EXPECT_EQ(index.records()[0].length, blocks * ((1 << 20) - 3));  // an LF and a CRLF a block
  EXPECT_EQ(index.records()[0].data_end, 3 + blocks * (1 << 20));
}

TEST_P(EachSimdKernel, CountsLineEndsLikeAByteLoop) {
  std::mt19937 rng(3);
  for (int trial = 0; trial < 200; ++trial) {
    std::string text(rng() % 5000, 'A');
    for (auto& c : text) c = "AC\r\n\n"[rng() % 5];
    LineEnds expected;
    for (std::size_t i = 0; i < text.size(); ++i) {
      expected.lf += text[i] == '\n';
      expected.crlf += text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
    }
    const LineEnds ends = count_line_ends(text.data(), text.data() + text.size(), GetParam());
    EXPECT_EQ(ends.lf, expected.lf);
    EXPECT_EQ(ends.crlf, expected.crlf);
  }
}

INSTANTIATE_TEST_SUITE_P(CountLineEnds, EachSimdKernel, kEverySimdKernel, simd_kernel_test_name);

TEST(ReadFasta, FileThatCannotBeOpenedOrRead) {
  std::ostringstream warnings;
  try {
    readFASTA(VESK2_TEST_DATA "/no_such_file.fa", warnings);
    ADD_FAILURE() << "accepted";
  } catch (const InputError& error) {
    EXPECT_EQ(error.message(), std::string("cannot open file ") + VESK2_TEST_DATA "/no_such_file.fa\n");
  }
  try {
    readFASTA(VESK2_TEST_DATA, warnings);
    ADD_FAILURE() << "accepted";
  } catch (const InputError& error) {
    EXPECT_EQ(error.message(), std::string("error: cannot read file ") + VESK2_TEST_DATA ": Is a directory\n");
  }
}

TEST_F(ScratchFiles, BytesAfterTheGzipData) {
  const std::string text = ">a\nAC\n>b\nAC\n>c\nAC\n>d\nAC\n";
  const std::string member = gzip_bytes(text);
  const std::string more = gzip_bytes(">e\nGT\n");
  struct Case {
    const char* label;
    std::string after;
    bool warned;
    std::size_t records;
  };
  const std::vector<Case> cases = {
      {"zero padding", std::string(4096, '\0'), false, 4},
      {"a second member, then zeros", more + std::string(10, '\0'), false, 5},
      {"other bytes", "trailing junk\n", true, 4},
      {"zeros, then other bytes", std::string(100, '\0') + "x", true, 4},
      {"a second member, then other bytes", more + "\x1f\x8a", true, 5},
      {"a lone first magic byte", "\x1f", true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string file = write("padded.fa.gz", member + c.after);
    for (const unsigned threads : {1u, 2u}) {
      std::ostringstream warnings;
      const Alignment alignment = read_alignment(file, {&warnings, nullptr, threads});
      EXPECT_EQ(alignment.names.size(), c.records);
      EXPECT_EQ(alignment.seq_length, 2u);
      EXPECT_EQ(warnings.str(),
                c.warned ? "Warning - " + file + " has bytes after its gzip data; they are ignored\n" : "");
    }
  }
  const std::string cut = write("cut.fa.gz", member + more.substr(0, 4));
  EXPECT_EQ(read_failure(cut, 1), "error: cannot read file " + cut + ": its gzip data ends too early\n");
}

}  // namespace
}  // namespace vesk2
