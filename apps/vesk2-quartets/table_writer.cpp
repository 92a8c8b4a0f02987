#include "table_writer.h"

#include <charconv>
#include <cstdio>

namespace vesk2 {
namespace {

const char* const kSplitLabels[] = {"12|34", "13|24", "14|23"};

// As printf's %.9g, which to_chars matches by definition, at a third of the
// cost: formatting is most of what rank 0 does for each row it gathers.
void append_value(std::string& line, float value) {
  char text[32];
  const std::to_chars_result end =
      std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 9);
  line.append(text, end.ptr);
}

// Whole numbers of sites as integers, shares of them as the shortest
// decimal that reads back as the same double.
void append_sites(std::string& line, double sites) {
  char text[32];
  const std::to_chars_result end = std::to_chars(text, text + sizeof text, sites);
  line.append(text, end.ptr);
}

}  // namespace

TableWriter::TableWriter(OutputFile& out, const std::vector<std::string>& taxa, std::uint64_t replicates,
                         std::vector<std::size_t> group_sizes)
    : out_(out), lines_(taxa, group_sizes), replicates_(replicates) {
  out_.write(
      "taxon1\ttaxon2\ttaxon3\ttaxon4\tscore_12_34\tscore_13_24\tscore_14_23\t"
      "weight_12_34\tweight_13_24\tweight_14_23\tbest\tsites");
  if (!group_sizes.empty()) out_.write("\tcombinations");
  out_.write(replicates_ > 0 ? "\tsupport\n" : "\n");
  if (replicates_ > 0) held_.emplace();
}

void TableWriter::add(const ScoredQuartet& row) {
  if (held_) return held_->add(row);
  if (!row.text.empty()) return out_.write(row.text.data(), row.text.size());
  line_.clear();
  lines_.append_line(row, line_);
  out_.write(line_);
}

// A row's support is the share of the replicates whose best split is the
// run's. Where the run's lowest score is shared, the replicates that agree
// are those whose lowest score is shared too.
void TableWriter::write_held(const QuartetSet& set, const std::vector<std::int8_t>& best, const SplitChoices& choices) {
  if (!held_) return;
  const auto replicates = static_cast<double>(replicates_);
  std::vector<Quartet> quartets;
  held_->read_back([&](std::uint64_t first, const ScoreRows& rows) {
    set.take(first, rows.size(), quartets);
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const std::uint64_t q = first + i;
      const auto agreeing = static_cast<double>(choices.chose(q, best[static_cast<std::size_t>(q)]));
      write(rows.row(i, quartets[i]), 100.0 * agreeing / replicates);
    }
  });
}

void TableWriter::write(const ScoredQuartet& row, double support) {
  line_.clear();
  lines_.append_cells(row, line_);
  char text[32];
  std::snprintf(text, sizeof text, "\t%.1f\n", support);
  line_ += text;
  out_.write(line_);
}

void TableLine::append_line(const ScoredQuartet& row, std::string& text) const {
  append_cells(row, text);
  text += '\n';
}

void TableLine::append_cells(const ScoredQuartet& row, std::string& text) const {
  for (const std::size_t t : row.taxa) text += taxa_[t], text += '\t';
  for (const float score : row.scores) append_value(text, score), text += '\t';
  for (const float weight : row.weights) append_value(text, weight), text += '\t';
  const int best = best_split(row.scores);
  text += best < 0 ? "-" : kSplitLabels[best];
  text += '\t';
  if (group_sizes_.empty()) return append_sites(text, row.sites);
  double combinations = 1.0;
  for (const std::size_t t : row.taxa) combinations *= static_cast<double>(group_sizes_[t]);
  append_sites(text, row.sites / combinations);
  text += '\t';
  append_sites(text, combinations);
}

void QuartetFileWriter::write(const ScoredQuartet& row) {
  const int best = best_split(row.scores);
  if (best < 0) return;
  const Split& split = kSplits[static_cast<std::size_t>(best)];
  const auto name = [&](int place) -> const std::string& { return taxa_[row.taxa[static_cast<std::size_t>(place)]]; };
  line_ =
      split_line({name(split.row_taxa[0]), name(split.row_taxa[1]), name(split.col_taxa[0]), name(split.col_taxa[1])});
  line_ += ':';
  append_value(line_, row.weights[static_cast<std::size_t>(best)]);
  line_ += '\n';
  out_.write(line_);
}

}  // namespace vesk2
