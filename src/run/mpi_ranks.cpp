#include <mpi.h>

#include <cstdlib>
#include <stdexcept>

#include "vesk2/run/ranks.h"

namespace vesk2 {
namespace {

// OpenMPI, MPICH and the PMI launchers each leave one of these behind.
bool started_by_mpi_launcher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK", "MPI_LOCALNRANKS"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

// Only the main thread talks to the other ranks; the scoring threads don't.
class MpiRanks final : public Ranks {
 public:
  MpiRanks(int& argc, char**& argv) {
    int provided = 0;
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
    MPI_Comm_size(MPI_COMM_WORLD, &count_);
  }
  ~MpiRanks() override { MPI_Finalize(); }

  int rank() const override { return rank_; }
  int count() const override { return count_; }

  void send_to_first(const std::vector<unsigned char>& bytes) override {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw std::length_error("a message over 2 GB");
    MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_UNSIGNED_CHAR, 0, kTag, MPI_COMM_WORLD);
  }

  std::vector<unsigned char> receive_from(int from) override {
    MPI_Status status;
    MPI_Probe(from, kTag, MPI_COMM_WORLD, &status);
    int size = 0;
    MPI_Get_count(&status, MPI_UNSIGNED_CHAR, &size);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    MPI_Recv(bytes.data(), size, MPI_UNSIGNED_CHAR, from, kTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
    return bytes;
  }

  std::uint64_t value_of_first(std::uint64_t value) override {
    MPI_Bcast(&value, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD);
    return value;
  }

  int first_failing(bool failed) override {
    int mine = failed ? rank_ : count_;
    int first = count_;
    MPI_Allreduce(&mine, &first, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD);
    return first == count_ ? -1 : first;
  }

  void stop_all() override {
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::exit(1);
  }

 private:
  static constexpr int kTag = 1;
  int rank_ = 0;
  int count_ = 1;
};

}  // namespace

std::unique_ptr<Ranks> start_ranks(int& argc, char**& argv) {
  if (!started_by_mpi_launcher()) return std::make_unique<OneProcess>();
  return std::make_unique<MpiRanks>(argc, argv);
}

}  // namespace vesk2
