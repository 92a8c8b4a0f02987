#include "io/file_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"

namespace vesk2 {
namespace {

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

}  // namespace

void throw_read_error(const std::string& path, int error) { throw InputError(message::cannot_read(path, error)); }

FileDescriptor::~FileDescriptor() { ::close(fd_); }

std::size_t read_fully(int fd, char* dst, std::size_t n, const std::string& path) {
  return read_until_full(dst, n, path, [fd](char* to, std::size_t want, std::size_t) { return ::read(fd, to, want); });
}

std::size_t FileSource::read_at(std::uint64_t offset, char* dst, std::size_t n) const {
  if (offset >= size_) return 0;
  n = static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - offset));
  const int fd = fd_->get();
  return read_until_full(dst, n, path_, [fd, offset](char* to, std::size_t want, std::size_t done) {
    return ::pread(fd, to, want, static_cast<off_t>(offset + done));
  });
}

}  // namespace vesk2
