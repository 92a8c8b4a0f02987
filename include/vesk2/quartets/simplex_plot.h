#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vesk2/scoring/three_splits.h"

namespace vesk2 {

// A quartet's place in the triangle of its three split weights (w1, w2, w3
// for 12|34, 13|24, 14|23, divided by their sum), in the seven regions of a
// likelihood map:
//   centre   every weight at least 1/6: no split preferred;
//   edge s   weight s below 1/6 and the other two within 1/2 of each other:
//            split s rejected, the other two not told apart;
//   corner s otherwise, s the largest weight (the first in split order on a
//            tie): split s resolved.
// The centre is the triangle halfway from the middle to the corners; each edge
// region is the rectangle between it and the side of the triangle opposite
// corner s. Negative weights count as 0; weights all 0, or any not finite,
// count as equal.
struct SimplexRegion {
  enum Kind { kCorner, kEdge, kCentre };
  Kind kind;
  int split;  // 0, 1 or 2 in kSplits order; 0 for the centre

  bool operator==(const SimplexRegion& other) const { return kind == other.kind && split == other.split; }
};

SimplexRegion simplex_region(const SplitValues& weights);

// The quartets in one region of a picture, under the name the picture gives
// it: "12|34 resolved" for a corner, "13|24 or 14|23" for the edge that
// rejects 12|34, "unresolved" for the centre.
struct SimplexRegionCount {
  std::string name;
  std::uint64_t quartets = 0;
};

// `count` of `total` in percent with one decimal ("33.3%"), 0.0% of none.
std::string share_percent(std::uint64_t count, std::uint64_t total);

// The picture of many quartets' weights: a triangle with corner 12|34 at the
// top, 13|24 bottom right and 14|23 bottom left, each quartet a dot while
// there are at most kMostDots of them, otherwise a density of small
// triangular cells shaded by count; the region borders, the share of quartets
// in each of the seven regions (percent, one decimal) with what the region
// means, and their number are written on it, under a title that says what
// the weights are. The SVG is standalone (no outside resources, a generic
// font family) and its bytes depend only on the quartets added and the
// title, not on the quartets' order nor on how they were spread over plots
// later merged.
class SimplexPlot {
 public:
  static constexpr std::uint64_t kMostDots = 2000;
  static constexpr int kCellsPerSide = 30;
  using SplitLabels = std::array<std::string, 3>;

  // `labels` name the three splits in kSplits order, on the corners and in
  // the regions' names.
  explicit SimplexPlot(SplitLabels labels = {"12|34", "13|24", "14|23"});

  void add(const SplitValues& weights);
  void merge(const SimplexPlot& other);

  std::uint64_t quartets() const { return quartets_; }
  // The seven regions: the corners, the edges, each in split order, then
  // the centre.
  std::vector<SimplexRegionCount> regions() const;
  // The regions as a table with a header: region, quartets and share, the
  // share of all the quartets with four decimals.
  std::string regions_tsv() const;
  // `title` is plain text, without the characters of markup (< > &).
  std::string svg(const std::string& title) const;

 private:
  SplitLabels labels_;
  std::uint64_t quartets_ = 0;
  std::array<std::uint64_t, 3> corners_{};
  std::array<std::uint64_t, 3> edges_{};
  std::uint64_t centre_ = 0;
  std::vector<std::uint64_t> cells_ = std::vector<std::uint64_t>(2 * kCellsPerSide * kCellsPerSide, 0);
  std::vector<std::array<float, 3>> dots_;
};

}  // namespace vesk2
