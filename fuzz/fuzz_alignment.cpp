// The input is an alignment file. The fast reader must agree with the plain
// one in tests/plain_reader.h on names, pattern counts and the first error,
// and the rest of the pipeline must run on whatever it accepts.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "four_taxa.h"
#include "plain_reader.h"
#include "report.h"
#include "vesk2/alignment/fasta_index.h"
#include "vesk2/common/input_error.h"
#include "vesk2/counting/pattern_counter.h"
#include "vesk2/io/byte_source.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_alignment: %s\n", what.c_str());
  std::abort();
}

std::string printable(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  return "\"" + out + "\"";
}

bool warnings_expected(const std::vector<std::string>& names) {
  const std::set<std::string> distinct(names.begin(), names.end());
  return distinct.size() < names.size() || names.size() > vesk2::kTaxa;
}

void check_values(const vesk2::SplitValues& scores, const vesk2::SplitValues& weights) {
  float sum = 0.0f;
  for (std::size_t s = 0; s < scores.size(); ++s) {
    if (!(scores[s] >= 0.0f) || !std::isfinite(scores[s])) fail("score " + std::to_string(scores[s]));
    if (!(weights[s] >= 0.0f && weights[s] <= 1.0f)) fail("weight " + std::to_string(weights[s]));
    sum += weights[s];
  }
  if (std::fabs(sum - 1.0f) > 1e-5f) fail("weights sum to " + std::to_string(sum));
}

// Whole files are fed in one piece, so the checkpoints that let a cursor start
// mid-sequence only appear when the bytes come in pieces, as from a file. A
// large file is also indexed in two halves split at a line start, then joined.
void feed_in_pieces(vesk2::FastaIndexer& index, const std::string& bytes, std::size_t begin, std::size_t end,
                    std::minstd_rand& random) {
  for (std::size_t at = begin; at < end;) {
    const std::size_t n = std::min<std::size_t>(end - at, 1 + random() % 64);
    index.feed(bytes.data() + at, n);
    at += n;
  }
}

void check_pieces(const std::string& bytes, const vesk2::Plain& plain) {
  std::minstd_rand random(static_cast<std::uint32_t>(std::hash<std::string>{}(bytes)));
  const std::size_t lf = bytes.find('\n', random() % (bytes.size() + 1));
  const std::size_t middle = lf == std::string::npos ? bytes.size() : lf + 1;
  vesk2::FastaIndexer index("fuzz.fa");
  feed_in_pieces(index, bytes, 0, middle, random);
  if (middle < bytes.size()) {
    vesk2::FastaIndexer rest("fuzz.fa", middle);
    feed_in_pieces(rest, bytes, middle, bytes.size(), random);
    index.append(std::move(rest));
  }
  index.finish();
  if (index.names() != plain.names) fail("names differ when the file is fed in pieces");
  const auto source = vesk2::make_memory_source(bytes);
  for (std::size_t t = 0; t < vesk2::kTaxa; ++t) {
    const std::string& sequence = plain.sequences[t];
    const std::uint64_t first = random() % (sequence.size() + 1);
    const auto kernel = random() % 2 == 0 ? vesk2::SimdKernel::kPortable : vesk2::fastest_simd_kernel();
    vesk2::SequenceCursor cursor(*source, index.records()[t], first, 1 + random() % 16, kernel);
    std::string rest;
    for (std::string_view span; !(span = cursor.peek()).empty(); cursor.advance(span.size())) rest.append(span);
    if (rest != sequence.substr(first)) {
      fail("record " + std::to_string(t) + " read from character " + std::to_string(first) + " gives " +
           printable(rest) + ", plain reader " + printable(sequence.substr(first)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const vesk2::Plain plain = vesk2::read_plainly(bytes, "fuzz.fa");
  std::ostringstream warnings;
  std::string error;
  vesk2::Alignment alignment;
  vesk2::PatternCounts counts;
  try {
    alignment = vesk2::read_fasta_bytes(bytes, "fuzz.fa", warnings);
    counts = vesk2::Getcolumns(alignment);
  } catch (const vesk2::InputError& e) {
    error = e.message();
  } catch (const std::exception& e) {
    fail(std::string("unexpected exception while reading: ") + e.what());
  }
  if (error != plain.error) fail("error " + printable(error) + ", plain reader " + printable(plain.error));
  if (!error.empty()) return 0;

  if (alignment.names != plain.names) fail("names differ from the plain reader's");
  if (counts != plain.counts) fail("pattern counts differ from the plain reader's");
  if (warnings.str().empty() == warnings_expected(plain.names)) fail("warnings " + printable(warnings.str()));
  try {
    check_pieces(bytes, plain);
  } catch (const std::exception& e) {
    fail(std::string("exception when the file is fed in pieces: ") + e.what());
  }

  try {
    const int partitions = 1 + static_cast<int>(size % 3);
    const vesk2::SplitValues scores = vesk2::score_splits(counts, partitions);
    const vesk2::SplitValues weights = vesk2::split_weights(scores);
    check_values(scores, weights);
    std::ostringstream report;
    vesk2::write_report(report, alignment.names, scores, weights);
  } catch (const std::exception& e) {
    fail(std::string("unexpected exception while scoring: ") + e.what());
  }
  return 0;
}
