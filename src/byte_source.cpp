#include "vesk2/byte_source.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <future>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

#include "vesk2/input_error.h"
#include "vesk2/messages.h"

namespace vesk2 {
namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr std::size_t kMemoryChunk = std::size_t{4} << 20;

[[noreturn]] void throw_read_error(const std::string& path, int error) {
  throw InputError(message::cannot_read(path, error));
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { ::close(fd_); }
  int get() const { return fd_; }

 private:
  int fd_;
};

// What the sequential reads need to know of the file.
struct OpenFile {
  int fd;
  const std::string& path;
  std::uint64_t size;  // 0 where unknown, as for a pipe
  Progress* progress;
  std::uint64_t done = 0;
};

// Calls read_some(destination, bytes wanted, bytes done so far) until n bytes
// are in or it reports the end of the file; retries interrupted calls.
template <typename ReadSome>
std::size_t read_until_full(char* dst, std::size_t n, const std::string& path, ReadSome read_some) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = read_some(dst + done, n - done, done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw_read_error(path, errno);
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

std::size_t read_fully(int fd, char* dst, std::size_t n, const std::string& path) {
  return read_until_full(dst, n, path, [fd](char* to, std::size_t want, std::size_t) { return ::read(fd, to, want); });
}

class FileSource final : public ByteSource {
 public:
  FileSource(std::shared_ptr<FileDescriptor> fd, std::string path, std::uint64_t size)
      : fd_(std::move(fd)), path_(std::move(path)), size_(size) {}

  std::uint64_t size() const override { return size_; }

  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) const override {
    if (offset >= size_) return 0;
    n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
    const int fd = fd_->get();
    return read_until_full(dst, n, path_, [fd, offset](char* to, std::size_t want, std::size_t done) {
      return ::pread(fd, to, want, static_cast<off_t>(offset + done));
    });
  }

 private:
  std::shared_ptr<FileDescriptor> fd_;
  std::string path_;
  std::uint64_t size_;
};

// A chunk of fresh memory, touched once on each page. Fresh pages cost far
// more to touch the first time than to fill; huge pages cut that.
char* map_touched_chunk() {
  void* chunk = ::mmap(nullptr, kMemoryChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (chunk == MAP_FAILED) throw std::bad_alloc();
  ::madvise(chunk, kMemoryChunk, MADV_HUGEPAGE);
  volatile char* bytes = static_cast<char*>(chunk);
  for (std::size_t page = 0; page < kMemoryChunk; page += 4096) bytes[page] = 0;
  return static_cast<char*>(chunk);
}

// Grows in fixed chunks so that holding a whole decompressed genome never
// needs a reallocation, and so never twice its size. Once the first chunk is
// half full, the next chunk is always being made ready on another thread,
// which keeps the cost of fresh pages off the thread that fills them.
class ChunkedMemory final : public ByteSource {
 public:
  ChunkedMemory() = default;
  ChunkedMemory(const ChunkedMemory&) = delete;
  ChunkedMemory& operator=(const ChunkedMemory&) = delete;
  ~ChunkedMemory() override {
    if (next_chunk_.valid()) {
      try {
        ::munmap(next_chunk_.get(), kMemoryChunk);
      } catch (const std::bad_alloc&) {
        // it was never mapped
      }
    }
    for (char* chunk : chunks_) ::munmap(chunk, kMemoryChunk);
  }

  std::uint64_t size() const override { return size_; }

  std::size_t read_at(std::uint64_t offset, char* dst, std::size_t n) const override {
    std::size_t done = 0;
    while (done < n && offset < size_) {
      const std::size_t in_chunk = static_cast<std::size_t>(offset % kMemoryChunk);
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>({n - done, kMemoryChunk - in_chunk, size_ - offset}));
      std::memcpy(dst + done, chunks_[offset / kMemoryChunk] + in_chunk, take);
      done += take;
      offset += take;
    }
    return done;
  }

  // Free space at the end, at least one byte: a new chunk when the last is full.
  std::pair<char*, std::size_t> free_space() {
    const std::size_t used = static_cast<std::size_t>(size_ % kMemoryChunk);
    if (used == 0 && size_ / kMemoryChunk == chunks_.size()) {
      chunks_.push_back(next_chunk_.valid() ? next_chunk_.get() : map_touched_chunk());
    }
    return {chunks_.back() + used, kMemoryChunk - used};
  }

  void commit(std::size_t n) {
    size_ += n;
    const std::uint64_t in_last_chunk = size_ - (chunks_.size() - 1) * std::uint64_t{kMemoryChunk};
    const bool growing = chunks_.size() > 1 || in_last_chunk > kMemoryChunk / 2;
    if (growing && !next_chunk_.valid()) prepare_next_chunk();
  }

 private:
  void prepare_next_chunk() {
    try {
      next_chunk_ = std::async(std::launch::async, map_touched_chunk);
    } catch (const std::system_error&) {
      // No thread to spare: the chunk is made when it is needed.
    }
  }

  std::vector<char*> chunks_;
  std::uint64_t size_ = 0;
  std::future<char*> next_chunk_;
};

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

bool starts_like_gzip(const char* data, std::size_t n) {
  return n >= 2 && static_cast<unsigned char>(data[0]) == 0x1f && static_cast<unsigned char>(data[1]) == 0x8b;
}

// The next block of the file, with progress shown.
std::size_t read_block(OpenFile& file, std::vector<char>& block) {
  const std::size_t got = read_fully(file.fd, block.data(), block.size(), file.path);
  file.done += got;
  if (file.progress != nullptr && file.size > 0) file.progress->reading(std::min(file.done, file.size), file.size);
  return got;
}

class GzipInflater {
 public:
  explicit GzipInflater(const std::string& path) : path_(path) {
    if (inflateInit2(&stream_, 16 + MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  GzipInflater(const GzipInflater&) = delete;
  GzipInflater& operator=(const GzipInflater&) = delete;
  ~GzipInflater() { inflateEnd(&stream_); }

  // Inflates one block of compressed input into memory, handing out what it
  // produces. Concatenated gzip members are read as one stream, as gzip does.
  void inflate_block(const char* data, std::size_t n, ChunkedMemory& memory, const BlockSink& sink) {
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream_.avail_in = static_cast<uInt>(n);
    while (stream_.avail_in > 0) {
      if (member_ended_) {
        if (inflateReset(&stream_) != Z_OK) throw_corrupt();
        member_ended_ = false;
      }
      auto [out, room] = memory.free_space();
      stream_.next_out = reinterpret_cast<Bytef*>(out);
      stream_.avail_out = static_cast<uInt>(std::min<std::size_t>(room, 1u << 30));
      const int status = inflate(&stream_, Z_NO_FLUSH);
      const std::size_t produced = static_cast<std::size_t>(reinterpret_cast<char*>(stream_.next_out) - out);
      memory.commit(produced);
      if (produced > 0) sink(out, produced);
      if (status == Z_STREAM_END) {
        member_ended_ = true;
      } else if (status == Z_MEM_ERROR) {
        throw std::bad_alloc();
      } else if (status != Z_OK && status != Z_BUF_ERROR) {
        throw_corrupt();
      }
    }
  }

  void finish() const {
    if (!member_ended_) {
      throw InputError(message::gzip_ends_early(path_));
    }
  }

 private:
  [[noreturn]] void throw_corrupt() const {
    const char* reason = stream_.msg != nullptr ? stream_.msg : "invalid data";
    throw InputError(message::gzip_corrupt(path_, reason));
  }

  std::string path_;
  z_stream stream_{};
  bool member_ended_ = false;
};

// Hands blocks to a sink on a thread of its own, in order, so that indexing
// runs alongside decompression instead of after each block of it. The blocks
// must stay in place until finish() has returned.
class SinkThread {
 public:
  explicit SinkThread(const BlockSink& sink) : sink_(sink), worker_([this] { run(); }) {}
  SinkThread(const SinkThread&) = delete;
  SinkThread& operator=(const SinkThread&) = delete;
  ~SinkThread() { stop(); }

  // Rethrows a failure of the sink on an earlier block.
  void push(const char* data, std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(failure_);
    blocks_.emplace_back(data, n);
    changed_.notify_one();
  }

  // Waits until the sink has taken every block; rethrows its failure.
  void finish() {
    stop();
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      changed_.notify_one();
    }
    if (worker_.joinable()) worker_.join();
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return closed_ || !blocks_.empty(); });
      if (blocks_.empty()) return;
      const auto [data, n] = blocks_.front();
      blocks_.pop_front();
      lock.unlock();
      try {
        sink_(data, n);
      } catch (...) {
        lock.lock();
        failure_ = std::current_exception();
        return;
      }
      lock.lock();
    }
  }

  const BlockSink& sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<const char*, std::size_t>> blocks_;
  bool closed_ = false;
  std::exception_ptr failure_;
  std::thread worker_;  // last, so that it starts after the rest is built
};

// Reads the whole file into `memory`, decompressing gzip, and hands each
// block to `sink` as it arrives.
void read_into_memory(OpenFile& file, const char* head, std::size_t head_size, ChunkedMemory& memory,
                      const BlockSink& sink) {
  std::vector<char> block(kReadBlock);
  if (starts_like_gzip(head, head_size)) {
    GzipInflater inflater(file.path);
    inflater.inflate_block(head, head_size, memory, sink);
    while (const std::size_t got = read_block(file, block)) inflater.inflate_block(block.data(), got, memory, sink);
    inflater.finish();
    return;
  }
  auto append = [&](const char* data, std::size_t n) {
    while (n > 0) {
      auto [out, room] = memory.free_space();
      const std::size_t take = std::min(n, room);
      std::memcpy(out, data, take);
      memory.commit(take);
      sink(out, take);
      data += take;
      n -= take;
    }
  };
  append(head, head_size);
  while (const std::size_t got = read_block(file, block)) append(block.data(), got);
}

// The sink runs on a thread of its own. Whatever fails, the first failure in
// file order is the one reported: the sink's, on bytes that were read before
// the reading failed.
std::shared_ptr<const ByteSource> hold_in_memory(OpenFile& file, const char* head, std::size_t head_size,
                                                 const BlockSink& sink) {
  auto memory = std::make_shared<ChunkedMemory>();
  SinkThread sink_thread(sink);
  try {
    read_into_memory(file, head, head_size, *memory,
                     [&](const char* data, std::size_t n) { sink_thread.push(data, n); });
  } catch (...) {
    sink_thread.finish();
    throw;
  }
  sink_thread.finish();
  return memory;
}

}  // namespace

OpenedFile open_alignment_file(const std::string& path, const BlockSink& sink, Progress* progress) {
  const int raw_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw_fd < 0) throw InputError(message::cannot_open(path));
  auto fd = std::make_shared<FileDescriptor>(raw_fd);

  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) throw_read_error(path, errno);

  char head[2];
  const std::size_t head_size = read_fully(fd->get(), head, sizeof head, path);
  const bool seekable = S_ISREG(info.st_mode);
  const std::uint64_t size = seekable ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (seekable && !starts_like_gzip(head, head_size)) {
    ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return {std::make_shared<FileSource>(fd, path, size), false};
  }
  OpenFile file{fd->get(), path, size, progress, head_size};
  return {hold_in_memory(file, head, head_size, sink), true};
}

std::shared_ptr<const ByteSource> make_memory_source(std::string bytes) {
  return std::make_shared<MemorySource>(std::move(bytes));
}

}  // namespace vesk2
