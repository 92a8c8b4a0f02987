#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "io/file_source.h"
#include "io/gzip_index.h"
#include "vesk2/io/byte_source.h"

namespace vesk2 {

// A gzip file's inflated bytes, inflated again as they are read, each reader
// from the access point nearest before where it reads. A file that differs
// from the one indexed is reported as changed.
class GzipSource final : public ByteSource {
 public:
  GzipSource(std::shared_ptr<FileDescriptor> fd, std::string path, GzipIndex index, const struct stat& indexed);
  ~GzipSource() override;

  std::uint64_t size() const override { return index_.inflated_size(); }
  // Reads through one reader shared by all callers, one at a time.
  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) const override;
  std::unique_ptr<ByteReader> reader() const override;

  const GzipIndex& index() const { return index_; }
  int fd() const { return fd_->get(); }
  const std::string& path() const { return path_; }
  // Throws InputError unless the file still looks as it did when indexed.
  void check_unchanged() const;

 private:
  std::shared_ptr<FileDescriptor> fd_;
  std::string path_;
  GzipIndex index_;
  struct stat indexed_;
  mutable std::mutex shared_mutex_;
  mutable std::unique_ptr<ByteReader> shared_;
};

}  // namespace vesk2
