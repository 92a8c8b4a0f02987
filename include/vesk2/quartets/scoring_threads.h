#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/scoring/three_splits.h"

namespace vesk2 {

struct ScoredQuartet {
  Quartet taxa;
  SplitValues scores;
  SplitValues weights;
  double sites = 0.0;
  // The row as the thread that scored it wrote it out, where a RowText was
  // given; valid while the row is handed on.
  std::string_view text;
};

// Writes a scored row out as text, appending it to the string; called on the
// thread that scored the row, so that the one that writes the rows in order
// only copies bytes.
using RowText = std::function<void(const ScoredQuartet& row, std::string& text)>;

// The scores of consecutive quartets of a set, with the sites each one's
// counts hold and, where the rows were written out as text, row i's text
// ending at text_ends[i].
struct ScoreRows {
  std::vector<SplitValues> scores;
  std::vector<double> sites;
  std::string text;
  std::vector<std::uint64_t> text_ends;

  std::size_t size() const { return scores.size(); }
  bool empty() const { return scores.empty(); }
  // The scores and sites alone, as a checkpoint keeps them.
  void add_scores(const ScoredQuartet& row) {
    scores.push_back(row.scores);
    sites.push_back(row.sites);
  }
  void add(const ScoredQuartet& row) {
    add_scores(row);
    if (row.text.empty()) return;
    text += row.text;
    text_ends.push_back(text.size());
  }
  // Row i as a ScoredQuartet of the given taxa, its text included.
  ScoredQuartet row(std::size_t i, const Quartet& taxa) const {
    ScoredQuartet scored{taxa, scores[i], split_weights(scores[i]), sites[i], {}};
    if (i < text_ends.size()) {
      const std::uint64_t start = i == 0 ? 0 : text_ends[i - 1];
      scored.text = std::string_view(text).substr(start, text_ends[i] - start);
    }
    return scored;
  }
  void append(const ScoreRows& rows) {
    scores.insert(scores.end(), rows.scores.begin(), rows.scores.end());
    sites.insert(sites.end(), rows.sites.begin(), rows.sites.end());
  }
  void clear() {
    scores.clear();
    sites.clear();
    text.clear();
    text_ends.clear();
  }
};

// How far scoring has got, reported from the calling thread.
class ScoringProgress {
 public:
  virtual ~ScoringProgress() = default;
  virtual void scored(std::uint64_t done, std::uint64_t total) = 0;
  // The first `done` were finished by an earlier run, before this one began.
  virtual void resumed(std::uint64_t /*done*/) {}
};

// Worker threads started once for a run. Each scoring hands its quartets out
// in blocks to them and to the calling thread, which writes the finished
// blocks in order while the others go on.
class ScoringThreads {
 public:
  // 1: no thread is started. Where fewer can be started, fewer work, to the
  // same results.
  explicit ScoringThreads(unsigned threads);
  ~ScoringThreads();
  ScoringThreads(const ScoringThreads&) = delete;
  ScoringThreads& operator=(const ScoringThreads&) = delete;

  // Scores the `count` quartets of `set` from `first` on and hands the
  // results to `write` on the calling thread, in the set's order, telling
  // `progress` (if given) as blocks are written. The first failure on any
  // thread stops the scoring before any later row is written, and is thrown.
  void score(const QuartetSet& set, std::uint64_t first, std::uint64_t count, const QuartetScoring& scoring,
             ScoringProgress* progress, const RowText* row_text,
             const std::function<void(const ScoredQuartet&)>& write);

 private:
  struct Job;
  // A block's rows and, where they are written out as they are scored,
  // their text, row i ending at ends[i].
  struct Block {
    std::vector<ScoredQuartet> rows;
    std::string text;
    std::vector<std::size_t> ends;
    void swap(Block& other) {
      rows.swap(other.rows);
      text.swap(other.text);
      ends.swap(other.ends);
    }
  };
  struct Scratch {
    std::unique_ptr<QuartetScorer> scorer;  // made for the job at hand
    std::vector<Quartet> quartets;
    Block block;
  };
  void serve();
  static void write_block(Block& block, const std::function<void(const ScoredQuartet&)>& write);
  bool score_next_block(Job& job, Scratch& scratch, std::unique_lock<std::mutex>& lock);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  Job* job_ = nullptr;
  std::uint64_t jobs_ = 0;
  bool stopping_ = false;
};

struct ScoringOptions {
  ScoringThreads* threads = nullptr;  // none: the calling thread alone
  ScoringProgress* progress = nullptr;
  const RowText* row_text = nullptr;  // none: rows are handed on without text
};

// Scores every quartet of `set` (or the `count` from `first` on) and hands
// the results to `write` on the calling thread, in the set's order, whatever
// the number of threads.
void score_quartets(const QuartetSet& set, const QuartetScoring& scoring, const ScoringOptions& options,
                    const std::function<void(const ScoredQuartet&)>& write);
void score_quartets(const QuartetSet& set, std::uint64_t first, std::uint64_t count, const QuartetScoring& scoring,
                    const ScoringOptions& options, const std::function<void(const ScoredQuartet&)>& write);

}  // namespace vesk2
