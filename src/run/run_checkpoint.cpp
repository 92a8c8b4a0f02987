#include "vesk2/run/run_checkpoint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string_view>

#include "run/packing.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/io/file_writing.h"
#include "vesk2/io/write_place.h"

namespace vesk2 {
namespace {

// Version 2 keeps each replicate's best split of every quartet, where 1 kept
// whether it agreed with the run's.
constexpr char kFirstLine[] = "vesk2-quartets checkpoint 2";
constexpr char kAnyVersion[] = "vesk2-quartets checkpoint ";
constexpr std::uint64_t kSegmentMagic = 0x32746e696f706b63ULL;  // "ckpoint2"
constexpr char kScores[] = "scores";
constexpr char kReplicate[] = "replicate";
constexpr char kTemporary[] = ".tmp";

std::uint64_t mix(std::uint64_t state, std::uint64_t word) {
  state ^= word;
  state *= 0xbf58476d1ce4e5b9ULL;
  return state ^ (state >> 31);
}

std::uint64_t digest(const std::vector<unsigned char>& bytes) {
  Fingerprint f;
  f.add(bytes.data(), bytes.size());
  return f.value();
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

bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// ".KIND-K" as segment_path writes it, K a number without leading zeros.
bool is_segment_suffix(const std::string& suffix) {
  for (const std::string kind : {kScores, kReplicate}) {
    const std::string start = "." + kind + "-";
    if (suffix.rfind(start, 0) != 0) continue;
    const std::string k = suffix.substr(start.size());
    return !k.empty() && k.find_first_not_of("0123456789") == std::string::npos && (k == "0" || k[0] != '0');
  }
  return false;
}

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
    : path_(std::move(path)), list_(write_place(path_).path), fingerprint_(fingerprint) {
  if (exists(list_)) {
    read_list();
  } else {
    write_list();
  }
}

void RunCheckpoint::replay_scores(const std::function<void(const ScoreRows&)>& scores) const {
  for (std::size_t k = 0; k < score_segments_.size(); ++k) {
    const std::string path = segment_path(kScores, k);
    const std::vector<unsigned char> payload = read_segment(path, k);
    Unpacker reader(payload);
    try {
      ScoreRows saved;
      saved.scores = reader.get_all<SplitValues>();
      saved.sites = reader.get_all<double>();
      if (saved.size() != score_segments_[k] || saved.sites.size() != saved.size() || !reader.at_end()) damaged(path);
      scores(saved);
    } catch (const Unpacker::Damaged&) {
      damaged(path);
    }
  }
}

void RunCheckpoint::save_scores(const ScoreRows& scores) {
  if (scores.empty()) return;
  Packer payload;
  payload.put_all(scores.scores);
  payload.put_all(scores.sites);
  const std::uint64_t k = score_segments_.size();
  write_segment(segment_path(kScores, k), k, std::move(payload.bytes()));
  score_segments_.push_back(scores.size());
  scored_ += scores.size();
  write_list();
}

ReplicateResult RunCheckpoint::replicate(std::uint64_t r, std::uint64_t quartets) const {
  const std::string path = segment_path(kReplicate, r);
  const std::vector<unsigned char> payload = read_segment(path, r);
  Unpacker reader(payload);
  try {
    ReplicateResult saved;
    saved.tree = reader.get_tree();
    const auto saved_quartets = reader.get<std::uint64_t>();
    const std::vector<std::uint64_t> words = reader.get_all<std::uint64_t>();
    if (saved_quartets != quartets || words.size() != (quartets + kChoicesPerWord - 1) / kChoicesPerWord ||
        !reader.at_end())
      damaged(path);
    saved.best = unpacked_choices(words, static_cast<std::size_t>(quartets));
    return saved;
  } catch (const Unpacker::Damaged&) {
    damaged(path);
  }
}

void RunCheckpoint::save_replicate(const ReplicateResult& replicate) {
  Packer payload;
  payload.put_tree(replicate.tree);
  payload.put<std::uint64_t>(replicate.best.size());
  payload.put_all(packed_choices(replicate.best));
  write_segment(segment_path(kReplicate, replicates_), replicates_, std::move(payload.bytes()));
  ++replicates_;
  write_list();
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
  std::uint64_t count = 0;
  while (in >> word >> count && word == "scores") {
    score_segments_.push_back(count);
    scored_ += count;
  }
  if (word != "replicates" || in.fail()) damaged(path_);
  replicates_ = count;
  if (!(in >> std::ws).eof()) damaged(path_);
}

void RunCheckpoint::write_list() const {
  std::ostringstream out;
  out << kFirstLine << "\nfingerprint " << std::hex << fingerprint_ << std::dec << '\n';
  for (const std::uint64_t count : score_segments_) out << "scores " << count << '\n';
  out << "replicates " << replicates_ << '\n';
  const std::string text = out.str();
  replace_file(list_, std::vector<unsigned char>(text.begin(), text.end()));
}

std::string RunCheckpoint::segment_path(const char* kind, std::uint64_t k) const {
  return list_ + "." + kind + "-" + std::to_string(k);
}

std::vector<unsigned char> RunCheckpoint::read_segment(const std::string& path, std::uint64_t k) const {
  if (!exists(path)) damaged(path);
  const std::vector<unsigned char> bytes = read_whole_file(path);
  Unpacker reader(bytes);
  try {
    const bool ours = reader.get<std::uint64_t>() == kSegmentMagic && reader.get<std::uint64_t>() == fingerprint_ &&
                      reader.get<std::uint64_t>() == k;
    std::vector<unsigned char> payload = reader.get_all<unsigned char>();
    if (!ours || reader.get<std::uint64_t>() != digest(payload) || !reader.at_end()) damaged(path);
    return payload;
  } catch (const Unpacker::Damaged&) {
    damaged(path);
  }
}

void RunCheckpoint::write_segment(const std::string& path, std::uint64_t k, std::vector<unsigned char> payload) const {
  Packer segment;
  segment.put(kSegmentMagic);
  segment.put(fingerprint_);
  segment.put(k);
  segment.put_all(payload);
  segment.put(digest(payload));
  replace_file(path, segment.bytes());
}

bool RunCheckpoint::is_part(const std::string& checkpoint, const std::string& path) {
  const std::string list = resolved_place(checkpoint);
  const std::string file = resolved_place(path);
  if (file.size() <= list.size() || file.compare(0, list.size(), list) != 0) return false;
  std::string suffix = file.substr(list.size());
  if (ends_with(suffix, kTemporary)) suffix.resize(suffix.size() - std::strlen(kTemporary));
  return suffix.empty() || is_segment_suffix(suffix);
}

void RunCheckpoint::damaged(const std::string& what) const {
  throw InputError(message::damaged_checkpoint(path_, what));
}

}  // namespace vesk2
