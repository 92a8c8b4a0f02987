#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vesk2/io/byte_source.h"

namespace vesk2 {

[[noreturn]] void throw_read_error(const std::string& path, int error);

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor();
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads until n bytes are in or the file ends; returns how many came.
std::size_t read_fully(int fd, char* dst, std::size_t n, const std::string& path);

// A plain file read in place, by position, from any number of cursors at once.
class FileSource final : public ByteSource {
 public:
  FileSource(std::shared_ptr<FileDescriptor> fd, std::string path, std::uint64_t size)
      : fd_(std::move(fd)), path_(std::move(path)), size_(size) {}

  std::uint64_t size() const override { return size_; }
  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) const override;

 private:
  std::shared_ptr<FileDescriptor> fd_;
  std::string path_;
  std::uint64_t size_;
};

}  // namespace vesk2
