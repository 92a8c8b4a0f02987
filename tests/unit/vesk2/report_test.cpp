#include "report.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <sstream>

namespace vesk2 {
namespace {

std::string format(const SplitValues& scores, const SplitValues& weights) {
  std::ostringstream out;
  write_report(out, {"t1", "t 2", "t3", "t4"}, scores, weights);
  return out.str();
}

TEST(WriteReport, LayoutAndNumberFormat) {
  EXPECT_EQ(format({2.5f, 1.25f, 5.0f}, split_weights({2.5f, 1.25f, 5.0f})),
            "\n\n"
            "Taxa 1: t1\nTaxa 2: t 2\nTaxa 3: t3\nTaxa 4: t4\n"
            "\n\n"
            "Topologies : \t12|34 \t \t 13|24 \t \t 14|23\n"
            "scores : \t2.5\t 1.25\t 5\n"
            "weights : \t0.285714\t 0.571429\t 0.142857\n");
  const std::string odd = format({1234567.0f, 0.00001f, 0.0f}, {NAN, 1.0f / 3, 0.0f});
  EXPECT_NE(odd.find("scores : \t1.23457e+06\t 1e-05\t 0\n"), std::string::npos) << odd;
  EXPECT_NE(odd.find("weights : \tnan\t 0.333333\t 0\n"), std::string::npos) << odd;
}

TEST(CheckedOutput, PassesTheReportOnUnchanged) {
  std::ostringstream target;
  CheckedOutput checked(target.rdbuf());
  std::ostream out(&checked);
  write_report(out, {"t1", "t 2", "t3", "t4"}, {2.5f, 1.25f, 5.0f}, split_weights({2.5f, 1.25f, 5.0f}));
  EXPECT_EQ(target.str(), format({2.5f, 1.25f, 5.0f}, split_weights({2.5f, 1.25f, 5.0f})));
  EXPECT_EQ(checked.error(), 0);
}

TEST(CheckedOutput, KeepsTheReasonOfTheFirstFailedWrite) {
  std::filebuf full;
  ASSERT_NE(full.open("/dev/full", std::ios::out), nullptr);
  CheckedOutput checked(&full);
  std::ostream out(&checked);
  write_report(out, {"t1", "t2", "t3", "t4"}, {1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f});
  EXPECT_EQ(checked.error(), ENOSPC);

  // A buffer that takes no byte and gives no reason: the bytes are lost all the same.
  struct Refusing : std::streambuf {};
  Refusing refusing;
  CheckedOutput silent(&refusing);
  std::ostream lost(&silent);
  lost << "x" << std::flush;
  EXPECT_EQ(silent.error(), EIO);
}

}  // namespace
}  // namespace vesk2
