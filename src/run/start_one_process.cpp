#include <cstdlib>
#include <iostream>

#include "vesk2/common/messages.h"
#include "vesk2/run/ranks.h"

namespace vesk2 {

// Where mpirun starts several copies of this build, which has no MPI, each
// one does the whole run; the first of them says so, once.
std::unique_ptr<Ranks> start_ranks(int&, char**&) {
  const char* size = std::getenv("OMPI_COMM_WORLD_SIZE");
  const char* rank = std::getenv("OMPI_COMM_WORLD_RANK");
  if (size != nullptr && std::atol(size) > 1 && rank != nullptr && std::atol(rank) == 0) {
    std::cerr << message::built_without_mpi(std::strtoull(size, nullptr, 10)) << std::flush;
  }
  return std::make_unique<OneProcess>();
}

}  // namespace vesk2
