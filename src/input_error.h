#pragma once

#include <stdexcept>
#include <string>

namespace vesk2 {

// A fault in what the user gave the program. what() is the complete text that
// main writes to standard output, line feed included; the exit status is 1.
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace vesk2
