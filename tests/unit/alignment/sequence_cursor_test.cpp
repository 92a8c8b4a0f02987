#include "vesk2/alignment/sequence_cursor.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "each_simd_kernel.h"

namespace vesk2 {
namespace {

std::string without_line_ends(const std::string& text, char next) {
  std::string kept;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char following = i + 1 < text.size() ? text[i + 1] : next;
    if (text[i] == '\n' || (text[i] == '\r' && following == '\n')) continue;
    kept += text[i];
  }
  return kept;
}

// Lengths around the 64-byte rounds, CRs and LFs at their edges, and the
// byte after the block deciding about a CR at its end.
TEST_P(EachSimdKernel, RemovesLineEndsInPlace) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string text(rng() % 300, 'A');
    const char* alphabet = trial % 2 == 0 ? "ACGT\r\n" : "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n";
    const std::size_t letters = std::char_traits<char>::length(alphabet);
    for (auto& c : text) c = alphabet[rng() % letters];
    const char next = "A\n\r"[rng() % 3];
    SCOPED_TRACE(testing::PrintToString(text) + " then " + testing::PrintToString(next));
    std::string bytes = text + "#";  // must stay as it is
    const std::size_t kept = remove_line_ends(bytes.data(), text.size(), next, GetParam());
    EXPECT_EQ(bytes.substr(0, kept), without_line_ends(text, next));
    EXPECT_EQ(bytes.back(), '#');
  }
}

INSTANTIATE_TEST_SUITE_P(SequenceCursor, EachSimdKernel, kEverySimdKernel, simd_kernel_test_name);

}  // namespace
}  // namespace vesk2
