/*
 * Builds the texts of errors and warnings from the path, name or number concerned. Each text comes
 * back as a finished line with its newline, so a caller adds none; nothing is thrown or printed
 * here.
 */
#include "vesk2/messages.h"

#include <cstring>

namespace vesk2::message {
namespace {

// Gives two digits even for small values: 27 splits into 1 and 11 and becomes 0x1b, and 9 becomes
// 0x09.
std::string hex_byte(unsigned c) {
  const char* digits = "0123456789abcdef";
  return std::string("0x") + digits[(c >> 4) & 15] + digits[c & 15];
}

}  // namespace

std::string cannot_open(const std::string& path) { return "cannot open file " + path + "\n"; }

// The other read failures, from errno values to gzip faults, are worded through this one, so its
// prefix and newline reach them all.
std::string cannot_read(const std::string& path, const std::string& reason) {
  return "error: cannot read file " + path + ": " + reason + "\n";
}

std::string cannot_read(const std::string& path, int error_number) {
  return cannot_read(path, std::strerror(error_number));
}

std::string gzip_ends_early(const std::string& path) { return cannot_read(path, "its gzip data ends too early"); }

std::string gzip_corrupt(const std::string& path, const std::string& reason) {
  return cannot_read(path, "corrupt gzip data (" + reason + ")");
}

std::string changed_while_read(const std::string& path) {
  return cannot_read(path, "it changed while it was being read");
}

std::string not_fasta() { return "error: not a FASTA file \n"; }

// The kind follows "looks like" directly, so it has to bring its own article if it needs one.
std::string looks_like(const std::string& path, const std::string& kind) {
  return "error: " + path + " looks like " + kind + ", not a FASTA file\n";
}

std::string looks_binary(const std::string& path) { return "error: " + path + " looks binary, not a FASTA file\n"; }

// check_characters in src/pattern_counter.cpp spells out this same text itself, as it does for the
// carriage return in a sequence and for too many characters; a new wording has to be made in both
// places.
std::string binary_byte_in_sequence(const std::string& path, const std::string& name, unsigned byte) {
  return "error: " + path + " looks binary: sequence " + name + " holds the byte " + hex_byte(byte) + "\n";
}

std::string binary_byte_in_name(const std::string& path, std::uint64_t record, unsigned byte) {
  return "error: " + path + " looks binary: the name of record " + std::to_string(record) + " holds the byte " +
         hex_byte(byte) + "\n";
}

// For when no sequence name is to be given; carriage_return_in_sequence names the sequence as
// well.
std::string carriage_return_in_line(const std::string& path) {
  return "error: " + path + " has a carriage return inside a line: lines must end in LF or CRLF, not CR alone\n";
}

std::string carriage_return_in_sequence(const std::string& path, const std::string& name) {
  return "error: " + path + " has a carriage return inside a line of sequence " + name +
         ": lines must end in LF or CRLF, not CR alone\n";
}

std::string too_many_characters(const std::string& path, std::uint64_t found, std::uint64_t most) {
  return "error: " + path + " has " + std::to_string(found) +
         " different characters in its sequences; a DNA alignment has at most " + std::to_string(most) + "\n";
}

std::string unequal_length(const std::string& name) { return "sequence " + name + " doesn't have same length \n"; }

std::string repeated_name_warning(const std::string& name) {
  return "Warning - found 2+ sequences with same name " + name + "\n";
}

std::string gzip_trailing_bytes_warning(const std::string& path) {
  return "Warning - " + path + " has bytes after its gzip data; they are ignored\n";
}

std::string unknown_simd_kernel(const std::string& setting) {
  return "error: VESK2_SIMD=" + setting + " names no kernel; it may be portable, avx2 or avx512\n";
}

// Here the kernel's name is a known one, unlike in unknown_simd_kernel, but it cannot be used on
// this machine or in this build.
std::string simd_kernel_cannot_run(const std::string& kernel) {
  return "error: VESK2_SIMD=" + kernel + " asks for a kernel that this CPU or this build cannot run\n";
}

}  // namespace vesk2::message
