#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "quartets_messages.h"

namespace vesk2 {
namespace {

bool is_standard_output(const std::string& path) { return path == "-"; }

// A device or a pipe is written in place: it cannot be replaced by a rename.
bool is_special_file(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// mkstemp makes the file readable by its owner only; the table gets what a
// plain new file would.
void give_default_mode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (is_standard_output(path)) {
    file_ = stdout;
    return;
  }
  if (is_special_file(path)) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) fail(errno);
    return;
  }
  std::vector<char> name(path.begin(), path.end());
  const std::string suffix = ".tmp-XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail(errno);
  temporary_ = name.data();
  give_default_mode(fd);
  file_ = ::fdopen(fd, "w");
  if (file_ == nullptr) {
    const int error = errno;
    ::close(fd);
    fail(error);
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::write(const char* data, std::size_t n) {
  if (std::fwrite(data, 1, n, file_) != n) fail(errno);
}

void OutputFile::finish() {
  if (finished_) return;
  finished_ = true;
  if (std::fflush(file_) != 0 || std::ferror(file_)) fail(errno);
  if (file_ == stdout) return;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) fail(errno);
}

void OutputFile::commit() {
  finish();
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) fail(errno);
  temporary_.clear();
}

void OutputFile::fail(int error_number) {
  const std::string reason = std::strerror(error_number != 0 ? error_number : EIO);
  discard();
  throw OutputError(quartets_message::cannot_write(path_, reason));
}

void OutputFile::discard() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) std::remove(temporary_.c_str());
  temporary_.clear();
}

}  // namespace vesk2
