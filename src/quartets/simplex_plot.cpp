#include "vesk2/quartets/simplex_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <utility>

namespace vesk2 {
namespace {

using Weights = std::array<double, 3>;

constexpr double kSixth = 1.0 / 6.0;
constexpr int kCells = SimplexPlot::kCellsPerSide;
// Light to dark; a cell's shade grows with the square root of its count.
const char* const kShades[8] = {"#deebf7", "#c6dbef", "#9ecae1", "#6baed6", "#4292c6", "#2171b5", "#08519c", "#08306b"};

Weights normalised(const SplitValues& weights) {
  const Weights equal = {1.0 / 3, 1.0 / 3, 1.0 / 3};
  Weights w{};
  for (int s = 0; s < 3; ++s) {
    if (!std::isfinite(weights[s])) return equal;
    w[s] = std::max(0.0, static_cast<double>(weights[s]));
  }
  const double sum = w[0] + w[1] + w[2];
  if (!(sum > 0.0)) return equal;
  for (auto& x : w) x /= sum;
  return w;
}

// The triangle on the canvas, corners in split order: top, bottom right, bottom left.
struct Point {
  double x;
  double y;
};
constexpr double kWidth = 640;
constexpr double kHeight = 600;
constexpr double kSide = 520;
constexpr double kTop = 70;
const double kTriangleHeight = kSide * std::sqrt(3.0) / 2;
const Point kCorners[3] = {{kWidth / 2, kTop},
                           {kWidth / 2 + kSide / 2, kTop + kTriangleHeight},
                           {kWidth / 2 - kSide / 2, kTop + kTriangleHeight}};

Point position(const Weights& w) {
  Point p{0, 0};
  for (int s = 0; s < 3; ++s) {
    p.x += w[s] * kCorners[s].x;
    p.y += w[s] * kCorners[s].y;
  }
  return p;
}

// Two decimals by integer rounding, so that the text is the same whatever the
// C library's printf does.
std::string fixed2(double value) {
  const long long hundredths = std::llround(value * 100);
  const long long magnitude = hundredths < 0 ? -hundredths : hundredths;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld.%02lld", hundredths < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  return text;
}

// `count` of `total` in units of 1 / `scale`, rounded half up; 0 of none.
std::uint64_t scaled_share(std::uint64_t count, std::uint64_t total, std::uint64_t scale) {
  if (total == 0) return 0;
  return static_cast<std::uint64_t>(std::floor(static_cast<long double>(count) * scale / total + 0.5L));
}

std::string escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

std::string points_attribute(const std::vector<Weights>& corners) {
  std::string text;
  for (const auto& w : corners) {
    const Point p = position(w);
    if (!text.empty()) text += ' ';
    text += fixed2(p.x) + "," + fixed2(p.y);
  }
  return text;
}

// Cell (u, v, down) covers weights 13|24 in [u, u + 1] / K and 14|23 in
// [v, v + 1] / K, below (up) or above (down) the line u + v + 1.
int cell_index(int u, int v, int down) { return (u * kCells + v) * 2 + down; }

int cell_of(const Weights& w) {
  const double u = w[1] * kCells;
  const double v = w[2] * kCells;
  const int cu = std::min(static_cast<int>(u), kCells - 1);
  const int cv = std::min(static_cast<int>(v), kCells - 1 - cu);
  const bool down = cu + cv < kCells - 1 && (u - cu) + (v - cv) > 1.0;
  return cell_index(cu, cv, down ? 1 : 0);
}

std::vector<Weights> cell_corners(int u, int v, int down) {
  const auto at = [](int a, int b) {
    const double w1 = static_cast<double>(a) / kCells;
    const double w2 = static_cast<double>(b) / kCells;
    return Weights{1.0 - w1 - w2, w1, w2};
  };
  if (down) return {at(u + 1, v), at(u, v + 1), at(u + 1, v + 1)};
  return {at(u, v), at(u + 1, v), at(u, v + 1)};
}

int shade_level(std::uint64_t count, std::uint64_t most) {
  int level = 1;
  while (level < 8 && count * 64 > static_cast<std::uint64_t>(level * level) * most) ++level;
  return level;
}

// Weights with w[s] = own and the other two sharing the rest.
Weights toward(int s, double own) {
  Weights w{};
  for (int t = 0; t < 3; ++t) w[t] = t == s ? own : (1.0 - own) / 2;
  return w;
}

void write_text(std::ostringstream& out, const std::string& id, const Point& at, int size, const std::string& text) {
  out << "<text id=\"" << id << "\" x=\"" << fixed2(at.x) << "\" y=\"" << fixed2(at.y) << "\" font-size=\"" << size
      << "\">" << escaped(text) << "</text>\n";
}

void write_line(std::ostringstream& out, const Weights& from, const Weights& to) {
  const Point a = position(from);
  const Point b = position(to);
  out << "<line x1=\"" << fixed2(a.x) << "\" y1=\"" << fixed2(a.y) << "\" x2=\"" << fixed2(b.x) << "\" y2=\""
      << fixed2(b.y) << "\"/>\n";
}

Point below(const Point& at, double by) { return {at.x, at.y + by}; }

std::string corner_name(const SimplexPlot::SplitLabels& labels, int s) { return labels[s] + " resolved"; }

std::string edge_name(const SimplexPlot::SplitLabels& labels, int s) {
  return labels[s == 0 ? 1 : 0] + " or " + labels[s == 2 ? 1 : 2];
}

const char* const kCentreName = "unresolved";

// Under each region's share, in small type: a corner resolves its split, an
// edge region tells its two splits from the third but not from each other.
void write_region_names(std::ostringstream& out, const SimplexPlot::SplitLabels& labels) {
  for (int s = 0; s < 3; ++s) {
    const std::string split = std::to_string(s + 1);
    write_text(out, "corner" + split + "-name", below(position(toward(s, 0.84)), 14), 10, corner_name(labels, s));
    write_text(out, "edge" + split + "-name", below(position(toward(s, 0.07)), 13), 10, edge_name(labels, s));
  }
  write_text(out, "centre-name", below(position(toward(0, 1.0 / 3)), 15), 10, kCentreName);
}

}  // namespace

std::string share_percent(std::uint64_t count, std::uint64_t total) {
  const std::uint64_t tenths = scaled_share(count, total, 1000);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

SimplexRegion simplex_region(const SplitValues& weights) {
  const Weights w = normalised(weights);
  if (w[0] >= kSixth && w[1] >= kSixth && w[2] >= kSixth) return {SimplexRegion::kCentre, 0};
  for (int s = 0; s < 3; ++s) {
    const double a = w[(s + 1) % 3];
    const double b = w[(s + 2) % 3];
    if (w[s] < kSixth && std::fabs(a - b) < 0.5) return {SimplexRegion::kEdge, s};
  }
  const int largest = static_cast<int>(std::max_element(w.begin(), w.end()) - w.begin());
  return {SimplexRegion::kCorner, largest};
}

SimplexPlot::SimplexPlot(SplitLabels labels) : labels_(std::move(labels)) {}

std::vector<SimplexRegionCount> SimplexPlot::regions() const {
  std::vector<SimplexRegionCount> regions;
  for (int s = 0; s < 3; ++s) regions.push_back({corner_name(labels_, s), corners_[s]});
  for (int s = 0; s < 3; ++s) regions.push_back({edge_name(labels_, s), edges_[s]});
  regions.push_back({kCentreName, centre_});
  return regions;
}

std::string SimplexPlot::regions_tsv() const {
  std::string text = "region\tquartets\tshare\n";
  for (const SimplexRegionCount& region : regions()) {
    const std::uint64_t share = scaled_share(region.quartets, quartets_, 10000);
    char fraction[32];
    std::snprintf(fraction, sizeof fraction, "%llu.%04llu", static_cast<unsigned long long>(share / 10000),
                  static_cast<unsigned long long>(share % 10000));
    text += region.name + "\t" + std::to_string(region.quartets) + "\t" + fraction + "\n";
  }
  return text;
}

void SimplexPlot::add(const SplitValues& weights) {
  const SimplexRegion region = simplex_region(weights);
  if (region.kind == SimplexRegion::kCentre) ++centre_;
  if (region.kind == SimplexRegion::kEdge) ++edges_[region.split];
  if (region.kind == SimplexRegion::kCorner) ++corners_[region.split];
  const Weights w = normalised(weights);
  ++cells_[cell_of(w)];
  ++quartets_;
  if (quartets_ <= kMostDots)
    dots_.push_back({static_cast<float>(w[0]), static_cast<float>(w[1]), static_cast<float>(w[2])});
  else
    dots_.clear();
}

void SimplexPlot::merge(const SimplexPlot& other) {
  quartets_ += other.quartets_;
  centre_ += other.centre_;
  for (int s = 0; s < 3; ++s) {
    corners_[s] += other.corners_[s];
    edges_[s] += other.edges_[s];
  }
  for (std::size_t i = 0; i < cells_.size(); ++i) cells_[i] += other.cells_[i];
  if (quartets_ <= kMostDots)
    dots_.insert(dots_.end(), other.dots_.begin(), other.dots_.end());
  else
    dots_.clear();
}

std::string SimplexPlot::svg(const std::string& title) const {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << kWidth << "\" height=\"" << kHeight
      << "\" viewBox=\"0 0 " << kWidth << " " << kHeight << "\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";

  const std::vector<Weights> triangle = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  out << "<polygon points=\"" << points_attribute(triangle) << "\" fill=\"#f7f7f7\" stroke=\"none\"/>\n";

  if (!dots_.empty()) {
    std::vector<std::array<float, 3>> sorted = dots_;
    std::sort(sorted.begin(), sorted.end());
    out << "<g fill=\"#08519c\" fill-opacity=\"0.6\">\n";
    for (const auto& dot : sorted) {
      const Point p = position({dot[0], dot[1], dot[2]});
      out << "<circle cx=\"" << fixed2(p.x) << "\" cy=\"" << fixed2(p.y) << "\" r=\"2.5\"/>\n";
    }
    out << "</g>\n";
  } else if (quartets_ > 0) {
    const std::uint64_t most = *std::max_element(cells_.begin(), cells_.end());
    out << "<g stroke=\"none\">\n";
    for (int u = 0; u < kCells; ++u)
      for (int v = 0; u + v < kCells; ++v)
        for (int down = 0; down < (u + v < kCells - 1 ? 2 : 1); ++down) {
          const std::uint64_t count = cells_[cell_index(u, v, down)];
          if (count == 0) continue;
          out << "<polygon points=\"" << points_attribute(cell_corners(u, v, down)) << "\" fill=\""
              << kShades[shade_level(count, most) - 1] << "\"/>\n";
        }
    out << "</g>\n";
  }

  out << "<g stroke=\"#555555\" stroke-width=\"1\" stroke-dasharray=\"4 3\">\n";
  for (int s = 0; s < 3; ++s) {
    const Weights inner = toward(s, 2.0 / 3);
    for (int side = 1; side <= 2; ++side) {
      Weights outer{};
      outer[s] = 0.75;
      outer[(s + side) % 3] = 0.25;
      write_line(out, inner, outer);
    }
  }
  out << "</g>\n";
  const std::vector<Weights> centre = {toward(0, 2.0 / 3), toward(1, 2.0 / 3), toward(2, 2.0 / 3)};
  out << "<polygon points=\"" << points_attribute(centre) << "\" fill=\"none\" stroke=\"#555555\" "
      << "stroke-dasharray=\"4 3\"/>\n";
  out << "<polygon points=\"" << points_attribute(triangle) << "\" fill=\"none\" stroke=\"#000000\" "
      << "stroke-width=\"2\"/>\n";

  out << "<g font-family=\"sans-serif\" fill=\"#000000\" text-anchor=\"middle\" stroke=\"#ffffff\" "
      << "stroke-width=\"3\" paint-order=\"stroke\">\n";
  const Point label_at[3] = {
      {kCorners[0].x, kCorners[0].y - 16}, {kCorners[1].x, kCorners[1].y + 28}, {kCorners[2].x, kCorners[2].y + 28}};
  for (int s = 0; s < 3; ++s) {
    const std::string split = std::to_string(s + 1);
    write_text(out, "label" + split, label_at[s], 18, labels_[s]);
    write_text(out, "corner" + split, position(toward(s, 0.84)), 16, share_percent(corners_[s], quartets_));
    write_text(out, "edge" + split, position(toward(s, 0.07)), 14, share_percent(edges_[s], quartets_));
  }
  write_text(out, "centre", position(toward(0, 1.0 / 3)), 16, share_percent(centre_, quartets_));
  write_text(out, "quartets", {kWidth / 2, kHeight - 20}, 14, std::to_string(quartets_) + " quartets");
  write_region_names(out, labels_);
  write_text(out, "title", {kWidth / 2, 28}, 16, title);
  out << "</g>\n</svg>\n";
  return out.str();
}

}  // namespace vesk2
