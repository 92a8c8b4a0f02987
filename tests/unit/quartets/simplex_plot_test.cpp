#include "vesk2/quartets/simplex_plot.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "run_program.h"

namespace vesk2 {
namespace {

using vesk2_test::quoted;
using vesk2_test::scratch_path;
using vesk2_test::slurp;

TEST(SimplexRegion, SevenRegionsByTheSmallAndTheLargeWeights) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    SplitValues weights;
    SimplexRegion region;
  };
  const std::vector<Case> cases = {
      {"near a corner", {0.9f, 0.05f, 0.05f}, {SimplexRegion::kCorner, 0}},
      {"two small weights", {0.1f, 0.75f, 0.15f}, {SimplexRegion::kCorner, 1}},
      {"one small weight, the others close", {0.12f, 0.2f, 0.68f}, {SimplexRegion::kEdge, 0}},
      {"one small weight, the others far apart", {0.1f, 0.18f, 0.72f}, {SimplexRegion::kCorner, 2}},
      {"half apart is a corner", {0.25f, 0.75f, 0.0f}, {SimplexRegion::kCorner, 1}},
      {"on the side, the others equal", {0.5f, 0.5f, 0.0f}, {SimplexRegion::kEdge, 2}},
      {"small first weight", {0.05f, 0.5f, 0.45f}, {SimplexRegion::kEdge, 0}},
      {"small second weight", {0.6f, 0.1f, 0.3f}, {SimplexRegion::kEdge, 1}},
      {"all equal", {1.0f / 3, 1.0f / 3, 1.0f / 3}, {SimplexRegion::kCentre, 0}},
      {"all near a third", {0.4f, 0.3f, 0.3f}, {SimplexRegion::kCentre, 0}},
      {"not summing to one", {4.0f, 3.0f, 3.0f}, {SimplexRegion::kCentre, 0}},
      {"scaled corner", {18.0f, 1.0f, 1.0f}, {SimplexRegion::kCorner, 0}},
      {"negative counts as zero", {-1.0f, 1.0f, 0.0f}, {SimplexRegion::kCorner, 1}},
      {"all zero", {0.0f, 0.0f, 0.0f}, {SimplexRegion::kCentre, 0}},
      {"not a number", {nan, 0.5f, 0.5f}, {SimplexRegion::kCentre, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const SimplexRegion region = simplex_region(c.weights);
    EXPECT_EQ(region.kind, c.region.kind);
    EXPECT_EQ(region.split, c.region.split);
  }
}

// The text of the element with the given id.
std::string text_of(const std::string& svg, const std::string& id) {
  const std::size_t at = svg.find("id=\"" + id + "\"");
  if (at == std::string::npos) return "(no " + id + ")";
  const std::size_t start = svg.find('>', at) + 1;
  return svg.substr(start, svg.find("</text>", start) - start);
}

const std::string kTitle = "weights: of the test";

SimplexPlot plot_of(const std::vector<SplitValues>& quartets) {
  SimplexPlot plot;
  for (const auto& weights : quartets) plot.add(weights);
  return plot;
}

const std::vector<SplitValues> kEightQuartets = {
    {0.9f, 0.05f, 0.05f}, {0.8f, 0.1f, 0.1f},   {0.75f, 0.15f, 0.1f}, {0.1f, 0.8f, 0.1f},
    {0.5f, 0.45f, 0.05f}, {0.55f, 0.35f, 0.1f}, {0.05f, 0.5f, 0.45f}, {4.0f, 3.0f, 3.0f},
};

TEST(SimplexPlot, WritesTheShareOfEachRegion) {
  struct Case {
    const char* label;
    std::vector<SplitValues> quartets;
    std::vector<std::pair<std::string, std::string>> texts;
  };
  const std::vector<Case> cases = {
      {"eight quartets",
       kEightQuartets,
       {{"corner1", "37.5%"},
        {"corner2", "12.5%"},
        {"corner3", "0.0%"},
        {"edge1", "12.5%"},
        {"edge2", "0.0%"},
        {"edge3", "25.0%"},
        {"centre", "12.5%"},
        {"quartets", "8 quartets"},
        {"label1", "12|34"},
        {"label2", "13|24"},
        {"label3", "14|23"},
        {"title", kTitle},
        {"corner1-name", "12|34 resolved"},
        {"corner2-name", "13|24 resolved"},
        {"corner3-name", "14|23 resolved"},
        {"edge1-name", "13|24 or 14|23"},
        {"edge2-name", "12|34 or 14|23"},
        {"edge3-name", "12|34 or 13|24"},
        {"centre-name", "unresolved"}}},
      {"thirds round to the nearest tenth",
       {{0.9f, 0.05f, 0.05f}, {0.05f, 0.05f, 0.9f}, {0.05f, 0.05f, 0.9f}},
       {{"corner1", "33.3%"}, {"corner3", "66.7%"}, {"centre", "0.0%"}}},
      {"none", {}, {{"corner1", "0.0%"}, {"centre", "0.0%"}, {"quartets", "0 quartets"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string svg = plot_of(c.quartets).svg(kTitle);
    for (const auto& [id, text] : c.texts) EXPECT_EQ(text_of(svg, id), text) << id;
  }
  // 1/16 is 6.25%, a half tenth, which rounds up.
  std::vector<SplitValues> sixteen(15, {0.9f, 0.05f, 0.05f});
  sixteen.push_back({0.05f, 0.9f, 0.05f});
  EXPECT_EQ(text_of(plot_of(sixteen).svg(kTitle), "corner2"), "6.3%");
}

std::vector<SplitValues> spread_quartets(int count) {
  std::vector<SplitValues> quartets;
  std::uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / 16777216.0f;
  };
  // Most quartets near the first corner, the rest anywhere.
  for (int i = 0; i < count; ++i) {
    const float a = next(), b = next(), c = next();
    quartets.push_back(i % 3 ? SplitValues{8.0f + a, b, c} : SplitValues{a, b, c});
  }
  return quartets;
}

// Two quartets in corner 12|34, one in corner 13|24, one on the edge that
// rejects 12|34 and one in the centre; thirds round to four decimals.
TEST(SimplexPlot, RegionsTableCountsEachRegionWithItsShare) {
  const SimplexPlot five = plot_of({{1, 0, 0}, {0.9f, 0.05f, 0.05f}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}});
  EXPECT_EQ(five.regions_tsv(),
            "region\tquartets\tshare\n"
            "12|34 resolved\t2\t0.4000\n"
            "13|24 resolved\t1\t0.2000\n"
            "14|23 resolved\t0\t0.0000\n"
            "13|24 or 14|23\t1\t0.2000\n"
            "12|34 or 14|23\t0\t0.0000\n"
            "12|34 or 13|24\t0\t0.0000\n"
            "unresolved\t1\t0.2000\n");
  SimplexPlot named({"A,B|C,D", "A,C|B,D", "A,D|B<C"});
  for (const SplitValues& weights : {SplitValues{1, 0, 0}, SplitValues{1, 0, 0}, SplitValues{0, 0, 1}}) {
    named.add(weights);
  }
  const std::vector<SimplexRegionCount> regions = named.regions();
  ASSERT_EQ(regions.size(), 7u);
  EXPECT_EQ(regions[0].name, "A,B|C,D resolved");
  EXPECT_EQ(regions[5].name, "A,B|C,D or A,C|B,D");
  EXPECT_NE(named.regions_tsv().find("A,B|C,D resolved\t2\t0.6667\nA,C|B,D resolved\t0\t0.0000\n"
                                     "A,D|B<C resolved\t1\t0.3333\n"),
            std::string::npos);
  const std::string svg = named.svg(kTitle);
  EXPECT_NE(svg.find(">A,D|B&lt;C<"), std::string::npos);
  EXPECT_EQ(svg.find("B<C"), std::string::npos);
  EXPECT_EQ(share_percent(1, 3), "33.3%");
  EXPECT_EQ(share_percent(1, 8), "12.5%");
  EXPECT_EQ(share_percent(0, 0), "0.0%");
}

TEST(SimplexPlot, BytesDependOnTheQuartetsAloneNotTheirOrderOrMerging) {
  for (int count : {50, 5000}) {
    SCOPED_TRACE(count);
    const std::vector<SplitValues> quartets = spread_quartets(count);
    const std::string forward = plot_of(quartets).svg(kTitle);
    const std::vector<SplitValues> reversed(quartets.rbegin(), quartets.rend());
    EXPECT_EQ(plot_of(reversed).svg(kTitle), forward);
    SimplexPlot first = plot_of({quartets.begin(), quartets.begin() + count / 3});
    first.merge(plot_of({quartets.begin() + count / 3, quartets.end()}));
    EXPECT_EQ(first.svg(kTitle), forward);
    EXPECT_EQ(first.quartets(), static_cast<std::uint64_t>(count));
  }
  // Dots for few quartets, cells for many.
  EXPECT_NE(plot_of(spread_quartets(50)).svg(kTitle).find("<circle"), std::string::npos);
  const std::string dense = plot_of(spread_quartets(5000)).svg(kTitle);
  EXPECT_EQ(dense.find("<circle"), std::string::npos);
  EXPECT_EQ(dense.find("http://", dense.find("<svg") + 40), std::string::npos) << "an outside resource";
}

// A PNG decoded to 8-bit RGB or RGBA rows, enough for what rsvg-convert writes.
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;
};

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

int paeth(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

Image decode_png(const std::string& png) {
  Image image;
  if (png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return image;
  std::string compressed;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    const std::uint32_t length = big_endian(png, at);
    const std::string type = png.substr(at + 4, 4);
    if (type == "IHDR") {
      image.width = big_endian(png, at + 8);
      image.height = big_endian(png, at + 12);
      EXPECT_EQ(png[at + 16], 8) << "bit depth";
      const int colour_type = png[at + 17];
      EXPECT_TRUE(colour_type == 2 || colour_type == 6) << "RGB or RGBA, not " << colour_type;
      image.channels = colour_type == 6 ? 4 : 3;
      EXPECT_EQ(png[at + 20], 0) << "interlace";
    }
    if (type == "IDAT") compressed += png.substr(at + 8, length);
    at += 12 + length;
  }
  const std::size_t channels = image.channels;
  const std::size_t stride = channels * image.width;
  std::vector<std::uint8_t> filtered((stride + 1) * image.height);
  uLongf size = filtered.size();
  if (uncompress(filtered.data(), &size, reinterpret_cast<const Bytef*>(compressed.data()), compressed.size()) !=
          Z_OK ||
      size != filtered.size())
    return {};
  image.pixels.assign(stride * image.height, 0);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t filter = filtered[y * (stride + 1)];
    for (std::size_t x = 0; x < stride; ++x) {
      const int raw = filtered[y * (stride + 1) + 1 + x];
      const int left = x >= channels ? image.pixels[y * stride + x - channels] : 0;
      const int up = y > 0 ? image.pixels[(y - 1) * stride + x] : 0;
      const int up_left = x >= channels && y > 0 ? image.pixels[(y - 1) * stride + x - channels] : 0;
      const int predictor[5] = {0, left, up, (left + up) / 2, paeth(left, up, up_left)};
      image.pixels[y * stride + x] = static_cast<std::uint8_t>(raw + (filter < 5 ? predictor[filter] : 0));
    }
  }
  return image;
}

// Renders with librsvg, the renderer of GNOME and of many web tools.
TEST(SimplexPlot, RendersToAPictureThatIsNotBlank) {
  ASSERT_EQ(std::system("command -v rsvg-convert > /dev/null"), 0) << "rsvg-convert (Debian librsvg2-bin) is needed";
  struct Case {
    const char* label;
    std::vector<SplitValues> quartets;
    bool shows_quartets;
  };
  const std::vector<Case> cases = {
      {"no quartets", {}, false},
      {"dots", spread_quartets(50), true},
      {"density", spread_quartets(20000), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string svg_path = scratch_path("plot.svg");
    const std::string png_path = scratch_path("plot.png");
    std::ofstream(svg_path, std::ios::binary) << plot_of(c.quartets).svg(kTitle);
    ASSERT_EQ(std::system(("rsvg-convert -f png -o " + quoted(png_path) + " " + quoted(svg_path)).c_str()), 0);
    const Image image = decode_png(slurp(png_path));
    std::remove(svg_path.c_str());
    std::remove(png_path.c_str());
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 600u);
    ASSERT_EQ(image.pixels.size(), 640u * 600u * image.channels);

    std::size_t opaque = 0, white = 0, dark = 0, blue = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i += image.channels) {
      const std::uint8_t r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
      opaque += image.channels == 3 || image.pixels[i + 3] == 255;
      white += r == 255 && g == 255 && b == 255;
      dark += r < 64 && g < 64 && b < 128;
      blue += b > r + 40;
    }
    const double pixels = 640.0 * 600.0;
    EXPECT_EQ(opaque, image.pixels.size() / image.channels) << "a white background everywhere";
    EXPECT_GT(white / pixels, 0.2);
    EXPECT_LT(white / pixels, 0.8) << "the triangle covers a good part";
    EXPECT_GT(dark, 1000u) << "the outline at least";
    // Dots and cells are blue; the rest is grey.
    if (c.shows_quartets)
      EXPECT_GT(blue, 200u);
    else
      EXPECT_EQ(blue, 0u);
  }
}

}  // namespace
}  // namespace vesk2
