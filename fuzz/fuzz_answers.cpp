// The input is standard input for the dialogue: any answer it accepts must
// be a usable file name, no longer than a path, and a partition count, and
// it refuses only by InputError.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "dialogue.h"
#include "vesk2/common/input_error.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "fuzz_answers: %s\n", what.c_str());
  std::abort();
}

std::string first_word(const std::string& text) {
  std::size_t begin = 0;
  while (begin < text.size() && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
  std::size_t end = begin;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  return text.substr(begin, end - begin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  std::ostringstream out;
  vesk2::Answers answers;
  try {
    answers = vesk2::ask_for_input(in, out);
  } catch (const vesk2::InputError& e) {
    const std::string& message = e.message();
    if (message.empty() || message.back() != '\n') fail("message without a line end");
    return 0;
  } catch (const std::exception& e) {
    fail(std::string("unexpected exception: ") + e.what());
  }
  if (answers.partitions < 1 || answers.partitions > 3) fail("partitions " + std::to_string(answers.partitions));
  if (answers.file_name.empty()) fail("empty file name");
  if (answers.file_name.size() > vesk2::kLongestAnswer) fail("file name longer than any path");
  for (const char c : answers.file_name) {
    if (std::isspace(static_cast<unsigned char>(c))) fail("white space in the file name");
  }
  if (answers.file_name != first_word(bytes)) fail("file name is not the first word of the input");
  return 0;
}
