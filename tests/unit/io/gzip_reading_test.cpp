// Gzip files of tens of MiB, read again through their access points: made at
// run time, in every form of gzip the reader meets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "scratch_files.h"
#include "vesk2/alignment/alignment_reader.h"
#include "vesk2/common/input_error.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/counting/site_matrix.h"

namespace vesk2 {
namespace {

// Random bases on lines of 60, so that deflate blocks end every few KiB and
// access points fall mid-line and mid-record.
std::string random_alignment(std::size_t records, std::size_t columns) {
  std::mt19937_64 random(7);
  std::string text;
  for (std::size_t r = 0; r < records; ++r) {
    text += ">r" + std::to_string(r) + "\n";
    std::uint64_t bits = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c % 32 == 0) bits = random();
      text += "ACGT"[bits & 3];
      bits >>= 2;
      if ((c + 1) % 60 == 0 || c + 1 == columns) text += '\n';
    }
  }
  return text;
}

const Quartet kQuartet = {3, 0, 2, 1};
constexpr std::size_t kColumns = std::size_t{2} << 20;

bool have_bgzip() { return std::system("command -v bgzip > /dev/null 2>&1") == 0; }

// Reads as a cursor does, forward with a byte of overlap, and then jumps
// back and ahead, through a reader of its own and through the source.
void expect_reads_like(const ByteSource& source, const std::string& text) {
  ASSERT_EQ(source.size(), text.size());
  const auto reader = source.reader();
  std::mt19937_64 random(3);
  std::string got;
  auto expect_read = [&](auto& from, std::uint64_t at, std::size_t n) {
    got.assign(n, '\0');
    const std::size_t expected = static_cast<std::size_t>(std::min<std::uint64_t>(n, text.size() - at));
    ASSERT_EQ(from.read_at(at, got.data(), n), expected) << at;
    EXPECT_TRUE(got.compare(0, expected, text, at, expected) == 0) << "at " << at;
  };
  for (std::uint64_t at = text.size() / 7; at < text.size() / 2;) {
    const std::size_t n = 1 + random() % 300000;
    expect_read(*reader, at, n);
    at += n - 1;
  }
  const std::uint64_t size = text.size();
  for (const std::uint64_t at : {size - 1, std::uint64_t{0}, size / 2, size / 2 - 5000, std::uint64_t{3}, size - 100}) {
    expect_read(*reader, at, 70000);
    expect_read(source, at, 70000);
  }
}

class GzipReading : public ScratchFiles {
 protected:
  void SetUp() override {
    text_ = random_alignment(5, kColumns);
    plain_ = write("plain.fa", text_);
    const Alignment alignment = read_alignment(plain_);
    counts_ = count_patterns(alignment, kQuartet);
  }
  std::string text_;
  std::string plain_;
  PatternCounts counts_;
};

TEST_F(GzipReading, EveryFormReadsAsThePlainFile) {
  const std::size_t third = text_.size() / 3;
  struct Form {
    const char* label;
    std::string file;
    bool warned;
  };
  const std::vector<Form> forms = {
      {"one member", gzip_bytes(text_), false},
      {"members split mid-line, one of them empty",
       gzip_bytes(text_.substr(0, third + 17)) + gzip_bytes("") + gzip_bytes(text_.substr(third + 17, third)) +
           gzip_bytes(text_.substr(2 * third + 17)),
       false},
      {"zero padding", gzip_bytes(text_) + std::string(10000, '\0'), false},
      {"other bytes after the data", gzip_bytes(text_) + "trailing junk\n", true},
  };
  std::vector<std::pair<std::string, std::string>> files;  // label, path
  for (const Form& form : forms) files.emplace_back(form.label, write("form.fa.gz", form.file));
  const std::string bgzf = path("bgzf.fa.gz");
  if (have_bgzip()) {
    ASSERT_EQ(std::system(("bgzip -c " + plain_ + " > " + bgzf).c_str()), 0);
    files.emplace_back("BGZF", bgzf);
  } else {
    ADD_FAILURE() << "bgzip (Debian's tabix) is not installed: BGZF is not tested";
  }
  for (std::size_t f = 0; f < files.size(); ++f) {
    SCOPED_TRACE(files[f].first);
    const bool warned = f < forms.size() && forms[f].warned;
    if (f < forms.size()) std::ofstream(files[f].second, std::ios::binary) << forms[f].file;
    for (const unsigned threads : {1u, 2u}) {
      SCOPED_TRACE(threads);
      std::ostringstream warnings;
      const Alignment alignment = read_alignment(files[f].second, {&warnings, nullptr, threads});
      EXPECT_EQ(warnings.str(),
                warned ? "Warning - " + files[f].second + " has bytes after its gzip data; they are ignored\n" : "");
      ASSERT_EQ(alignment.names, std::vector<std::string>({"r0", "r1", "r2", "r3", "r4"}));
      EXPECT_EQ(alignment.seq_length, kColumns);
      EXPECT_TRUE(count_patterns(alignment, kQuartet, {nullptr, threads}) == counts_);
      EXPECT_TRUE(SiteMatrix::from_alignment(alignment, {nullptr, threads}).quartet_counts(kQuartet) == counts_);
      if (threads == 1) expect_reads_like(*alignment.source, text_);
    }
  }
}

// Tiny deflate blocks give more access points than are kept, so that the
// points are thinned out as the file is read.
TEST_F(ScratchFiles, MoreAccessPointsThanAreKept) {
  const std::string text = random_alignment(4, std::size_t{10} << 20);
  const Alignment plain = read_alignment(write("plain.fa", text));
  const Alignment gzip = read_alignment(write("small_blocks.fa.gz", gzip_bytes(text, 1)), {nullptr, nullptr, 2});
  EXPECT_TRUE(count_patterns(gzip, kQuartet, {nullptr, 2}) == count_patterns(plain, kQuartet));
  expect_reads_like(*gzip.source, text);
}

TEST_F(GzipReading, NoticesAFileThatChangedAfterItWasRead) {
  const std::string compressed = gzip_bytes(text_);
  const std::string path = write("changing.fa.gz", compressed);
  const struct {
    const char* what;
    std::string now;
  } cases[] = {
      {"cut short", compressed.substr(0, compressed.size() / 2)},
      {"compressed anew", gzip_bytes(text_.substr(1000) + text_.substr(0, 1000))},
  };
  const std::string changed = "error: cannot read file " + path + ": it changed while it was being read\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << compressed;
    const Alignment alignment = read_alignment(path);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.now;
    try {
      count_patterns(alignment, kQuartet);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.message(), changed);
    }
    try {
      SiteMatrix::from_alignment(alignment);
      ADD_FAILURE() << "no error";
    } catch (const InputError& e) {
      EXPECT_EQ(e.message(), changed);
    }
  }
}

}  // namespace
}  // namespace vesk2
