/*
 * Starts the program as a single process, leaving its arguments untouched.
 */
#include "vesk2/ranks.h"

namespace vesk2 {

std::unique_ptr<Ranks> start_ranks(int&, char**&) { return std::make_unique<OneProcess>(); }

}  // namespace vesk2
