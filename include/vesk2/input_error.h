#pragma once

#include <stdexcept>
#include <string>

namespace vesk2 {

// A fault in what the user gave the program. message() is the complete text
// that main writes to standard output, line feed included; the exit status is
// 1. It may hold any byte of a sequence name, NUL included, so it is kept
// whole rather than read back through what().
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

}  // namespace vesk2
