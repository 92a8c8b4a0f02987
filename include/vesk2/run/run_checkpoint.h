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

// The finished work of a run, kept in three files whatever its length: a
// small list at `path`, written under a temporary name and renamed, and
// path.scores and path.replicates, to which each save appends a record (its
// length, its bytes and their digest). The list tells how many bytes of each
// are saved and is renamed only once the appended bytes are on the disk, so
// that a run killed at any moment, in an append too, leaves the checkpoint as
// it was after its last save: bytes past the listed length are cut off when
// it resumes. A `path` that is a symbolic link stays one: its files are
// those beside the file it leads to.
class RunCheckpoint {
 public:
  // Resumes from `path` when it exists, else starts it. Throws InputError,
  // naming the file, when it is not a checkpoint, belongs to a run with
  // another fingerprint or format, or cannot be written.
  RunCheckpoint(std::string path, std::uint64_t fingerprint);

  // The quartets whose scores are saved: the first ones of the set.
  std::uint64_t scored() const { return scored_; }
  // Hands the saved scores to `scores` in the set's order, as they were
  // saved; throws InputError, naming the file, where they are damaged.
  void replay_scores(const std::function<void(const ScoreRows&)>& scores) const;
  // Saves the scores of the quartets that follow those saved.
  void save_scores(const ScoreRows& scores);

  // The replicates saved: the first ones, in order.
  std::uint64_t replicates() const { return replicates_; }
  // Hands the saved replicates of a set of `quartets` quartets to `each`, in
  // order: damaged where one holds another number of them.
  void replay_replicates(std::uint64_t quartets, const std::function<void(ReplicateResult)>& each) const;
  // Saves the replicate's tree and the best split of each quartet, in two
  // bits, as the counts of the splits chosen and the picture need it.
  void save_replicate(const ReplicateResult& replicate);

  // Removes every file of the checkpoint, the list first: a run stopped in
  // between then starts afresh instead of finding its saves gone.
  void remove() const;

  // Whether `path` is one of the files of a checkpoint at `checkpoint` other
  // than its list, as files are compared: the list's temporary or a file of
  // saves.
  static bool is_part(const std::string& checkpoint, const std::string& path);

 private:
  // A file of appended records, of which the first `bytes` are saved.
  struct Saves {
    std::string path;
    std::uint64_t kind;  // in each record's digest, so that the two files cannot stand in for each other
    std::uint64_t bytes = 0;
  };

  void read_list();
  void write_list() const;
  void cut_to_the_saved(const Saves& saves) const;
  void append(Saves& saves, const std::vector<unsigned char>& payload);
  void replay(const Saves& saves, const std::function<void(const std::vector<unsigned char>&)>& each) const;
  std::uint64_t record_digest(const Saves& saves, std::uint64_t offset,
                              const std::vector<unsigned char>& payload) const;
  [[noreturn]] void damaged(const std::string& what) const;

  std::string path_;
  std::string list_;  // where path_ leads
  std::uint64_t fingerprint_;
  Saves score_saves_;
  Saves replicate_saves_;
  std::uint64_t scored_ = 0;
  std::uint64_t replicates_ = 0;
};

}  // namespace vesk2
