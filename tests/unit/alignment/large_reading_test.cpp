// Files large enough to be read and counted in two halves, over several
// chunks of memory: made at run time, so these tests take seconds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <system_error>
#include <thread>

#include "scratch_files.h"
#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/common/input_error.h"
#include "vesk2/counting/pattern_counter.h"

namespace {
std::atomic<bool> refuse_threads{false};
}  // namespace

// Fails every thread start while refuse_threads is set, as a process limit
// does, so that std::thread and std::async throw std::system_error.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                              void* argument) noexcept {
  if (refuse_threads) return EAGAIN;
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  return create(thread, attributes, start, argument);
}

namespace vesk2 {
namespace {

// The generated alignments are all A, so that they compress well, but at
// every column that is a multiple of 991 + r in record r: a few patterns.
std::size_t generated_period(std::size_t r) { return 991 + r; }

char generated_character(std::size_t r, std::size_t column) {
  return column % generated_period(r) == 0 ? "CGT"[r % 3] : 'A';
}

// One record of the generated alignments, on lines of 1000 characters.
std::string generated_record(const std::string& name, std::size_t r, std::size_t columns) {
  constexpr std::size_t kLine = 1000;
  std::string text = ">" + name + "\n";
  const std::size_t begin = text.size();
  const std::string line = std::string(kLine, 'A') + "\n";
  for (std::size_t column = 0; column < columns; column += kLine) {
    text.append(line, 0, columns - column >= kLine ? kLine + 1 : columns - column);
  }
  for (std::size_t column = 0; column < columns; column += generated_period(r)) {
    text[begin + column + column / kLine] = generated_character(r, column);
  }
  return text + "\n";
}

std::string generated_alignment(std::size_t records, std::size_t columns) {
  std::string text;
  for (std::size_t r = 0; r < records; ++r) text += generated_record("taxon " + std::to_string(r), r, columns);
  return text;
}

const Quartet kQuartet = {3, 0, 2, 1};

PatternCounts generated_counts(std::size_t columns) {
  // By the bit of each record whose character is not A.
  std::array<std::uint64_t, 16> by_letters{};
  for (std::size_t column = 0; column < columns; ++column) {
    std::size_t letters = 0;
    for (std::size_t t = 0; t < kTaxa; ++t) letters |= std::size_t{column % generated_period(kQuartet[t]) == 0} << t;
    ++by_letters[letters];
  }
  PatternCounts counts;
  for (std::size_t letters = 0; letters < by_letters.size(); ++letters) {
    if (by_letters[letters] == 0) continue;
    std::string pattern;
    for (std::size_t t = 0; t < kTaxa; ++t) pattern += (letters >> t) & 1 ? generated_character(kQuartet[t], 0) : 'A';
    counts[pattern] = by_letters[letters];
  }
  return counts;
}

struct WhatMatters {
  std::vector<std::string> names;
  std::vector<std::uint64_t> lengths;
  PatternCounts counts;
};

WhatMatters read_and_count(const std::string& path, unsigned threads) {
  const Alignment alignment = read_alignment(path, {nullptr, nullptr, threads});
  WhatMatters read{alignment.names, {}, count_patterns(alignment, kQuartet, {nullptr, threads})};
  for (const RecordExtent& record : alignment.records) read.lengths.push_back(record.length);
  return read;
}

// Pattern counts of millions of columns are compared without printing them.
void expect_generated(const WhatMatters& read, std::size_t records, std::size_t columns, const PatternCounts& counts) {
  ASSERT_EQ(read.names.size(), records);
  for (std::size_t r = 0; r < records; ++r) EXPECT_EQ(read.names[r], "taxon " + std::to_string(r));
  EXPECT_EQ(read.lengths, std::vector<std::uint64_t>(records, columns));
  EXPECT_TRUE(read.counts == counts);
}

struct ThreadMode {
  const char* label;
  unsigned threads;
  bool refused;
};

const ThreadMode kThreadModes[] = {{"one thread", 1, false}, {"two threads", 2, false}, {"threads refused", 2, true}};

// Gzip and pipe input over several 4 MiB chunks, a plain file large enough
// to be indexed in two halves, and enough columns to be counted in two.
TEST_F(ScratchFiles, SameAlignmentWhateverTheThreads) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::size_t columns = std::size_t{5} << 20;
  const std::size_t big_columns = std::size_t{17} << 20;
  const std::string text = generated_alignment(5, columns);
  const std::string gzip = write("alignment.fa.gz", gzip_bytes(text));
  const std::string big = write("big.fa", generated_alignment(4, big_columns));
  const std::string fifo = path("fifo.fa");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const PatternCounts counts = generated_counts(columns);
  const PatternCounts big_counts = generated_counts(big_columns);
  for (const ThreadMode& mode : kThreadModes) {
    SCOPED_TRACE(mode.label);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << text; });
    refuse_threads = mode.refused;
    if (mode.refused) {
      EXPECT_THROW(std::thread([] {}).join(), std::system_error);
    }
    try {
      expect_generated(read_and_count(fifo, mode.threads), 5, columns, counts);
      expect_generated(read_and_count(gzip, mode.threads), 5, columns, counts);
      expect_generated(read_and_count(big, mode.threads), 4, big_columns, big_counts);
    } catch (const std::exception& error) {
      ADD_FAILURE() << error.what();
    }
    refuse_threads = false;
    writer.join();
  }
}

TEST_F(ScratchFiles, TwoHalvesReportTheFirstFaultInFileOrder) {
  const std::size_t columns = std::size_t{17} << 20;  // four records: 68 MiB, in two halves
  const std::string b = generated_record("taxon 1", 1, columns);
  const std::string c = generated_record("taxon 2", 2, columns);
  struct Faults {
    const char* label;
    std::string file;
    std::string message;
  };
  const std::vector<Faults> cases = {
      {"control bytes in a name in each half",
       generated_record("a", 0, columns) + generated_record("b\a", 1, columns) + c +
           generated_record("d\x1b", 3, columns),
       "looks binary: the name of record 2 holds the byte 0x07\n"},
      {"not FASTA, and a control byte in a later name", "ACGT\n" + b + c + generated_record("d\x1b", 3, columns),
       "not a FASTA file \n"},
      {"a short record, then binary padding",
       generated_record("a", 0, columns) + generated_record("b", 1, columns - 1) + c +
           generated_record("d", 3, columns) + std::string(4096, '\0'),
       "sequence b doesn't have same length \n"},
  };
  for (const Faults& faults : cases) {
    SCOPED_TRACE(faults.label);
    const std::string file = write("faults.fa", faults.file);
    for (const unsigned threads : {1u, 2u}) {
      const std::string message = read_failure(file, threads);
      EXPECT_EQ(message.substr(message.size() - std::min(message.size(), faults.message.size())), faults.message)
          << message;
    }
  }
}

class RecordedProgress final : public Progress {
 public:
  void reading(std::uint64_t done, std::uint64_t total) override {
    calls.push_back({done, total, std::this_thread::get_id()});
  }
  void counting(unsigned) override {}
  struct Call {
    std::uint64_t done;
    std::uint64_t total;
    std::thread::id thread;
  };
  std::vector<Call> calls;
};

// One count for the whole file, told from the calling thread, each figure
// once and the file's size last.
void expect_whole_file_progress(const std::string& path, std::uint64_t size) {
  RecordedProgress progress;
  read_alignment(path, {nullptr, &progress, 2});
  ASSERT_FALSE(progress.calls.empty());
  for (std::size_t i = 0; i < progress.calls.size(); ++i) {
    EXPECT_EQ(progress.calls[i].total, size);
    EXPECT_EQ(progress.calls[i].thread, std::this_thread::get_id());
    if (i > 0) {
      EXPECT_GT(progress.calls[i].done, progress.calls[i - 1].done);
    }
  }
  EXPECT_EQ(progress.calls.back().done, size);
}

TEST_F(ScratchFiles, ProgressCountsTheWholeFileOnce) {
  const std::string text = generated_alignment(4, std::size_t{17} << 20);
  expect_whole_file_progress(write("big.fa", text), text.size());
  const std::string compressed = gzip_bytes(text);
  expect_whole_file_progress(write("big.fa.gz", compressed), compressed.size());
}

}  // namespace
}  // namespace vesk2
