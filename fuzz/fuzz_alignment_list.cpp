// The input is a list of alignment files, as --alignments reads it. The files
// it accepts must be named once each, from the list's folder, at ascending
// lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string_view>

#include "vesk2/alignment/alignment_list.h"
#include "vesk2/common/input_error.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_alignment_list: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vesk2::ListedAlignment> files;
  try {
    files = vesk2::parse_alignment_list(text, "lists/fuzz.txt", "lists/");
  } catch (const vesk2::InputError& error) {
    if (error.message().empty() || error.message().back() != '\n') fail("a message without its line feed");
    return 0;
  }
  if (files.empty()) fail("a list of no file accepted");
  std::set<std::string> seen;
  std::uint64_t line = 0;
  for (const vesk2::ListedAlignment& file : files) {
    if (file.line <= line) fail("files not at ascending lines");
    line = file.line;
    if (file.path.rfind("lists/", 0) != 0 && file.path.rfind('/', 0) != 0) fail("a relative name not from the folder");
    if (file.path == "lists/") fail("an empty name accepted");
    if (!seen.insert(file.path).second) fail("a file accepted twice");
  }
  return 0;
}
