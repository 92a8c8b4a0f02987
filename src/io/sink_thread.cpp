/*
 * Passes blocks to the sink directly on the caller's thread, or through a queue that one worker
 * empties in order. One mutex guards the state both threads share; changed_ wakes the worker,
 * taken_ a push waiting for room.
 */
#include "io/sink_thread.h"

#include <system_error>

namespace vesk2 {

// The worker starts last, once the rest is built.
SinkThread::SinkThread(const BlockSink& sink, bool own_thread, std::size_t most_pending)
    : sink_(sink), most_pending_(most_pending) {
  if (!own_thread) return;
  try {
    worker_ = std::thread([this] { run(); });
  } catch (const std::system_error&) {
    // the blocks go to the sink on this thread
  }
}

void SinkThread::push(const char* data, std::size_t n) {
  if (!worker_.joinable()) {
    sink_(data, n);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  blocks_.emplace_back(data, n);
  ++pending_;
  changed_.notify_one();
  // A failure must end the wait too, since the worker has then returned and will not lower
  // pending_ again.
  taken_.wait(lock, [this] { return pending_ < most_pending_ || failure_; });
}

void SinkThread::finish() {
  stop();
  if (failure_) std::rethrow_exception(failure_);
}

void SinkThread::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
    changed_.notify_one();
  }
  if (worker_.joinable()) worker_.join();
}

void SinkThread::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return closed_ || !blocks_.empty(); });
    // Closing alone does not end the loop: blocks still queued go to the sink first.
    if (blocks_.empty()) return;
    const auto [data, n] = blocks_.front();
    blocks_.pop_front();
    lock.unlock();
    try {
      sink_(data, n);
    } catch (...) {
      lock.lock();
      failure_ = std::current_exception();
      taken_.notify_one();
      return;
    }
    lock.lock();
    --pending_;
    taken_.notify_one();
  }
}

}  // namespace vesk2
