#include "progress_line.h"

#include <gtest/gtest.h>

#include <sstream>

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

}  // namespace
}  // namespace vesk2
