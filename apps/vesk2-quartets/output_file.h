#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

namespace vesk2 {

// Thrown when an output cannot be written; what() is the whole message.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An output that appears whole or not at all. A file is written unnamed in
// its own directory (O_TMPFILE, so that not even kill -9 leaves a part of it
// behind), or under a temporary name where the file system cannot do that,
// and commit() gives it its name; until then, or if commit() fails, nothing
// is left under its name. A symbolic link stays a link: the file it leads to
// is written in the same way, in that file's directory. "-" is standard
// output; a device, a pipe and a descriptor (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N) are written in place, after what they already hold.
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  void write(const char* data, std::size_t n);
  void write(const std::string& text) { write(text.data(), text.size()); }
  // Flushes and closes the temporary file, reporting any write error.
  void finish();
  // Gives the finished file its name.
  void commit();

  // From now on a run stopped by SIGINT, SIGTERM, SIGHUP or SIGPIPE (as
  // mpirun stops every rank when one fails) removes its temporaries first.
  static void remove_temporaries_on_signals();
  // From now on SIGINT and SIGTERM write `note` (which must outlive the run)
  // to standard error first; null for nothing.
  static void say_on_interrupt(const char* note);

 private:
  void give_name();
  [[noreturn]] void fail(int error_number);
  void discard();

  std::string path_;
  std::string target_;  // where path_ leads
  std::string temporary_;
  std::FILE* file_ = nullptr;
  bool finished_ = false;
  bool anonymous_ = false;  // O_TMPFILE, no name yet
};

}  // namespace vesk2
