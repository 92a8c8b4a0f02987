#include "vesk2/io/file_writing.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vesk2 {

bool write_all(int fd, const void* data, std::size_t n) {
  const auto* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = ::write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    if (done == 0) errno = EIO;
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

std::string failure_reason(int error_number) { return std::strerror(error_number != 0 ? error_number : EIO); }

}  // namespace vesk2
