#pragma once

#include <exception>
#include <system_error>
#include <thread>

namespace vesk2 {

// Runs `second` on a thread of its own while `first` runs on this one, and
// returns when both are done. Where no thread can be started (a process
// limit, say), both run here, one after the other, to the same result. A
// failure of `first` is rethrown before one of `second`, so errors come in
// file order when the two work on halves of it.
template <typename First, typename Second>
void run_both(First first, Second second) {
  std::exception_ptr second_failure;
  auto run_second = [&] {
    try {
      second();
    } catch (...) {
      second_failure = std::current_exception();
    }
  };
  std::thread helper;
  try {
    helper = std::thread(run_second);
  } catch (const std::system_error&) {
    first();
    second();
    return;
  }
  try {
    first();
  } catch (...) {
    helper.join();
    throw;
  }
  helper.join();
  if (second_failure) std::rethrow_exception(second_failure);
}

}  // namespace vesk2
