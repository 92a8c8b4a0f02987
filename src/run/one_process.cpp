#include <cstdlib>
#include <stdexcept>

#include "vesk2/run/ranks.h"

namespace vesk2 {

void OneProcess::send_to_first(const std::vector<unsigned char>&) {
  throw std::logic_error("a single process has no other rank to send to");
}

std::vector<unsigned char> OneProcess::receive_from(int) {
  throw std::logic_error("a single process has no other rank to receive from");
}

void OneProcess::stop_all() { std::exit(1); }

}  // namespace vesk2
