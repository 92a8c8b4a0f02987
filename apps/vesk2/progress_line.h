#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "vesk2/common/progress.h"

namespace vesk2 {

// One line on a terminal that shows how far reading and counting a large
// file has got, rewritten in place and wiped before anything else is written.
class ProgressLine final : public Progress {
 public:
  // Files below this size finish too soon for a progress line to help.
  static constexpr std::uint64_t kShownFrom = std::uint64_t{256} << 20;

  // Writes to `out` only if `enabled` (standard error is a terminal).
  ProgressLine(std::ostream& out, bool enabled) : out_(out), enabled_(enabled) {}
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;
  ~ProgressLine() override { clear(); }

  // `done` of `total` bytes read, in mebibytes: shown when total is at least kShownFrom.
  void reading(std::uint64_t done, std::uint64_t total) override;
  // A fraction of the columns counted, as a percentage.
  void counting(unsigned percent) override;
  // `done` of `total` matrices scored; the core reports only large ones.
  void scoring(unsigned done, unsigned total) override;
  void clear();

 private:
  void show(const std::string& text);

  std::ostream& out_;
  bool enabled_;
  bool large_ = false;
  unsigned counted_percent_ = 101;
  std::string shown_;
};

}  // namespace vesk2
