#include "output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "quartets_messages.h"
#include "vesk2/io/file_writing.h"
#include "vesk2/io/write_place.h"

namespace vesk2 {
namespace {

bool is_standard_output(const std::string& path) { return path == "-"; }

std::vector<char> temporary_pattern(const std::string& path) {
  std::vector<char> name(path.begin(), path.end());
  const std::string suffix = ".tmp-XXXXXX";
  name.insert(name.end(), suffix.begin(), suffix.end());
  name.push_back('\0');
  return name;
}

// mkstemp makes the file readable by its owner only; the table gets what a
// plain new file would.
void give_default_mode(int fd) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
}

// The temporaries a signal handler may remove: only atomics are safe to
// read there. A run has five outputs at most.
std::array<std::atomic<const char*>, 8> live_temporaries{};

void remember_temporary(const char* name) {
  for (auto& slot : live_temporaries) {
    const char* empty = nullptr;
    if (slot.compare_exchange_strong(empty, name)) return;
  }
}

void forget_temporary(const char* name) {
  for (auto& slot : live_temporaries) {
    const char* held = name;
    slot.compare_exchange_strong(held, nullptr);
  }
}

std::atomic<const char*> interrupt_note{nullptr};

extern "C" void remove_temporaries_and_stop(int signal_number) {
  for (auto& slot : live_temporaries) {
    if (const char* name = slot.load()) ::unlink(name);
  }
  const char* note = interrupt_note.load();
  if (note != nullptr && (signal_number == SIGINT || signal_number == SIGTERM)) {
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, note, std::strlen(note));
  }
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

void OutputFile::remove_temporaries_on_signals() {
  struct sigaction action {};
  action.sa_handler = remove_temporaries_and_stop;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::sigaction(signal_number, &action, nullptr);
}

void OutputFile::say_on_interrupt(const char* note) { interrupt_note.store(note); }

OutputFile::OutputFile(const std::string& path) : path_(path) {
  if (is_standard_output(path)) {
    file_ = stdout;
    return;
  }
  const WritePlace place = write_place(path);
  target_ = place.path;
  if (place.in_place) {
    // Opened for appending: a file behind a descriptor keeps what was written
    // to it before, just as standard output does when the output is "-".
    file_ = std::fopen(target_.c_str(), "a");
    if (file_ == nullptr) fail(errno);
    return;
  }
  int fd = ::open(directory_of(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  anonymous_ = fd >= 0;
  if (!anonymous_) {
    std::vector<char> name = temporary_pattern(target_);
    fd = ::mkstemp(name.data());
    if (fd < 0) fail(errno);
    temporary_ = name.data();
    remember_temporary(temporary_.c_str());
    give_default_mode(fd);
  }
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
  if (file_ == stdout || anonymous_) return;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) fail(errno);
}

void OutputFile::commit() {
  finish();
  if (anonymous_) give_name();
  if (temporary_.empty()) return;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) fail(errno);
  forget_temporary(temporary_.c_str());
  temporary_.clear();
}

// The unnamed file gets a temporary name first, as a link cannot replace an
// existing file and a rename can.
void OutputFile::give_name() {
  std::vector<char> name = temporary_pattern(target_);
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail(errno);
  ::close(fd);
  ::unlink(name.data());
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(::fileno(file_));
  const bool linked = ::linkat(::fileno(file_), "", AT_FDCWD, name.data(), AT_EMPTY_PATH) == 0 ||
                      ::linkat(AT_FDCWD, by_descriptor.c_str(), AT_FDCWD, name.data(), AT_SYMLINK_FOLLOW) == 0;
  if (!linked) fail(errno);
  temporary_ = name.data();
  remember_temporary(temporary_.c_str());
  anonymous_ = false;
  std::FILE* file = file_;
  file_ = nullptr;
  if (std::fclose(file) != 0) fail(errno);
}

void OutputFile::fail(int error_number) {
  const std::string reason = failure_reason(error_number);
  discard();
  throw OutputError(quartets_message::cannot_write(path_, reason));
}

void OutputFile::discard() {
  if (file_ != nullptr && file_ != stdout) std::fclose(file_);
  file_ = nullptr;
  if (!temporary_.empty()) {
    std::remove(temporary_.c_str());
    forget_temporary(temporary_.c_str());
  }
  temporary_.clear();
}

}  // namespace vesk2
