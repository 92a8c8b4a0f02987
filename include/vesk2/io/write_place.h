#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vesk2 {

// Where writing a name puts its bytes: `path`, the name itself or, for a
// symbolic link, the file at the end of its links (which may not exist
// yet), so that a link is never replaced by a file. A regular file there is
// replaced whole; a device, a pipe, a socket, a directory and a
// descriptor's link in /proc (where /dev/stdout, /dev/fd/N and
// /proc/self/fd/N lead) are written `in_place`, through the name, as no
// rename can replace them and only the system knows what lies behind.
struct WritePlace {
  std::string path;
  bool in_place = false;
};
WritePlace write_place(const std::string& path);

// The folder that holds `path`: "." for a bare name.
std::string directory_of(const std::string& path);

// The write_place of `path` as an absolute path whose folders hold no
// link, or the write_place unchanged where its folder does not exist.
std::string resolved_place(const std::string& path);

// What tells whether two names are one file: a regular file by its device
// and inode, a name where no file is yet by its resolved_place.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  std::string place;

  bool operator==(const FileIdentity& other) const {
    return device == other.device && inode == other.inode && place == other.place;
  }
};

// Nothing for a device, a pipe, a socket or a directory: writing one
// replaces no file.
std::optional<FileIdentity> file_identity(const std::string& path);
// The file open as `fd`; nothing also for a closed descriptor.
std::optional<FileIdentity> file_identity(int fd);

}  // namespace vesk2
