#pragma once

// Reading the quartet tables vesk2-quartets writes, for the tests that check
// them cell by cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "vesk2/common/quartet.h"
#include "vesk2/scoring/three_splits.h"

// The rows after the header line, each split at tabs into `columns` fields.
inline std::vector<std::vector<std::string>> table_rows(const std::string& table, std::size_t columns) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream cells(line);
    for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
    EXPECT_EQ(fields.size(), columns) << line;
    fields.resize(columns);
    rows.push_back(fields);
  }
  return rows;
}

// A row's four taxa, as indices into the alignment's `names`.
inline vesk2::Quartet quartet_of(const std::vector<std::string>& row, const std::vector<std::string>& names) {
  vesk2::Quartet quartet;
  for (std::size_t t = 0; t < quartet.size(); ++t) {
    quartet[t] = static_cast<std::size_t>(std::find(names.begin(), names.end(), row[t]) - names.begin());
  }
  return quartet;
}

// The best split as the table names it, "-" where the lowest score is shared.
inline std::string best_of(const vesk2::SplitValues& scores) {
  const float low = std::min({scores[0], scores[1], scores[2]});
  const int at_low = (scores[0] == low) + (scores[1] == low) + (scores[2] == low);
  if (at_low > 1) return "-";
  return scores[0] == low ? "12|34" : scores[1] == low ? "13|24" : "14|23";
}
