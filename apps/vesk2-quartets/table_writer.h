#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "output_file.h"
#include "spilled_scores.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/tree/replicates.h"

namespace vesk2 {

// What no taxon name in the table may hold: its cells are separated by tabs,
// and its rows by line ends.
constexpr std::string_view kBreaksTableRows = "\t\n\r";

// A row of the quartet table: its four taxa, the three scores, the three
// weights, the best split and the sites, tab-separated. Species (taxa of
// `group_sizes` sequences each, none for plain sequences) pool every choice
// of one sequence from each: the sites are the columns, the mean over the
// choices, and the choices follow in a column of their own. Safe to use from
// several threads at once.
class TableLine {
 public:
  explicit TableLine(const std::vector<std::string>& taxa, std::vector<std::size_t> group_sizes = {})
      : taxa_(taxa), group_sizes_(std::move(group_sizes)) {}
  // Appends the row's cells, with no line end.
  void append_cells(const ScoredQuartet& row, std::string& text) const;
  // Appends the row's line.
  void append_line(const ScoredQuartet& row, std::string& text) const;

 private:
  const std::vector<std::string>& taxa_;
  std::vector<std::size_t> group_sizes_;
};

// The quartet table: a header, then one line for each quartet. With
// bootstrap replicates a last column gives the percentage of them whose best
// split is the row's; those rows wait, their scores kept on disk, until the
// replicates are done, and their taxa are then taken from the set again.
class TableWriter {
 public:
  TableWriter(OutputFile& out, const std::vector<std::string>& taxa, std::uint64_t replicates,
              std::vector<std::size_t> group_sizes = {});
  // Writes the row, or holds it until the replicates are done. Where the
  // row's scoring thread has already written it out as text, that text is
  // copied.
  void add(const ScoredQuartet& row);
  // Writes the rows held, in order; `best` holds each one's best split.
  void write_held(const QuartetSet& set, const std::vector<std::int8_t>& best, const SplitChoices& choices);

 private:
  void write(const ScoredQuartet& row, double support);

  OutputFile& out_;
  TableLine lines_;
  std::uint64_t replicates_;
  std::optional<SpilledScores> held_;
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
