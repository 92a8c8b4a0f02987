#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vesk2 {

// A fault in what the user gave the program. message() is the complete text
// that main shows, line feed included: Vesk2 writes it to standard output and
// vesk2-quartets to standard error, and either exits with status 1. It may
// hold any byte of a sequence name, NUL included, so it is kept whole rather
// than read back through what().
class InputError : public std::runtime_error {
 public:
  explicit InputError(const std::string& message) : std::runtime_error(message), message_(message) {}
  const std::string& message() const { return message_; }

 private:
  std::string message_;
};

// Two records of a FASTA file with sequences of different lengths. message()
// is in Vesk2's own words; the rest lets another program word it.
class UnequalLengthError : public InputError {
 public:
  UnequalLengthError(const std::string& message, std::string path, std::string name, std::uint64_t length,
                     std::uint64_t earlier_length)
      : InputError(message),
        path_(std::move(path)),
        name_(std::move(name)),
        length_(length),
        earlier_length_(earlier_length) {}
  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  std::uint64_t length() const { return length_; }
  std::uint64_t earlier_length() const { return earlier_length_; }  // of every record before it

 private:
  std::string path_;
  std::string name_;
  std::uint64_t length_;
  std::uint64_t earlier_length_;
};

}  // namespace vesk2
