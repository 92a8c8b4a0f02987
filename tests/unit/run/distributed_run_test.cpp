#include "vesk2/run/distributed_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include "vesk2/counting/site_matrix.h"
#include "vesk2/quartets/simplex_plot.h"
#include "vesk2/tree/newick.h"

namespace vesk2 {
namespace {

// K ranks as K threads of one process, each sending to rank 0 through a
// queue of its own, as MPI keeps one sender's messages in order.
class Hub {
 public:
  explicit Hub(int count) : to_first_(static_cast<std::size_t>(count)), from_first_(static_cast<std::size_t>(count)) {}

  void send(int from, std::vector<unsigned char> bytes) {
    push(to_first_[static_cast<std::size_t>(from)], std::move(bytes));
  }
  std::vector<unsigned char> receive(int from) { return pop(to_first_[static_cast<std::size_t>(from)]); }
  void tell(int to, std::uint64_t value) { push(from_first_[static_cast<std::size_t>(to)], value); }
  std::uint64_t hear(int rank) { return pop(from_first_[static_cast<std::size_t>(rank)]); }

 private:
  template <typename T>
  void push(std::deque<T>& queue, T value) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue.push_back(std::move(value));
    arrived_.notify_all();
  }
  template <typename T>
  T pop(std::deque<T>& queue) {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait(lock, [&] { return !queue.empty(); });
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
  }

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::deque<std::vector<unsigned char>>> to_first_;
  std::vector<std::deque<std::uint64_t>> from_first_;
};

class ThreadRank final : public Ranks {
 public:
  ThreadRank(Hub& hub, int rank, int count) : hub_(hub), rank_(rank), count_(count) {}
  int rank() const override { return rank_; }
  int count() const override { return count_; }
  void send_to_first(const std::vector<unsigned char>& bytes) override { hub_.send(rank_, bytes); }
  std::vector<unsigned char> receive_from(int from) override { return hub_.receive(from); }
  std::uint64_t value_of_first(std::uint64_t value) override {
    if (rank_ != 0) return hub_.hear(rank_);
    for (int r = 1; r < count_; ++r) hub_.tell(r, value);
    return value;
  }
  int first_failing(bool) override { throw std::logic_error("not used by the run"); }
  void stop_all() override { throw std::logic_error("not used by the run"); }

 private:
  Hub& hub_;
  int rank_;
  int count_;
};

SiteMatrix random_matrix(std::size_t taxa, std::size_t sites) {
  std::mt19937 generator(17);
  std::vector<std::string> sequences(taxa), names(taxa);
  for (std::size_t t = 0; t < taxa; ++t) {
    names[t] = "t" + std::to_string(t);
    // Copies of one sequence with a few changes, so that the trees are not all ties.
    sequences[t] = t == 0 ? std::string() : sequences[generator() % t];
    sequences[t].resize(sites, 'A');
    for (char& base : sequences[t]) {
      if (t == 0 || generator() % 4 == 0) base = "ACGT"[generator() % 4];
    }
  }
  return SiteMatrix::from_sequences(sequences, names, "random.fa");
}

struct Outcome {
  std::vector<std::pair<Quartet, SplitValues>> rows;
  std::vector<std::string> trees;
  std::vector<std::uint64_t> choices;  // per quartet, the replicates choosing 12|34, 13|24, 14|23 and a tie
  std::string picture;                 // of the replicates' shares
};

// Runs the scoring and the replicates on `ranks` threads; what rank 0 got.
Outcome run_on(int ranks, const SiteMatrix& matrix, const QuartetSet& set, RunCheckpoint* checkpoint) {
  const ReweightedScoring reweighted = [&](const std::vector<std::uint64_t>& weights) {
    return counts_scoring([&matrix, weights](const Quartet& q) { return matrix.quartet_counts(q, weights); }, 1);
  };
  const std::unique_ptr<QuartetScoring> scoring = reweighted(matrix.weights());
  std::vector<std::string> names;
  for (std::size_t t = 0; t < matrix.taxa(); ++t) names.push_back("t" + std::to_string(t));
  const TaxonAlignment alignment(names, "test.fa", matrix);
  Hub hub(ranks);
  Outcome outcome;
  const auto rank_work = [&](int rank) {
    ThreadRank me(hub, rank, ranks);
    DistributedRun run(me, rank == 0 ? checkpoint : nullptr);
    ScoringThreads threads(2);
    run.score(set, *scoring, {&threads, nullptr},
              [&](const ScoredQuartet& row) { outcome.rows.emplace_back(row.taxa, row.scores); });
    const BootstrapResult replicates =
        run.bootstrap(set, matrix.taxa(), reweighted, alignment, {3, 5, QuartetWeighting::kBest, {}});
    if (rank != 0) return;
    for (const Tree& tree : replicates.trees) outcome.trees.push_back(write_newick(tree, names));
    EXPECT_EQ(replicates.choices.replicates(), 3u);
    EXPECT_EQ(replicates.choices.quartets(), set.size());
    SimplexPlot plot;
    for (std::uint64_t q = 0; q < replicates.choices.quartets(); ++q) {
      for (const int split : {0, 1, 2, -1}) outcome.choices.push_back(replicates.choices.chose(q, split));
      plot.add(replicates.choices.shares(q));
    }
    outcome.picture = plot.svg("support");
  };
  std::vector<std::thread> others;
  for (int rank = 1; rank < ranks; ++rank) others.emplace_back(rank_work, rank);
  rank_work(0);
  for (std::thread& other : others) other.join();
  return outcome;
}

void expect_same(const Outcome& a, const Outcome& b) {
  ASSERT_EQ(a.rows.size(), b.rows.size());
  for (std::size_t i = 0; i < a.rows.size(); ++i) {
    EXPECT_EQ(a.rows[i].first, b.rows[i].first) << "row " << i;
    EXPECT_EQ(0, std::memcmp(a.rows[i].second.data(), b.rows[i].second.data(), sizeof(SplitValues))) << "row " << i;
  }
  EXPECT_EQ(a.trees, b.trees);
  EXPECT_EQ(a.choices, b.choices);
  EXPECT_EQ(a.picture, b.picture);
}

class DistributedRunTest : public testing::Test {
 protected:
  void TearDown() override {
    for (const char* suffix : {"", ".tmp", ".scores", ".replicates"}) {
      std::remove((path_ + suffix).c_str());
    }
  }
  // Three chunks, the last one short.
  const SiteMatrix matrix_ = random_matrix(18, 40);
  const QuartetSet set_ = QuartetSet::random(18, 2 * kQuartetsPerChunk + 100, 3);
  const std::string path_ = testing::TempDir() + "vesk2_distributed_" + std::to_string(::getpid());
};

TEST_F(DistributedRunTest, GivesRankZeroTheSameForAnyNumberOfRanks) {
  const Outcome alone = run_on(1, matrix_, set_, nullptr);
  ASSERT_EQ(alone.rows.size(), set_.size());
  ASSERT_EQ(alone.trees.size(), 3u);
  std::vector<Quartet> quartets;
  set_.take(0, static_cast<std::size_t>(set_.size()), quartets);
  for (std::size_t i = 0; i < quartets.size(); ++i) ASSERT_EQ(alone.rows[i].first, quartets[i]);
  for (const int ranks : {3, 5}) {
    SCOPED_TRACE(std::to_string(ranks) + " ranks");
    expect_same(alone, run_on(ranks, matrix_, set_, nullptr));
  }
}

// A checkpoint of one chunk and one replicate, as a run stopped early
// leaves it, resumed on three ranks.
TEST_F(DistributedRunTest, ResumesAStoppedRunOnOtherRanks) {
  Outcome alone;
  ReplicateResult first_replicate;
  {
    RunCheckpoint whole(path_, 99);
    alone = run_on(1, matrix_, set_, &whole);
    std::vector<ReplicateResult> saved;
    whole.replay_replicates(set_.size(), [&](ReplicateResult replicate) { saved.push_back(std::move(replicate)); });
    first_replicate = saved.at(0);
  }
  TearDown();
  {
    RunCheckpoint stopped(path_, 99);
    ScoreRows first_chunk;
    for (std::size_t i = 0; i < kQuartetsPerChunk; ++i) {
      first_chunk.scores.push_back(alone.rows[i].second);
      first_chunk.sites.push_back(static_cast<double>(matrix_.sites()));
    }
    stopped.save_scores(first_chunk);
    stopped.save_replicate(first_replicate);
  }
  RunCheckpoint resumed(path_, 99);
  expect_same(alone, run_on(3, matrix_, set_, &resumed));
  EXPECT_EQ(resumed.scored(), set_.size());
  EXPECT_EQ(resumed.replicates(), 3u);
  RunCheckpoint finished(path_, 99);
  expect_same(alone, run_on(2, matrix_, set_, &finished));
}

}  // namespace
}  // namespace vesk2
