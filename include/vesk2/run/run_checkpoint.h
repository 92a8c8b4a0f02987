#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/tree/replicates.h"
#include "vesk2/tree/tree.h"

namespace vesk2 {

// A 64-bit digest of everything that decides a run's results, so that a
// checkpoint is only ever resumed by the run that wrote it.
class Fingerprint {
 public:
  void add(const void* data, std::size_t n);
  void add(std::uint64_t value);
  void add(const std::string& text);
  std::uint64_t value() const { return state_; }

 private:
  std::uint64_t state_ = 0x9e3779b97f4a7c15ULL;
};

// The finished work of a run, kept in `path` (a small list of what is
// saved) and in files beside it named path.scores-K and path.replicate-K.
// Every file is written under a temporary name and renamed, and the list
// last, so that a run killed at any moment leaves the checkpoint as it was
// after its last save. A `path` that is a symbolic link stays one: its files
// are those beside the file it leads to.
class RunCheckpoint {
 public:
  // Resumes from `path` when it exists, else starts it. Throws InputError,
  // naming the file, when it is not a checkpoint, belongs to a run with
  // another fingerprint, is damaged, or cannot be written.
  RunCheckpoint(std::string path, std::uint64_t fingerprint);

  // The quartets whose scores are saved: the first ones of the set.
  std::uint64_t scored() const { return scored_; }
  // Hands the saved scores to `scores` in the set's order, as they were saved.
  void replay_scores(const std::function<void(const ScoreRows&)>& scores) const;
  // Saves the scores of the quartets that follow those saved.
  void save_scores(const ScoreRows& scores);

  // The replicates saved: the first ones, in order.
  std::uint64_t replicates() const { return replicates_; }
  // Replicate r of a set of `quartets` quartets: damaged where it holds
  // another number of them.
  ReplicateResult replicate(std::uint64_t r, std::uint64_t quartets) const;
  // Saves the replicate's tree and the best split of each quartet, in two
  // bits, as the counts of the splits chosen and the picture need it.
  void save_replicate(const ReplicateResult& replicate);

  // Whether `path` is one of the files beside the list of a checkpoint at
  // `checkpoint`, as files are compared: a part, or the temporary of a part
  // or of the list.
  static bool is_part(const std::string& checkpoint, const std::string& path);

 private:
  void read_list();
  void write_list() const;
  std::string segment_path(const char* kind, std::uint64_t k) const;
  std::vector<unsigned char> read_segment(const std::string& path, std::uint64_t k) const;
  void write_segment(const std::string& path, std::uint64_t k, std::vector<unsigned char> payload) const;
  [[noreturn]] void damaged(const std::string& what) const;

  std::string path_;
  std::string list_;  // where path_ leads
  std::uint64_t fingerprint_;
  std::vector<std::uint64_t> score_segments_;  // quartets in each
  std::uint64_t scored_ = 0;
  std::uint64_t replicates_ = 0;
};

}  // namespace vesk2
