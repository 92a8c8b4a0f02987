#pragma once

#include <string>
#include <vector>

#include "output_file.h"
#include "vesk2/quartet_scorer.h"

namespace vesk2 {

// The split with the lowest score, by its index in kSplits, or -1 when the
// lowest score is shared.
int best_split(const SplitValues& scores);

// The quartet table: a header, then one tab-separated line a quartet with
// its four taxa, the three scores, the three weights and the best split.
class TableWriter {
 public:
  TableWriter(OutputFile& out, const std::vector<std::string>& taxa);
  void write(const ScoredQuartet& row);

 private:
  OutputFile& out_;
  const std::vector<std::string>& taxa_;
  std::string line_;
};

// The winning split of each quartet with a single best one, as quartet
// assembly programs read them: a,b|c,d:weight.
class QuartetFileWriter {
 public:
  QuartetFileWriter(OutputFile& out, const std::vector<std::string>& taxa) : out_(out), taxa_(taxa) {}
  void write(const ScoredQuartet& row);

 private:
  OutputFile& out_;
  const std::vector<std::string>& taxa_;
  std::string line_;
};

}  // namespace vesk2
