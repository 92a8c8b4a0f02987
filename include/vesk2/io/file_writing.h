#pragma once

#include <cstddef>
#include <string>

namespace vesk2 {

// Writes the n bytes at `data` to `fd`, in as many calls as it takes and
// through interrupted ones. False when it cannot, with errno set: EIO for a
// write that wrote nothing.
bool write_all(int fd, const void* data, std::size_t n);

// The reason a message gives for a failed write or read: the system's text
// for `error_number`, or for EIO when the failure set no errno.
std::string failure_reason(int error_number);

}  // namespace vesk2
