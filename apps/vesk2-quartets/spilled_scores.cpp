#include "spilled_scores.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "output_file.h"
#include "quartets_messages.h"
#include "vesk2/io/file_writing.h"

namespace vesk2 {
namespace {

// Without O_TMPFILE (an old kernel, a file system without it) the file gets
// a name for the moment between its creation and its unlinking.
int unnamed_file(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  std::string name = directory + "/vesk2-quartets-scores-XXXXXX";
  const int named = ::mkstemp(name.data());
  if (named >= 0) ::unlink(name.c_str());
  return named;
}

bool read_all(int fd, char* data, std::size_t n, off_t at) {
  while (n > 0) {
    const ssize_t done = ::pread(fd, data, n, at);
    if (done < 0 && errno == EINTR) continue;
    if (done == 0) errno = EIO;
    if (done <= 0) return false;
    data += done;
    at += done;
    n -= static_cast<std::size_t>(done);
  }
  return true;
}

}  // namespace

std::string spill_directory() {
  const char* const tmpdir = std::getenv("TMPDIR");
  return tmpdir != nullptr && *tmpdir != '\0' ? tmpdir : "/tmp";
}

SpilledScores::SpilledScores() : directory_(spill_directory()) {
  fd_ = unnamed_file(directory_);
  if (fd_ < 0) fail(errno);
  buffer_.scores.reserve(kChunk);
  buffer_.sites.reserve(kChunk);
}

SpilledScores::~SpilledScores() {
  if (fd_ >= 0) ::close(fd_);
}

void SpilledScores::add(const ScoredQuartet& row) {
  buffer_.add(row);
  if (buffer_.size() == kChunk) flush();
}

// Each chunk as its scores, then its sites; every chunk but the last is full.
void SpilledScores::flush() {
  if (!write_all(fd_, buffer_.scores.data(), buffer_.size() * sizeof(SplitValues)) ||
      !write_all(fd_, buffer_.sites.data(), buffer_.size() * sizeof(double))) {
    fail(errno);
  }
  written_ += buffer_.size();
  buffer_.clear();
}

void SpilledScores::read_back(const std::function<void(std::uint64_t, const ScoreRows&)>& take) {
  flush();
  constexpr std::uint64_t kRowBytes = sizeof(SplitValues) + sizeof(double);
  for (std::uint64_t first = 0; first < written_; first += kChunk) {
    const auto rows = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, written_ - first));
    buffer_.scores.resize(rows);
    buffer_.sites.resize(rows);
    const auto at = static_cast<off_t>(first * kRowBytes);
    const auto sites_at = static_cast<off_t>(at + static_cast<off_t>(rows * sizeof(SplitValues)));
    if (!read_all(fd_, reinterpret_cast<char*>(buffer_.scores.data()), rows * sizeof(SplitValues), at) ||
        !read_all(fd_, reinterpret_cast<char*>(buffer_.sites.data()), rows * sizeof(double), sites_at)) {
      fail(errno);
    }
    take(first, buffer_);
  }
  buffer_.clear();
}

void SpilledScores::fail(int error_number) const {
  throw OutputError(quartets_message::cannot_spill_scores(directory_, failure_reason(error_number)));
}

}  // namespace vesk2
