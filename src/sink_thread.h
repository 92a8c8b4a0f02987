#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "vesk2/byte_source.h"

namespace vesk2 {

// Hands blocks to a sink on a thread of its own, in order, so that indexing
// runs alongside decompression instead of after each block of it. The blocks
// must stay in place until finish() has returned. Without a thread (none
// allowed, or none to be had) each block goes to the sink as it is pushed.
class SinkThread {
 public:
  SinkThread(const BlockSink& sink, bool own_thread);
  SinkThread(const SinkThread&) = delete;
  SinkThread& operator=(const SinkThread&) = delete;
  ~SinkThread() { stop(); }

  // Rethrows a failure of the sink on an earlier block.
  void push(const char* data, std::size_t n);
  // Waits until the sink has taken every block; rethrows its failure.
  void finish();

 private:
  void stop();
  void run();

  const BlockSink& sink_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<const char*, std::size_t>> blocks_;
  bool closed_ = false;
  std::exception_ptr failure_;
  std::thread worker_;
};

}  // namespace vesk2
