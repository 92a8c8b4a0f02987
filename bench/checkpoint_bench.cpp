// Times a checkpoint's saves and their replay against the layout that
// checkpoints had before: each save a file of its own, written under a
// temporary name, flushed and renamed, then the list of every file rewritten
// the same way. The two take turns at going first, so that the disk's
// moods fall on both.
//
//   checkpoint_bench FOLDER [SAVES] [QUARTETS_PER_SAVE] [ROUNDS]
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "median.h"
#include "run/packing.h"
#include "vesk2/run/run_checkpoint.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void write_renamed(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || ::fsync(fd) != 0 ||
      ::close(fd) != 0 || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
}

// A save's file as checkpoints packed it: three words, the payload of the
// two counted vectors, and its digest.
std::string segment_bytes(const vesk2::ScoreRows& rows, std::uint64_t k) {
  vesk2::Packer payload;
  payload.put_all(rows.scores);
  payload.put_all(rows.sites);
  vesk2::Fingerprint digest;
  digest.add(payload.bytes().data(), payload.bytes().size());
  vesk2::Packer segment;
  segment.put(std::uint64_t{0x32746e696f706b63});
  segment.put(std::uint64_t{1});
  segment.put(k);
  segment.put_all(payload.bytes());
  segment.put(digest.value());
  return std::string(segment.bytes().begin(), segment.bytes().end());
}

void save_a_file_each(const std::string& list, const vesk2::ScoreRows& rows, int saves) {
  std::string listed = "vesk2-quartets checkpoint 2\nfingerprint 1\n";
  for (int k = 0; k < saves; ++k) {
    write_renamed(list + ".scores-" + std::to_string(k), segment_bytes(rows, static_cast<std::uint64_t>(k)));
    listed += "scores " + std::to_string(rows.size()) + "\n";
    write_renamed(list, listed + "replicates 0\n");
  }
}

std::uint64_t replay_a_file_each(const std::string& list, int saves) {
  std::uint64_t bytes = 0;
  for (int k = 0; k < saves; ++k) {
    std::ostringstream text;
    text << std::ifstream(list + ".scores-" + std::to_string(k), std::ios::binary).rdbuf();
    bytes += text.str().size();
  }
  return bytes;
}

int files_in(const std::string& folder) {
  int count = 0;
  DIR* dir = ::opendir(folder.c_str());
  while (const dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
  ::closedir(dir);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: checkpoint_bench FOLDER [SAVES] [QUARTETS_PER_SAVE] [ROUNDS]\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int saves = argc > 2 ? std::atoi(argv[2]) : 200;
  const int quartets = argc > 3 ? std::atoi(argv[3]) : 1024;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  vesk2::ScoreRows rows;
  for (int q = 0; q < quartets; ++q) {
    rows.scores.push_back({0.25f * static_cast<float>(q), 1.0f, 2.0f});
    rows.sites.push_back(1000.0 + q);
  }
  std::vector<double> old_save, new_save, old_replay, new_replay;
  int old_files = 0, new_files = 0;
  for (int round = 0; round < rounds; ++round) {
    const std::string old_folder = folder + "/a_file_each", new_folder = folder + "/appended";
    for (const std::string& dir : {old_folder, new_folder}) {
      if (std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()) != 0) return 1;
    }
    const auto save_old = [&] {
      const Clock::time_point start = Clock::now();
      save_a_file_each(old_folder + "/ck", rows, saves);
      old_save.push_back(seconds_since(start) / saves);
    };
    const auto save_new = [&] {
      const Clock::time_point start = Clock::now();
      vesk2::RunCheckpoint checkpoint(new_folder + "/ck", 1);
      for (int k = 0; k < saves; ++k) checkpoint.save_scores(rows);
      new_save.push_back(seconds_since(start) / saves);
    };
    if (round % 2 == 0) {
      save_old();
      save_new();
    } else {
      save_new();
      save_old();
    }
    old_files = files_in(old_folder);
    new_files = files_in(new_folder);
    Clock::time_point start = Clock::now();
    if (replay_a_file_each(old_folder + "/ck", saves) == 0) return 1;
    old_replay.push_back(seconds_since(start));
    start = Clock::now();
    std::uint64_t replayed = 0;
    vesk2::RunCheckpoint(new_folder + "/ck", 1).replay_scores([&](const vesk2::ScoreRows& r) { replayed += r.size(); });
    if (replayed != static_cast<std::uint64_t>(saves) * quartets) return 1;
    new_replay.push_back(seconds_since(start));
  }
  std::printf("%d saves of %d quartets, median of %d rounds\n", saves, quartets, rounds);
  std::printf("a file a save: %.3f ms a save, replay %.2f ms, %d files\n", 1e3 * median(old_save),
              1e3 * median(old_replay), old_files);
  std::printf("appended:      %.3f ms a save, replay %.2f ms, %d files\n", 1e3 * median(new_save),
              1e3 * median(new_replay), new_files);
  std::printf("appended / a file a save: saves %.2f, replay %.2f\n", median(new_save) / median(old_save),
              median(new_replay) / median(old_replay));
  std::system(("rm -rf '" + folder + "/a_file_each' '" + folder + "/appended'").c_str());
  return 0;
}
