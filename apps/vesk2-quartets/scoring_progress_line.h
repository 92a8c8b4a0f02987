#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/tree/max_cut.h"

namespace vesk2 {

// One line on standard error, rewritten in place: quartets scored of all,
// the rate and the time left; or the steps of the tree's assembly.
class ScoringProgressLine final : public ScoringProgress, public AssemblyProgress {
 public:
  ScoringProgressLine(std::ostream& out, bool enabled);
  ScoringProgressLine(const ScoringProgressLine&) = delete;
  ScoringProgressLine& operator=(const ScoringProgressLine&) = delete;
  ~ScoringProgressLine() override { clear(); }

  void scored(std::uint64_t done, std::uint64_t total) override;
  // The rate and the time left count only the work done since.
  void resumed(std::uint64_t done) override;
  void assembled(std::uint64_t done, std::uint64_t total) override;
  void clear();

 private:
  // The seconds since the start, when the line is due to be shown again.
  std::optional<double> due(bool last);
  void show(const std::string& text);

  using Clock = std::chrono::steady_clock;
  // Rewriting the line more often than this only costs time.
  static constexpr std::chrono::milliseconds kEvery{250};

  std::ostream& out_;
  bool enabled_;
  Clock::time_point start_;
  std::uint64_t done_at_start_ = 0;
  Clock::time_point shown_at_;
  std::size_t shown_length_ = 0;
};

}  // namespace vesk2
