#pragma once

#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

#include "vesk2/scoring/three_splits.h"

namespace vesk2 {

// The report: taxon names, topologies, scores and weights, each line flushed.
void write_report(std::ostream& out, const std::vector<std::string>& names, const SplitValues& scores,
                  const SplitValues& weights);

// Passes every byte on to `target` and keeps the system's reason for the
// first write that failed, so that a report lost on a full disk or a closed
// standard output is not taken for success.
class CheckedOutput : public std::streambuf {
 public:
  explicit CheckedOutput(std::streambuf* target) : target_(target) {}
  // The errno of the first failed write, 0 while every write has gone through.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* bytes, std::streamsize count) override;
  int sync() override;

 private:
  template <typename Write>
  bool forward(Write write);
  std::streambuf* target_;
  int error_ = 0;
};

}  // namespace vesk2
