#include "command_line.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <vector>

namespace {

TEST(MemorySize, BytesAndBinaryUnitsOnly) {
  const std::uint64_t K = 1024, M = K * K, G = M * K, T = G * K;
  const struct {
    const char* text;
    std::optional<std::uint64_t> bytes;
  } cases[] = {
      {"1", 1},
      {"123456789", 123456789},
      {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
      {"1K", K},
      {"500M", 500 * M},
      {"500m", 500 * M},
      {"16G", 16 * G},
      {"2T", 2 * T},
      {"1.5G", G + G / 2},
      {".5K", 512},
      {"0.5k", 512},
      {"16777215T", 16777215 * T},
      {"", std::nullopt},
      {"0", std::nullopt},
      {"0K", std::nullopt},
      {"0.0001K", std::nullopt},  // a tenth of a byte
      {"1.5", std::nullopt},      // a fraction of a byte
      {"18446744073709551616", std::nullopt},
      {"16777216T", std::nullopt},  // 2^64
      {"G", std::nullopt},
      {".", std::nullopt},
      {".K", std::nullopt},
      {"1.2.3M", std::nullopt},
      {"5X", std::nullopt},
      {"5MB", std::nullopt},
      {"5 M", std::nullopt},
      {" 5M", std::nullopt},
      {"-5M", std::nullopt},
      {"+5M", std::nullopt},
      {"1e9", std::nullopt},
      {"99999999999999999999999999999999999999999999999999999999999999T", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(vesk2::parse_memory_size(c.text), c.bytes);
  }
}

vesk2::ParsedCommandLine parse(std::vector<const char*> arguments, std::string* err = nullptr) {
  arguments.insert(arguments.begin(), "vesk2-quartets");
  std::ostringstream out, errors;
  vesk2::ParsedCommandLine parsed =
      vesk2::parse_command_line(static_cast<int>(arguments.size()), arguments.data(), out, errors);
  if (err != nullptr) *err = errors.str();
  return parsed;
}

TEST(QuartetsOption, ReadOnceIntoItsKind) {
  using Kind = vesk2::QuartetSet::Kind;
  const struct {
    std::vector<const char*> arguments;
    Kind kind;
    std::uint64_t wanted;
    std::string file;
  } cases[] = {
      {{"a.fa"}, Kind::kAll, 0, ""},
      {{"a.fa", "-q", "all"}, Kind::kAll, 0, ""},
      {{"a.fa", "-q", "random:50"}, Kind::kRandom, 50, ""},
      {{"a.fa", "--quartets", "random:007"}, Kind::kRandom, 7, ""},
      {{"a.fa", "-q", "quartets.txt"}, Kind::kListed, 0, "quartets.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const vesk2::ParsedCommandLine parsed = parse(c.arguments);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->quartets.kind, c.kind);
    EXPECT_EQ(parsed.options->quartets.wanted, c.wanted);
    EXPECT_EQ(parsed.options->quartets.file, c.file);
  }
}

TEST(QuartetsOption, RandomNeedsAPositiveCount) {
  for (const char* choice : {"random:", "random:0", "random:-1", "random:5x", "random:99999999999999999999"}) {
    SCOPED_TRACE(choice);
    std::string err;
    const vesk2::ParsedCommandLine parsed = parse({"a.fa", "-q", choice}, &err);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.status, 2);
    EXPECT_NE(err.find(choice), std::string::npos) << err;
  }
}

// Every 64-bit seed and nothing past: a seed beyond 2^64 - 1 would
// otherwise draw as 2^64 - 1 does.
TEST(SeedOption, WholeNumbersOf64BitsOnly) {
  const struct {
    const char* seed;
    std::uint64_t value;
  } taken[] = {{"0", 0}, {"007", 7}, {"+5", 5}, {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()}};
  for (const auto& c : taken) {
    SCOPED_TRACE(c.seed);
    const vesk2::ParsedCommandLine parsed = parse({"a.fa", "-s", c.seed});
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->seed, c.value);
  }
  for (const char* seed : {"-1", "18446744073709551616", "99999999999999999999999", "1e3", "+", "0x10"}) {
    SCOPED_TRACE(seed);
    std::string err;
    const vesk2::ParsedCommandLine parsed = parse({"a.fa", "-s", seed}, &err);
    EXPECT_FALSE(parsed.options);
    EXPECT_EQ(parsed.status, 2);
    EXPECT_EQ(err, "vesk2-quartets: --seed: the seed must be a whole number from 0 to 18446744073709551615, not " +
                       std::string(seed) + "; see vesk2-quartets --help\n");
  }
}

}  // namespace

TEST(StatesOption, DnaByDefaultAndAmbiguityOnlyWithIt) {
  using vesk2::AmbiguityReading;
  using vesk2::StateReading;
  const struct {
    std::vector<const char*> arguments;
    StateReading states;
    AmbiguityReading ambiguity;
  } cases[] = {
      {{"a.fa"}, StateReading::kDna, AmbiguityReading::kSkip},
      {{"a.fa", "--states", "bytes"}, StateReading::kBytes, AmbiguityReading::kSkip},
      {{"a.fa", "--ambiguous", "distribute"}, StateReading::kDna, AmbiguityReading::kDistribute},
      {{"a.fa", "--states", "dna", "--ambiguous", "skip"}, StateReading::kDna, AmbiguityReading::kSkip},
      {{"a.fa", "--states", "bytes", "--ambiguous", "skip"}, StateReading::kBytes, AmbiguityReading::kSkip},
  };
  for (const auto& c : cases) {
    const vesk2::ParsedCommandLine parsed = parse(c.arguments);
    ASSERT_TRUE(parsed.options);
    EXPECT_EQ(parsed.options->reading.states, c.states);
    EXPECT_EQ(parsed.options->reading.ambiguity, c.ambiguity);
  }
  std::string err;
  const vesk2::ParsedCommandLine both = parse({"a.fa", "--states", "bytes", "--ambiguous", "distribute"}, &err);
  EXPECT_FALSE(both.options);
  EXPECT_EQ(both.status, 2);
  EXPECT_EQ(err,
            "vesk2-quartets: --ambiguous tells how IUPAC codes among DNA states count; with --states bytes every byte "
            "is a state of its own; see vesk2-quartets --help\n");
  EXPECT_EQ(parse({"a.fa", "--states", "protein"}).status, 2);
}
