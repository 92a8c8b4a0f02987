#include "vesk2/quartets/set_scorer.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace vesk2 {
namespace {

// Quartets a thread takes at a time, and blocks scored between two writes.
constexpr std::size_t kBlock = 64;
constexpr std::size_t kBlocksPerThread = 32;

class Batch {
 public:
  Batch(const QuartetSet& set, const QuartetCounts& counts, int partitions, std::uint64_t first, std::uint64_t quartets)
      : set_(set),
        counts_(counts),
        partitions_(partitions),
        first_(first),
        end_(first + quartets),
        results_(static_cast<std::size_t>((quartets + kBlock - 1) / kBlock)) {}

  // Scores blocks until none is left; the first failure stops every thread.
  void work() {
    std::vector<Quartet> quartets;
    for (std::size_t b = next_++; b < results_.size() && !failed_; b = next_++) {
      try {
        const std::uint64_t from = first_ + b * kBlock;
        set_.take(from, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end_ - from)), quartets);
        for (const Quartet& q : quartets) {
          const SplitValues scores = score_splits(counts_(q), partitions_);
          results_[b].push_back({q, scores, split_weights(scores)});
        }
      } catch (...) {
        std::lock_guard<std::mutex> lock(failure_mutex_);
        if (!failure_) failure_ = std::current_exception();
        failed_ = true;
      }
    }
  }

  void rethrow_failure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

  const std::vector<std::vector<ScoredQuartet>>& results() const { return results_; }

 private:
  const QuartetSet& set_;
  const QuartetCounts& counts_;
  int partitions_;
  std::uint64_t first_;
  std::uint64_t end_;
  std::vector<std::vector<ScoredQuartet>> results_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> failed_{false};
  std::mutex failure_mutex_;
  std::exception_ptr failure_;
};

// Runs the batch on this thread and up to threads-1 more; where no thread can
// be started, this one does all the work, to the same result.
void run_batch(Batch& batch, unsigned threads) {
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back([&batch] { batch.work(); });
    } catch (const std::system_error&) {
      break;
    }
  }
  batch.work();
  for (std::thread& helper : helpers) helper.join();
  batch.rethrow_failure();
}

}  // namespace

void score_quartets(const QuartetSet& set, const QuartetCounts& counts, const ScoringOptions& options,
                    const std::function<void(const ScoredQuartet&)>& write) {
  score_quartets(set, 0, set.size(), counts, options, write);
}

void score_quartets(const QuartetSet& set, std::uint64_t first, std::uint64_t count, const QuartetCounts& counts,
                    const ScoringOptions& options, const std::function<void(const ScoredQuartet&)>& write) {
  const unsigned threads = std::max(1u, options.threads);
  const std::uint64_t per_batch = std::uint64_t{kBlock} * kBlocksPerThread * threads;
  for (std::uint64_t done = 0; done < count; done += per_batch) {
    const std::uint64_t quartets = std::min(per_batch, count - done);
    Batch batch(set, counts, options.partitions, first + done, quartets);
    run_batch(batch, threads);
    for (const auto& block : batch.results()) {
      for (const ScoredQuartet& row : block) write(row);
    }
    if (options.progress != nullptr) options.progress->scored(done + quartets, count);
  }
}

}  // namespace vesk2
