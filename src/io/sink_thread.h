#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "vesk2/io/byte_source.h"

namespace vesk2 {

// Hands blocks to a sink on a thread of its own, in order, so that indexing
// runs alongside decompression instead of after each block of it. A block
// must stay in place until the sink is done with it: until finish() has
// returned, or, with at most k blocks pending, until k more have been pushed.
// Without a thread (none allowed, or none to be had) each block goes to the
// sink as it is pushed.
class SinkThread {
 public:
  static constexpr std::size_t kUnbounded = ~std::size_t{0};

  SinkThread(const BlockSink& sink, bool own_thread, std::size_t most_pending = kUnbounded);
  SinkThread(const SinkThread&) = delete;
  SinkThread& operator=(const SinkThread&) = delete;
  ~SinkThread() { stop(); }

  // Waits while most_pending blocks are with the sink. Rethrows a failure of
  // the sink on an earlier block.
  void push(const char* data, std::size_t n);
  // Waits until the sink has taken every block; rethrows its failure.
  void finish();

 private:
  void stop();
  void run();

  const BlockSink& sink_;
  std::size_t most_pending_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::condition_variable taken_;
  std::deque<std::pair<const char*, std::size_t>> blocks_;
  std::size_t pending_ = 0;  // queued or with the sink
  bool closed_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace vesk2
