#include "vesk2/quartets/scoring_threads.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

namespace vesk2 {
namespace {

// Quartets a thread takes at a time, and blocks that may be scored ahead of
// the writing for each thread.
constexpr std::size_t kBlock = 64;
constexpr std::size_t kBlocksAheadPerThread = 16;

}  // namespace

struct ScoringThreads::Job {
  Job(const QuartetSet& quartets, std::uint64_t from, std::uint64_t quartet_count, const QuartetScoring& scorer_maker,
      const RowText* text_of_row, unsigned threads)
      : set(quartets),
        first(from),
        count(quartet_count),
        scoring(scorer_maker),
        row_text(text_of_row),
        blocks((quartet_count + kBlock - 1) / kBlock),
        window(kBlocksAheadPerThread * threads),
        slots(window),
        ready(window, false) {}

  bool can_take() const { return !failure && next < blocks && next < written + window; }

  const QuartetSet& set;
  std::uint64_t first;
  std::uint64_t count;
  const QuartetScoring& scoring;
  const RowText* row_text;
  std::uint64_t blocks;
  std::uint64_t window;
  // Block b is scored into slot b mod window. Guarded by the mutex, as is
  // everything below.
  std::vector<Block> slots;
  std::vector<bool> ready;
  std::uint64_t next = 0;
  std::uint64_t written = 0;
  unsigned working = 0;
  std::exception_ptr failure;
};

ScoringThreads::ScoringThreads(unsigned threads) {
  for (unsigned t = 1; t < threads; ++t) {
    try {
      threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

ScoringThreads::~ScoringThreads() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ScoringThreads::serve() {
  std::unique_lock<std::mutex> lock(mutex_);
  std::uint64_t joined = 0;
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || (job_ != nullptr && jobs_ != joined); });
    if (stopping_) return;
    joined = jobs_;
    Job& job = *job_;
    ++job.working;
    Scratch scratch;
    while (!job.failure && job.next < job.blocks) {
      if (!score_next_block(job, scratch, lock)) changed_.wait(lock);
    }
    --job.working;
    changed_.notify_all();
  }
}

// Scores the next block, if one may be taken, with the lock released
// meanwhile.
bool ScoringThreads::score_next_block(Job& job, Scratch& scratch, std::unique_lock<std::mutex>& lock) {
  if (!job.can_take()) return false;
  const std::uint64_t block = job.next++;
  const std::size_t slot = static_cast<std::size_t>(block % job.window);
  scratch.block.swap(job.slots[slot]);
  lock.unlock();
  std::exception_ptr failure;
  try {
    if (!scratch.scorer) scratch.scorer = job.scoring.scorer();
    const std::uint64_t from = job.first + block * kBlock;
    job.set.take(from, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, job.first + job.count - from)),
                 scratch.quartets);
    Block& scored = scratch.block;
    scored.rows.clear();
    scored.text.clear();
    scored.ends.clear();
    for (const Quartet& q : scratch.quartets) {
      const QuartetScore score = scratch.scorer->score(q);
      scored.rows.push_back({q, score.scores, split_weights(score.scores), score.sites, {}});
      if (job.row_text == nullptr) continue;
      (*job.row_text)(scored.rows.back(), scored.text);
      scored.ends.push_back(scored.text.size());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  scratch.block.swap(job.slots[slot]);
  job.ready[slot] = true;
  if (failure && !job.failure) job.failure = failure;
  changed_.notify_all();
  return true;
}

void ScoringThreads::score(const QuartetSet& set, std::uint64_t first, std::uint64_t count,
                           const QuartetScoring& scoring, ScoringProgress* progress, const RowText* row_text,
                           const std::function<void(const ScoredQuartet&)>& write) {
  Job job(set, first, count, scoring, row_text, static_cast<unsigned>(threads_.size()) + 1);
  Scratch scratch;
  Block written;
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &job;
  ++jobs_;
  changed_.notify_all();
  while (job.written < job.blocks && !job.failure) {
    const std::size_t slot = static_cast<std::size_t>(job.written % job.window);
    if (!job.ready[slot]) {
      if (!score_next_block(job, scratch, lock)) changed_.wait(lock);
      continue;
    }
    written.swap(job.slots[slot]);
    job.ready[slot] = false;
    ++job.written;
    changed_.notify_all();
    lock.unlock();
    std::exception_ptr failure;
    try {
      write_block(written, write);
      if (progress != nullptr) progress->scored(std::min(count, job.written * kBlock), count);
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !job.failure) job.failure = failure;
  }
  changed_.notify_all();
  changed_.wait(lock, [&] { return job.working == 0; });
  job_ = nullptr;
  if (job.failure) std::rethrow_exception(job.failure);
}

void ScoringThreads::write_block(Block& block, const std::function<void(const ScoredQuartet&)>& write) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < block.rows.size(); ++i) {
    ScoredQuartet& row = block.rows[i];
    if (!block.ends.empty()) {
      row.text = std::string_view(block.text).substr(start, block.ends[i] - start);
      start = block.ends[i];
    }
    write(row);
  }
}

void score_quartets(const QuartetSet& set, const QuartetScoring& scoring, const ScoringOptions& options,
                    const std::function<void(const ScoredQuartet&)>& write) {
  score_quartets(set, 0, set.size(), scoring, options, write);
}

void score_quartets(const QuartetSet& set, std::uint64_t first, std::uint64_t count, const QuartetScoring& scoring,
                    const ScoringOptions& options, const std::function<void(const ScoredQuartet&)>& write) {
  if (options.threads != nullptr) {
    return options.threads->score(set, first, count, scoring, options.progress, options.row_text, write);
  }
  ScoringThreads alone(1);
  alone.score(set, first, count, scoring, options.progress, options.row_text, write);
}

}  // namespace vesk2
