#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk2 {

// One reader's way through a source, kept between reads: quickest when each
// read starts where the last one ended, or a little before.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // As ByteSource::read_at.
  virtual std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) = 0;
};

// Random access to the bytes of an alignment file, as the counting pass needs
// one cursor per sequence at its own place in the file.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  // Copies up to n bytes starting at offset into dst and returns how many were
  // copied (fewer only at the end). Throws InputError on a read error.
  virtual std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) const = 0;
  // A reader of its own for one cursor, valid while the source lives. Where
  // reading has no state worth keeping, it reads through read_at.
  virtual std::unique_ptr<ByteReader> reader() const;
};

// Called with each block of the file's bytes, in file order, as it is read.
using BlockSink = std::function<void(const char* data, std::size_t n)>;

// The bytes of a string, for tests and tools that build alignments in memory.
std::shared_ptr<const ByteSource> make_memory_source(std::string bytes);

}  // namespace vesk2
