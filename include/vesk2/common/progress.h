#pragma once

#include <cstdint>

namespace vesk2 {

// How far the core has got with a long task, reported to the calling
// program to show as it likes. Calls may come often, so an implementation
// keeps them cheap.
class Progress {
 public:
  virtual ~Progress() = default;
  // `done` of `total` bytes of the file read.
  virtual void reading(std::uint64_t done, std::uint64_t total) = 0;
  // A share of the columns counted, as a percentage.
  virtual void counting(unsigned percent) = 0;
  // `done` of `total` normalised matrices scored; reported only for matrices
  // large enough to take noticeable time.
  virtual void scoring(unsigned /*done*/, unsigned /*total*/) {}
};

}  // namespace vesk2
