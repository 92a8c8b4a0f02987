#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vesk2/quartets/scoring_threads.h"

namespace vesk2 {

// The three scores and the sites of every row, in order, kept on disk rather
// than in memory until the table can be written: 20 bytes a quartet, in a file with
// no name in $TMPDIR (else /tmp), so that nothing is left behind however the
// run ends, kill -9 included.
class SpilledScores {
 public:
  SpilledScores();
  SpilledScores(const SpilledScores&) = delete;
  SpilledScores& operator=(const SpilledScores&) = delete;
  ~SpilledScores();

  void add(const ScoredQuartet& row);
  std::uint64_t size() const { return written_ + buffer_.size(); }
  // Hands back every score added, in order, up to kChunk at a time.
  void read_back(const std::function<void(std::uint64_t first, const ScoreRows& rows)>& take);

  static constexpr std::size_t kChunk = 4096;

 private:
  void flush();
  [[noreturn]] void fail(int error_number) const;

  std::string directory_;
  int fd_ = -1;
  std::uint64_t written_ = 0;
  ScoreRows buffer_;
};

// The directory of the spilled scores: $TMPDIR, else /tmp.
std::string spill_directory();

}  // namespace vesk2
