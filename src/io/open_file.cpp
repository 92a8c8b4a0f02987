#include "vesk2/io/open_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "io/chunked_memory.h"
#include "io/file_source.h"
#include "io/gzip_inflater.h"
#include "io/gzip_source.h"
#include "io/sink_thread.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/io/file_kind.h"

namespace vesk2 {
namespace {

constexpr std::size_t kReadBlock = std::size_t{1} << 20;

// What the sequential reads need to know of the file.
struct OpenFile {
  int fd;
  const std::string& path;
  std::uint64_t size;  // 0 where unknown, as for a pipe
  Progress* progress;
  std::uint64_t done = 0;
};

// The whole stream kept in memory, each piece handed to the sink as it comes.
class MemoryOutput final : public InflateOutput {
 public:
  MemoryOutput(ChunkedMemory& memory, SinkThread& sink) : memory_(memory), sink_(sink) {}
  std::pair<char*, std::size_t> free_space() override {
    const auto space = memory_.free_space();
    last_ = space.first;
    return space;
  }
  void commit(std::size_t n) override {
    memory_.commit(n);
    sink_.push(last_, n);
  }

 private:
  ChunkedMemory& memory_;
  SinkThread& sink_;
  char* last_ = nullptr;
};

// A few blocks filled in turn, each handed to the sink once full, so that
// the sink may still work on the others.
class RingOutput final : public InflateOutput {
 public:
  static constexpr std::size_t kBlocks = 4;

  explicit RingOutput(SinkThread& sink) : sink_(sink), blocks_(kBlocks, std::vector<char>(kReadBlock)) {}
  std::pair<char*, std::size_t> free_space() override { return {blocks_[current_].data() + used_, kReadBlock - used_}; }
  void commit(std::size_t n) override {
    used_ += n;
    if (used_ == kReadBlock) hand_on();
  }
  // Moves on first, so that a block the sink failed on is never handed on again.
  void hand_on() {
    if (used_ == 0) return;
    const char* full = blocks_[current_].data();
    const std::size_t n = used_;
    current_ = (current_ + 1) % kBlocks;
    used_ = 0;
    sink_.push(full, n);
  }

 private:
  SinkThread& sink_;
  std::vector<std::vector<char>> blocks_;
  std::size_t current_ = 0;
  std::size_t used_ = 0;
};

// The next block of the file, with progress shown.
std::size_t read_block(OpenFile& file, std::vector<char>& block) {
  const std::size_t got = read_fully(file.fd, block.data(), block.size(), file.path);
  file.done += got;
  if (file.progress != nullptr && file.size > 0 && got > 0) {
    file.progress->reading(std::min(file.done, file.size), file.size);
  }
  return got;
}

// Inflates the rest of the file into `output`, keeping access points in
// `index` if given. Returns whether bytes after the gzip data were ignored.
bool inflate_file(OpenFile& file, const char* head, std::size_t head_size, InflateOutput& output,
                  GzipIndex* index = nullptr) {
  std::vector<char> block(kReadBlock);
  GzipInflater inflater(file.path, index);
  inflater.inflate_block(head, head_size, output);
  while (const std::size_t got = read_block(file, block)) inflater.inflate_block(block.data(), got, output);
  inflater.finish();
  return inflater.ignored_trailing_bytes();
}

void copy_file(OpenFile& file, const char* head, std::size_t head_size, InflateOutput& output) {
  auto append = [&](const char* data, std::size_t n) {
    while (n > 0) {
      auto [out, room] = output.free_space();
      const std::size_t take = std::min(n, room);
      std::memcpy(out, data, take);
      output.commit(take);
      data += take;
      n -= take;
    }
  };
  append(head, head_size);
  std::vector<char> block(kReadBlock);
  while (const std::size_t got = read_block(file, block)) append(block.data(), got);
}

// The sink may run on a thread of its own. Whatever fails, the first failure
// in file order is the one reported: the sink's, on bytes that were read
// before the reading failed.
template <typename Read, typename HandOn>
void read_for_sink(SinkThread& sink_thread, Read read, HandOn hand_on_rest) {
  try {
    read();
  } catch (...) {
    hand_on_rest();
    sink_thread.finish();
    throw;
  }
  hand_on_rest();
  sink_thread.finish();
}

OpenedFile hold_in_memory(OpenFile& file, const char* head, std::size_t head_size, const BlockSink& sink,
                          unsigned threads) {
  auto memory = std::make_shared<ChunkedMemory>(threads > 1);
  SinkThread sink_thread(sink, threads > 1);
  MemoryOutput output(*memory, sink_thread);
  bool ignored_trailing_bytes = false;
  read_for_sink(
      sink_thread,
      [&] {
        if (starts_like_gzip(head, head_size)) {
          ignored_trailing_bytes = inflate_file(file, head, head_size, output);
        } else {
          copy_file(file, head, head_size, output);
        }
      },
      [] {});
  return {memory, true, ignored_trailing_bytes};
}

// Only the access points stay, so memory does not grow with the file.
OpenedFile index_gzip(OpenFile& file, std::shared_ptr<FileDescriptor> fd, const struct stat& info, const char* head,
                      std::size_t head_size, const BlockSink& sink, unsigned threads) {
  GzipIndex index;
  SinkThread sink_thread(sink, threads > 1, RingOutput::kBlocks);
  RingOutput output(sink_thread);
  bool ignored_trailing_bytes = false;
  read_for_sink(
      sink_thread, [&] { ignored_trailing_bytes = inflate_file(file, head, head_size, output, &index); },
      [&] { output.hand_on(); });
  return {std::make_shared<GzipSource>(std::move(fd), file.path, std::move(index), info), true, ignored_trailing_bytes};
}

}  // namespace

OpenedFile open_alignment_file(const std::string& path, const BlockSink& sink, Progress* progress, unsigned threads,
                               GzipBytes gzip_bytes) {
  const int raw_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (raw_fd < 0) throw InputError(message::cannot_open(path));
  auto fd = std::make_shared<FileDescriptor>(raw_fd);

  struct stat info {};
  if (::fstat(fd->get(), &info) != 0) throw_read_error(path, errno);

  char head[2];
  const std::size_t head_size = read_fully(fd->get(), head, sizeof head, path);
  // Files such as those of /proc hold bytes but report size 0: read like a pipe.
  const bool seekable = S_ISREG(info.st_mode) && info.st_size > 0;
  const std::uint64_t size = seekable ? static_cast<std::uint64_t>(info.st_size) : 0;
  const bool gzip = starts_like_gzip(head, head_size);
  if (seekable && !gzip) {
    ::posix_fadvise(fd->get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    return {std::make_shared<FileSource>(fd, path, size), false, false};
  }
  OpenFile file{fd->get(), path, size, progress, head_size};
  if (seekable && gzip_bytes == GzipBytes::kReinflated) {
    return index_gzip(file, fd, info, head, head_size, sink, threads);
  }
  return hold_in_memory(file, head, head_size, sink, threads);
}

}  // namespace vesk2
