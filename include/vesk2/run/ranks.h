#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk2 {

// The processes a run is split over, numbered from 0; rank 0 gathers the
// results and writes every output. Messages from one rank arrive in the
// order it sent them.
class Ranks {
 public:
  virtual ~Ranks() = default;
  virtual int rank() const = 0;
  virtual int count() const = 0;
  // Called on a rank other than 0.
  virtual void send_to_first(const std::vector<unsigned char>& bytes) = 0;
  // Called on rank 0: the next message `from` sent.
  virtual std::vector<unsigned char> receive_from(int from) = 0;
  // Rank 0's `value`, on every rank.
  virtual std::uint64_t value_of_first(std::uint64_t value) = 0;
  // The lowest rank on which `failed` is true, or -1, on every rank.
  virtual int first_failing(bool failed) = 0;
  // Ends every rank at once, with status 1; for a failure on one rank alone.
  [[noreturn]] virtual void stop_all() = 0;
};

// One process doing all the work.
class OneProcess final : public Ranks {
 public:
  int rank() const override { return 0; }
  int count() const override { return 1; }
  void send_to_first(const std::vector<unsigned char>&) override;
  std::vector<unsigned char> receive_from(int) override;
  std::uint64_t value_of_first(std::uint64_t value) override { return value; }
  int first_failing(bool failed) override { return failed ? 0 : -1; }
  [[noreturn]] void stop_all() override;
};

// The ranks of this run: MPI's when the program was built with MPI and
// started by an MPI launcher such as mpirun, one process otherwise.
std::unique_ptr<Ranks> start_ranks(int& argc, char**& argv);

}  // namespace vesk2
