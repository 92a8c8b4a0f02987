#include "io/chunked_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace vesk2 {
namespace {

// A chunk of fresh memory, touched once on each page. Fresh pages cost far
// more to touch the first time than to fill; huge pages cut that.
char* map_touched_chunk() {
  constexpr std::size_t kChunk = ChunkedMemory::kChunk;
  void* chunk = ::mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (chunk == MAP_FAILED) throw std::bad_alloc();
  ::madvise(chunk, kChunk, MADV_HUGEPAGE);
  volatile char* bytes = static_cast<char*>(chunk);
  for (std::size_t page = 0; page < kChunk; page += 4096) bytes[page] = 0;
  return static_cast<char*>(chunk);
}

}  // namespace

ChunkedMemory::~ChunkedMemory() {
  if (next_chunk_.valid()) {
    try {
      ::munmap(next_chunk_.get(), kChunk);
    } catch (const std::bad_alloc&) {
      // it was never mapped
    }
  }
  for (char* chunk : chunks_) ::munmap(chunk, kChunk);
}

std::size_t ChunkedMemory::read_at(std::uint64_t offset, char* dst, std::size_t n) const {
  std::size_t done = 0;
  while (done < n && offset < size_) {
    const std::size_t in_chunk = static_cast<std::size_t>(offset % kChunk);
    const std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>({n - done, kChunk - in_chunk, size_ - offset}));
    std::memcpy(dst + done, chunks_[offset / kChunk] + in_chunk, take);
    done += take;
    offset += take;
  }
  return done;
}

std::pair<char*, std::size_t> ChunkedMemory::free_space() {
  const std::size_t used = static_cast<std::size_t>(size_ % kChunk);
  if (used == 0 && size_ / kChunk == chunks_.size()) {
    chunks_.push_back(next_chunk_.valid() ? next_chunk_.get() : map_touched_chunk());
  }
  return {chunks_.back() + used, kChunk - used};
}

void ChunkedMemory::commit(std::size_t n) {
  size_ += n;
  const std::uint64_t in_last_chunk = size_ - (chunks_.size() - 1) * std::uint64_t{kChunk};
  const bool growing = chunks_.size() > 1 || in_last_chunk > kChunk / 2;
  if (prepare_ahead_ && growing && !next_chunk_.valid()) prepare_next_chunk();
}

void ChunkedMemory::prepare_next_chunk() {
  try {
    next_chunk_ = std::async(std::launch::async, map_touched_chunk);
  } catch (const std::system_error&) {
    // No thread to spare: the chunk is made when it is needed.
  }
}

}  // namespace vesk2
