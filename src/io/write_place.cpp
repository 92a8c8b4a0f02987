/*
 * Works out where writing to a path would really land, and gives files an identity by which two
 * names for one file can be matched. Links are followed one at a time with lstat and readlink,
 * because the file at the end need not exist yet.
 */
#include "vesk2/io/write_place.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace vesk2 {
namespace {

constexpr int kMostLinks = 40;  // as many as the system follows in one name

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Links on /proc, such as those in /proc/self/fd, can read as pipe:[123], which is no path, so
// write_place stops at them.
bool on_proc(const std::string& directory) {
  struct statfs info;
  return ::statfs(directory.c_str(), &info) == 0 && info.f_type == PROC_SUPER_MAGIC;
}

// A relative target is read from the folder that holds the link. Nothing
// when the link has gone since it was seen, or leads further than a name
// can.
std::optional<std::string> link_target(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  // readlink cuts a long target short without an error, so a full buffer counts as too long.
  if (n <= 0 || static_cast<std::size_t>(n) == sizeof target) return std::nullopt;
  const std::string text(target, static_cast<std::size_t>(n));
  if (text.front() == '/') return text;
  // A link out/a to b gives out/b; for a link without a slash, npos + 1 wraps to 0 and the target
  // stands alone.
  return link.substr(0, link.rfind('/') + 1) + text;
}

std::optional<FileIdentity> regular_file_identity(const struct stat& info) {
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, ""};
}

}  // namespace

WritePlace write_place(const std::string& path) {
  std::string place = path;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat info;
    if (::lstat(place.c_str(), &info) != 0) return {place, false};
    if (!S_ISLNK(info.st_mode)) return {place, !S_ISREG(info.st_mode)};
    const std::optional<std::string> target = on_proc(directory_of(place)) ? std::nullopt : link_target(place);
    if (!target) return {place, true};
    place = *target;
  }
  return {path, true};  // a circle of links, which opening it reports
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string resolved_place(const std::string& path) {
  const std::string place = write_place(path).path;
  // Only the folder is resolved, since realpath fails on a file that is not there yet.
  const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(directory_of(place).c_str(), nullptr), std::free);
  if (!folder) return place;
  const std::string directory = folder.get();
  return (directory == "/" ? "" : directory) + "/" + name_of(place);
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info;
  // Without a file there is no inode to compare, so the resolved place stands in for it.
  if (::stat(path.c_str(), &info) != 0) return FileIdentity{0, 0, resolved_place(path)};
  return regular_file_identity(info);
}

std::optional<FileIdentity> file_identity(int fd) {
  struct stat info;
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return regular_file_identity(info);
}

}  // namespace vesk2
