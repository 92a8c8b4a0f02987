#include "vesk2/run/run_checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string_view>

#include "run/packing.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/io/file_writing.h"
#include "vesk2/io/write_place.h"

namespace vesk2 {
namespace {

// Version 3 appends the saves to two files, where 2 kept a file for each; 1
// kept only whether a replicate agreed with the run, where 2 and 3 keep its
// best split of every quartet.
constexpr char kFirstLine[] = "vesk2-quartets checkpoint 3";
constexpr char kAnyVersion[] = "vesk2-quartets checkpoint ";
constexpr char kScores[] = ".scores";
constexpr char kReplicates[] = ".replicates";
constexpr char kTemporary[] = ".tmp";
// A record's length before it and its digest after it.
constexpr std::uint64_t kRecordFrame = 2 * sizeof(std::uint64_t);

std::uint64_t mix(std::uint64_t state, std::uint64_t word) {
  state ^= word;
  state *= 0xbf58476d1ce4e5b9ULL;
  return state ^ (state >> 31);
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// Stops early, with the bytes read so far, at a start other than `start`:
// a device such as /dev/zero given as the checkpoint is not read on and on.
std::vector<unsigned char> read_whole_file(const std::string& path, std::string_view start = {}) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) throw InputError(message::cannot_read(path, errno));
  std::vector<unsigned char> bytes;
  unsigned char block[1 << 16];
  std::size_t got = 0;
  const auto starts_right = [&] {
    const std::size_t n = std::min(bytes.size(), start.size());
    return std::equal(start.begin(), start.begin() + static_cast<std::ptrdiff_t>(n), bytes.begin());
  };
  while (starts_right() && (got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
  }
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) throw InputError(message::cannot_read(path, error));
  return bytes;
}

// Written whole under a temporary name, flushed to the disk, then renamed,
// so that `path` holds either its old bytes or all the new ones.
void replace_file(const std::string& path, const std::vector<unsigned char>& bytes) {
  const std::string temporary = path + kTemporary;
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  bool written = fd >= 0 && write_all(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0) written = ::close(fd) == 0 && written;
  if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return;
  const int reason = written ? errno : error;
  std::remove(temporary.c_str());
  throw InputError(message::cannot_write_checkpoint(path, failure_reason(reason)));
}

bool fully_read(std::FILE* file, void* to, std::size_t n) { return n == 0 || std::fread(to, 1, n, file) == n; }

// Best splits 0, 1 and 2 as themselves and a shared lowest score (-1) as 3,
// 32 quartets a word.
constexpr std::size_t kChoicesPerWord = 32;

std::vector<std::uint64_t> packed_choices(const std::vector<std::int8_t>& best) {
  std::vector<std::uint64_t> words((best.size() + kChoicesPerWord - 1) / kChoicesPerWord, 0);
  for (std::size_t q = 0; q < best.size(); ++q) {
    const std::uint64_t code = best[q] >= 0 ? static_cast<std::uint64_t>(best[q]) : 3;
    words[q / kChoicesPerWord] |= code << (2 * (q % kChoicesPerWord));
  }
  return words;
}

std::vector<std::int8_t> unpacked_choices(const std::vector<std::uint64_t>& words, std::size_t quartets) {
  std::vector<std::int8_t> best(quartets);
  for (std::size_t q = 0; q < quartets; ++q) {
    const auto code = static_cast<std::int8_t>(words[q / kChoicesPerWord] >> (2 * (q % kChoicesPerWord)) & 3);
    best[q] = code == 3 ? std::int8_t{-1} : code;
  }
  return best;
}

}  // namespace

void Fingerprint::add(const void* data, std::size_t n) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    state_ = mix(state_, word);
  }
  std::uint64_t tail = n;
  for (; i < n; ++i) tail = tail << 8 | bytes[i];
  state_ = mix(state_, tail);
}

void Fingerprint::add(std::uint64_t value) { state_ = mix(state_, value); }

void Fingerprint::add(const std::string& text) { add(text.data(), text.size()); }

RunCheckpoint::RunCheckpoint(std::string path, std::uint64_t fingerprint)
    : path_(std::move(path)),
      list_(write_place(path_).path),
      fingerprint_(fingerprint),
      score_saves_{list_ + kScores, 0},
      replicate_saves_{list_ + kReplicates, 1} {
  if (exists(list_)) {
    read_list();
  } else {
    write_list();
  }
  cut_to_the_saved(score_saves_);
  cut_to_the_saved(replicate_saves_);
}

void RunCheckpoint::replay_scores(const std::function<void(const ScoreRows&)>& scores) const {
  std::uint64_t replayed = 0;
  replay(score_saves_, [&](const std::vector<unsigned char>& payload) {
    Unpacker reader(payload);
    ScoreRows saved;
    saved.scores = reader.get_all<SplitValues>();
    saved.sites = reader.get_all<double>();
    if (saved.sites.size() != saved.size() || !reader.at_end()) throw Unpacker::Damaged();
    replayed += saved.size();
    scores(saved);
  });
  if (replayed != scored_) damaged(score_saves_.path);
}

void RunCheckpoint::save_scores(const ScoreRows& scores) {
  if (scores.empty()) return;
  Packer payload;
  payload.put_all(scores.scores);
  payload.put_all(scores.sites);
  append(score_saves_, payload.bytes());
  scored_ += scores.size();
  write_list();
}

void RunCheckpoint::replay_replicates(std::uint64_t quartets, const std::function<void(ReplicateResult)>& each) const {
  std::uint64_t replayed = 0;
  replay(replicate_saves_, [&](const std::vector<unsigned char>& payload) {
    Unpacker reader(payload);
    ReplicateResult saved;
    saved.tree = reader.get_tree();
    const auto saved_quartets = reader.get<std::uint64_t>();
    const std::vector<std::uint64_t> words = reader.get_all<std::uint64_t>();
    if (saved_quartets != quartets || words.size() != (quartets + kChoicesPerWord - 1) / kChoicesPerWord ||
        !reader.at_end())
      throw Unpacker::Damaged();
    saved.best = unpacked_choices(words, static_cast<std::size_t>(quartets));
    ++replayed;
    each(std::move(saved));
  });
  if (replayed != replicates_) damaged(replicate_saves_.path);
}

void RunCheckpoint::save_replicate(const ReplicateResult& replicate) {
  Packer payload;
  payload.put_tree(replicate.tree);
  payload.put<std::uint64_t>(replicate.best.size());
  payload.put_all(packed_choices(replicate.best));
  append(replicate_saves_, payload.bytes());
  ++replicates_;
  write_list();
}

void RunCheckpoint::remove() const {
  for (const std::string& file : {list_, score_saves_.path, replicate_saves_.path}) std::remove(file.c_str());
}

void RunCheckpoint::read_list() {
  const std::vector<unsigned char> bytes = read_whole_file(list_, std::string(kFirstLine) + "\n");
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  if (!std::getline(in, line)) throw InputError(message::not_a_checkpoint(path_));
  if (line != kFirstLine && line.rfind(kAnyVersion, 0) == 0)
    throw InputError(message::checkpoint_of_another_version(path_));
  if (line != kFirstLine) throw InputError(message::not_a_checkpoint(path_));
  std::string word;
  std::uint64_t saved_fingerprint = 0;
  if (!(in >> word >> std::hex >> saved_fingerprint >> std::dec) || word != "fingerprint") damaged(path_);
  if (saved_fingerprint != fingerprint_) throw InputError(message::checkpoint_of_another_run(path_));
  const auto listed = [&](const char* name, std::uint64_t& count, Saves& saves) {
    if (!(in >> word >> count >> saves.bytes) || word != name) damaged(path_);
  };
  listed("scores", scored_, score_saves_);
  listed("replicates", replicates_, replicate_saves_);
  if (!(in >> std::ws).eof()) damaged(path_);
}

void RunCheckpoint::write_list() const {
  std::ostringstream out;
  out << kFirstLine << "\nfingerprint " << std::hex << fingerprint_ << std::dec << "\nscores " << scored_ << ' '
      << score_saves_.bytes << "\nreplicates " << replicates_ << ' ' << replicate_saves_.bytes << '\n';
  const std::string text = out.str();
  replace_file(list_, std::vector<unsigned char>(text.begin(), text.end()));
}

// What a run appended after its last save, torn or whole, is not saved.
void RunCheckpoint::cut_to_the_saved(const Saves& saves) const {
  struct stat info;
  if (::stat(saves.path.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_size) <= saves.bytes) return;
  if (::truncate(saves.path.c_str(), static_cast<off_t>(saves.bytes)) != 0)
    throw InputError(message::cannot_write_checkpoint(path_, failure_reason(errno)));
}

// On the disk before the list that counts it is renamed.
void RunCheckpoint::append(Saves& saves, const std::vector<unsigned char>& payload) {
  const std::uint64_t length = payload.size();
  const std::uint64_t digest = record_digest(saves, saves.bytes, payload);
  const int fd = ::open(saves.path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  bool written = fd >= 0 && ::lseek(fd, static_cast<off_t>(saves.bytes), SEEK_SET) >= 0 &&
                 write_all(fd, &length, sizeof length) && write_all(fd, payload.data(), payload.size()) &&
                 write_all(fd, &digest, sizeof digest) && ::fsync(fd) == 0;
  const int error = errno;
  if (fd >= 0) written = ::close(fd) == 0 && written;
  if (!written) throw InputError(message::cannot_write_checkpoint(path_, failure_reason(error)));
  saves.bytes += kRecordFrame + length;
}

void RunCheckpoint::replay(const Saves& saves,
                           const std::function<void(const std::vector<unsigned char>&)>& each) const {
  if (saves.bytes == 0) return;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(saves.path.c_str(), "rb"), std::fclose);
  // A length read from damaged bytes is then bounded by the file's own.
  struct stat info;
  if (!file || ::fstat(::fileno(file.get()), &info) != 0 || static_cast<std::uint64_t>(info.st_size) < saves.bytes)
    damaged(saves.path);
  std::vector<unsigned char> payload;
  for (std::uint64_t offset = 0; offset < saves.bytes;) {
    const std::uint64_t left = saves.bytes - offset;
    std::uint64_t length = 0;
    std::uint64_t digest = 0;
    if (left < kRecordFrame || !fully_read(file.get(), &length, sizeof length) || length > left - kRecordFrame)
      damaged(saves.path);
    payload.resize(static_cast<std::size_t>(length));
    if (!fully_read(file.get(), payload.data(), payload.size()) || !fully_read(file.get(), &digest, sizeof digest) ||
        digest != record_digest(saves, offset, payload))
      damaged(saves.path);
    try {
      each(payload);
    } catch (const Unpacker::Damaged&) {
      damaged(saves.path);
    }
    offset += kRecordFrame + length;
  }
}

// Of the run, the file and the place too: a record of another run, or moved
// within its file, is as damaged as one whose bytes changed.
std::uint64_t RunCheckpoint::record_digest(const Saves& saves, std::uint64_t offset,
                                           const std::vector<unsigned char>& payload) const {
  Fingerprint f;
  f.add(fingerprint_);
  f.add(saves.kind);
  f.add(offset);
  f.add(payload.data(), payload.size());
  return f.value();
}

bool RunCheckpoint::is_part(const std::string& checkpoint, const std::string& path) {
  const std::string list = resolved_place(checkpoint);
  const std::string file = resolved_place(path);
  if (file.size() <= list.size() || file.compare(0, list.size(), list) != 0) return false;
  const std::string suffix = file.substr(list.size());
  return suffix == kTemporary || suffix == kScores || suffix == kReplicates;
}

void RunCheckpoint::damaged(const std::string& what) const {
  throw InputError(message::damaged_checkpoint(path_, what));
}

}  // namespace vesk2
