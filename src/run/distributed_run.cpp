#include "vesk2/run/distributed_run.h"

#include <chrono>

#include "run/packing.h"

namespace vesk2 {
namespace {

using Clock = std::chrono::steady_clock;

// Saves at least a second apart, and further apart as the run grows (a
// twentieth of the time so far), so that a long run saves a few hundred
// times at most and loses at most a twentieth of its work.
class SaveClock {
 public:
  bool due() const {
    const Clock::time_point now = Clock::now();
    return now - last_ >= std::max<Clock::duration>(std::chrono::seconds(1), (now - start_) / 20);
  }
  void saved() { last_ = Clock::now(); }

 private:
  Clock::time_point start_ = Clock::now();
  Clock::time_point last_ = start_;
};

ScoreRows chunk_scores(const QuartetSet& set, std::uint64_t chunk, const QuartetScoring& scoring,
                       const ScoringOptions& options) {
  const std::uint64_t first = chunk * kQuartetsPerChunk;
  ScoreRows rows;
  ScoringOptions quiet = options;
  quiet.progress = nullptr;
  score_quartets(set, first, std::min(kQuartetsPerChunk, set.size() - first), scoring, quiet,
                 [&](const ScoredQuartet& row) { rows.add(row); });
  return rows;
}

std::vector<unsigned char> encode(const ScoreRows& rows) {
  Packer out;
  out.put_all(rows.scores);
  out.put_all(rows.sites);
  out.put_all(std::vector<char>(rows.text.begin(), rows.text.end()));
  out.put_all(rows.text_ends);
  return std::move(out.bytes());
}

std::vector<unsigned char> encode(const ReplicateResult& replicate) {
  Packer out;
  out.put_tree(replicate.tree);
  out.put_all(replicate.best);
  return std::move(out.bytes());
}

ScoreRows decode_scores(const std::vector<unsigned char>& bytes) {
  Unpacker in(bytes);
  ScoreRows rows;
  rows.scores = in.get_all<SplitValues>();
  rows.sites = in.get_all<double>();
  const std::vector<char> text = in.get_all<char>();
  rows.text.assign(text.begin(), text.end());
  rows.text_ends = in.get_all<std::uint64_t>();
  return rows;
}

ReplicateResult decode_replicate(const std::vector<unsigned char>& bytes) {
  Unpacker in(bytes);
  ReplicateResult replicate;
  replicate.tree = in.get_tree();
  replicate.best = in.get_all<std::int8_t>();
  return replicate;
}

std::uint64_t chunks_of(std::uint64_t quartets) { return (quartets + kQuartetsPerChunk - 1) / kQuartetsPerChunk; }

// Tells progress of each finished chunk on rank 0 and saves what is
// finished, now and then and at the end.
class ChunkSaver {
 public:
  ChunkSaver(RunCheckpoint* checkpoint, ScoringProgress* progress, std::uint64_t quartets)
      : checkpoint_(checkpoint), progress_(progress), quartets_(quartets) {}

  // `scores` follow the `start` quartets finished before this run and
  // those added since.
  void add(const ScoreRows& scores, std::uint64_t start) {
    written_ += scores.size();
    if (progress_ != nullptr) progress_->scored(start + written_, quartets_);
    if (checkpoint_ == nullptr) return;
    unsaved_.append(scores);
    if (clock_.due() || start + written_ == quartets_) {
      checkpoint_->save_scores(unsaved_);
      unsaved_.clear();
      clock_.saved();
    }
  }
  std::uint64_t written() const { return written_; }

 private:
  RunCheckpoint* checkpoint_;
  ScoringProgress* progress_;
  std::uint64_t quartets_;
  std::uint64_t written_ = 0;
  ScoreRows unsaved_;
  SaveClock clock_;
};

// Hands rank 0's rows to `write`, the quartets taken from the set in the
// scores' order from `first` on.
class RowWriter {
 public:
  RowWriter(const QuartetSet& set, const std::function<void(const ScoredQuartet&)>& write) : set_(set), write_(write) {}
  void write(const ScoreRows& rows) {
    set_.take(next_, rows.size(), quartets_);
    for (std::size_t i = 0; i < rows.size(); ++i) write_(rows.row(i, quartets_[i]));
    next_ += rows.size();
  }
  std::uint64_t written() const { return next_; }

 private:
  const QuartetSet& set_;
  const std::function<void(const ScoredQuartet&)>& write_;
  std::uint64_t next_ = 0;
  std::vector<Quartet> quartets_;
};

// Progress over the quartets of every replicate, reported as one count.
class ReplicatesProgress final : public ScoringProgress {
 public:
  ReplicatesProgress(ScoringProgress* whole, std::uint64_t replicates, std::uint64_t quartets)
      : whole_(whole), replicates_(replicates), quartets_(quartets) {}
  void start(std::uint64_t replicate) { replicate_ = replicate; }
  void scored(std::uint64_t done, std::uint64_t) override {
    if (whole_ != nullptr) whole_->scored(replicate_ * quartets_ + done, replicates_ * quartets_);
  }
  void resumed_replicates(std::uint64_t replicates) {
    if (whole_ != nullptr) whole_->resumed(replicates * quartets_);
  }

 private:
  ScoringProgress* whole_;
  std::uint64_t replicates_;
  std::uint64_t quartets_;
  std::uint64_t replicate_ = 0;
};

}  // namespace

void DistributedRun::score(const QuartetSet& set, const QuartetScoring& scoring, const ScoringOptions& options,
                           const std::function<void(const ScoredQuartet&)>& write) {
  const std::uint64_t saved = ranks_.value_of_first(checkpoint_ != nullptr ? checkpoint_->scored() : 0);
  RowWriter rows(set, write);
  if (first() && saved > 0) checkpoint_->replay_scores([&](const ScoreRows& scores) { rows.write(scores); });
  ChunkSaver saver(checkpoint_, options.progress, set.size());
  const std::uint64_t chunks = chunks_of(set.size());
  const std::uint64_t start = std::min(set.size(), chunks_of(saved) * kQuartetsPerChunk);
  if (options.progress != nullptr && start > 0) options.progress->resumed(start);
  if (ranks_.count() == 1) {
    // One scoring from the first unsaved chunk to the end keeps every
    // thread busy to the last quartet.
    ScoreRows chunk;
    ScoringOptions quiet = options;
    quiet.progress = nullptr;
    score_quartets(set, start, set.size() - start, scoring, quiet, [&](const ScoredQuartet& row) {
      write(row);
      chunk.add_scores(row);
      if (chunk.size() == kQuartetsPerChunk || start + saver.written() + chunk.size() == set.size()) {
        saver.add(chunk, start);
        chunk.clear();
      }
    });
    return;
  }
  for (std::uint64_t c = chunks_of(saved); c < chunks; ++c) {
    const bool mine = owner(c) == ranks_.rank();
    if (!first()) {
      if (mine) ranks_.send_to_first(encode(chunk_scores(set, c, scoring, options)));
      continue;
    }
    const ScoreRows scores =
        mine ? chunk_scores(set, c, scoring, options) : decode_scores(ranks_.receive_from(owner(c)));
    rows.write(scores);
    saver.add(scores, start);
  }
}

BootstrapResult DistributedRun::bootstrap(const QuartetSet& set, std::size_t taxon_count,
                                          const ReweightedScoring& scoring, const TaxonAlignment& alignment,
                                          const BootstrapOptions& options,
                                          const std::function<void(const ReplicateResult&)>& each) {
  const std::uint64_t saved = ranks_.value_of_first(checkpoint_ != nullptr ? checkpoint_->replicates() : 0);
  BootstrapResult result;
  ReplicatesProgress progress(options.scoring.progress, options.replicates, set.size());
  BootstrapOptions local = options;
  local.scoring.progress = first() ? &progress : nullptr;
  const auto add = [&](ReplicateResult replicate) {
    if (each) each(replicate);
    result.choices.add(replicate.best);
    result.trees.push_back(std::move(replicate.tree));
  };
  if (first()) {
    result.choices = SplitChoices(set.size(), options.replicates);
    if (saved > 0) {
      checkpoint_->replay_replicates(set.size(), add);
      progress.resumed_replicates(saved);
    }
  }
  for (std::uint64_t r = saved; r < options.replicates; ++r) {
    const bool mine = owner(r) == ranks_.rank();
    progress.start(r);
    if (!first()) {
      if (mine) ranks_.send_to_first(encode(score_replicate(set, taxon_count, scoring, alignment, r, local)));
      continue;
    }
    ReplicateResult replicate = mine ? score_replicate(set, taxon_count, scoring, alignment, r, local)
                                     : decode_replicate(ranks_.receive_from(owner(r)));
    if (checkpoint_ != nullptr) checkpoint_->save_replicate(replicate);
    add(std::move(replicate));
    progress.scored(set.size(), set.size());
  }
  return result;
}

}  // namespace vesk2
