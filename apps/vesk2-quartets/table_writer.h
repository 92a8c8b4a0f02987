#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "output_file.h"
#include "vesk2/quartets/set_scorer.h"

namespace vesk2 {

// What no taxon name in the table may hold: its cells are separated by tabs,
// and its rows by line ends.
constexpr std::string_view kBreaksTableRows = "\t\n\r";

// The quartet table: a header, then one tab-separated line a quartet with
// its four taxa, the three scores, the three weights and the best split,
// and with bootstrap replicates a last column, the percentage of them whose
// best split is the row's.
class TableWriter {
 public:
  TableWriter(OutputFile& out, const std::vector<std::string>& taxa, bool with_support);
  void write(const ScoredQuartet& row);
  void write(const ScoredQuartet& row, double support);

 private:
  void append_row(const ScoredQuartet& row);

  OutputFile& out_;
  const std::vector<std::string>& taxa_;
  std::string line_;
};

// The winning split of each quartet with a single best one, as quartet
// assembly programs read them: a,b|c,d:weight, the names quoted as -q reads
// them back.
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
