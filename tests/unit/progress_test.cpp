#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "progress_line.h"
#include "scoring_progress_line.h"

namespace vesk2 {
namespace {

constexpr std::uint64_t kMB = 1 << 20;

TEST(ProgressLine, ShownInPlaceForLargeFilesOnlyAndWipedAtTheEnd) {
  std::ostringstream out;
  {
    ProgressLine progress(out, true);
    progress.reading(100 * kMB, 400 * kMB);
    progress.reading(100 * kMB, 400 * kMB);  // unchanged: not written again
    progress.counting(50);
  }
  const std::string first = "reading: 100 MiB of 400 MiB (25%)";
  const std::string second = "counting site patterns: 50%";
  EXPECT_EQ(out.str(), first + "\r" + std::string(first.size(), ' ') + "\r" + second + "\r" +
                           std::string(second.size(), ' ') + "\r");
}

TEST(ProgressLine, ReadingInMebibytesOfTheWholeFile) {
  struct Case {
    std::uint64_t done;
    std::uint64_t total;
    const char* line;
  };
  const Case cases[] = {
      // A 10^9-column alignment of 4,066,000,000 bytes: 3877.6 MiB.
      {1000000000, 4066000000, "reading: 953 MiB of 3877 MiB (24%)"},
      {4066000000, 4066000000, "reading: 3877 MiB of 3877 MiB (100%)"},
      {0, ProgressLine::kShownFrom, "reading: 0 MiB of 256 MiB (0%)"},
  };
  for (const Case& c : cases) {
    std::ostringstream out;
    ProgressLine progress(out, true);
    progress.reading(c.done, c.total);
    EXPECT_EQ(out.str(), c.line);
  }
}

TEST(ProgressLine, SilentForSmallFilesAndWhenNotOnATerminal) {
  std::ostringstream small_out;
  {
    ProgressLine progress(small_out, true);
    progress.reading(kMB, 200 * kMB);
    progress.counting(10);
  }
  EXPECT_EQ(small_out.str(), "");
  std::ostringstream piped_out;
  {
    ProgressLine progress(piped_out, false);
    progress.reading(kMB, 4000 * kMB);
    progress.counting(10);
  }
  EXPECT_EQ(piped_out.str(), "");
}

// Resumed at 900 of 2000, 100 more in at least 300 ms: at most 334 a second,
// where counting the 900 replayed would give at least 3000.
TEST(ScoringProgressLine, TheRateCountsOnlyTheWorkSinceAResume) {
  std::ostringstream out;
  ScoringProgressLine progress(out, true);
  progress.resumed(900);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  progress.scored(1000, 2000);
  const std::string line = out.str();
  const std::size_t rate_at = line.find("%), ");
  ASSERT_NE(rate_at, std::string::npos) << line;
  EXPECT_LE(std::stod(line.substr(rate_at + 4)), 334.0) << line;
}

}  // namespace
}  // namespace vesk2
