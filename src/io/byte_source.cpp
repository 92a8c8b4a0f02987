#include "vesk2/io/byte_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vesk2 {

namespace {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
  std::uint64_t size() const override { return bytes_.size(); }
  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) const override {
    if (offset >= bytes_.size()) return 0;
    n = std::min<std::size_t>(n, bytes_.size() - static_cast<std::size_t>(offset));
    std::memcpy(dst, bytes_.data() + offset, n);
    return n;
  }

 private:
  std::string bytes_;
};

class SourceReader final : public ByteReader {
 public:
  explicit SourceReader(const ByteSource& source) : source_(source) {}
  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) override {
    return source_.read_at(offset, dst, n);
  }

 private:
  const ByteSource& source_;
};

}  // namespace

std::unique_ptr<ByteReader> ByteSource::reader() const { return std::make_unique<SourceReader>(*this); }

std::shared_ptr<const ByteSource> make_memory_source(std::string bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

}  // namespace vesk2
