// The input is a PHYLIP file. Whatever the reader accepts must hold the
// number of sequences of one length the header gives, and read back the same
// when written out again in sequential form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vesk2/alignment/phylip_reader.h"
#include "vesk2/common/input_error.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_phylip: %s\n", what);
  std::abort();
}

std::string sequential(const vesk2::PhylipAlignment& alignment) {
  std::string text =
      std::to_string(alignment.names.size()) + " " + std::to_string(alignment.sequences[0].size()) + "\n";
  for (std::size_t s = 0; s < alignment.names.size(); ++s)
    text += alignment.names[s] + " " + alignment.sequences[s] + "\n";
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (!vesk2::looks_like_phylip(text)) return 0;
  vesk2::PhylipAlignment alignment;
  try {
    alignment = vesk2::read_phylip(text, "fuzz.phy");
  } catch (const vesk2::InputError& error) {
    if (error.message().empty() || error.message().back() != '\n') fail("a message without its line feed");
    return 0;
  }
  if (alignment.names.size() < 4 || alignment.names.size() != alignment.sequences.size()) fail("sequence count");
  for (const std::string& sequence : alignment.sequences) {
    if (sequence.size() != alignment.sequences[0].size()) fail("unequal lengths accepted");
  }
  bool names_plain = true;
  for (const std::string& name : alignment.names) names_plain = names_plain && !name.empty();
  if (!names_plain) return 0;
  const vesk2::PhylipAlignment again = vesk2::read_phylip(sequential(alignment), "again.phy");
  if (again.names != alignment.names || again.sequences != alignment.sequences) fail("no round trip");
  return 0;
}
