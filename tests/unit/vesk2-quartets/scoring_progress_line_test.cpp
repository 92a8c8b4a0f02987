#include "scoring_progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace vesk2 {
namespace {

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
