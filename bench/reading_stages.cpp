// reading_stages FILE [THREADS]: where the reading of vesk2-quartets spends
// its time and memory, stage by stage, as a DNA run takes them: the file read
// into the matrix of unique columns (a byte a sequence and column), the bit
// planes built from it, and the first pass's weights laid out for counting.
// For each stage, its seconds, the bytes of what it holds after, and the
// peak resident memory within it (Linux's peak, reset between stages); then
// the planes' bytes and the whole run's peak against them.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "vesk2/counting/dna_planes.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/counting/taxon_alignment.h"

namespace {

// VmHWM of /proc/self/status, in MiB.
double stage_peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string key;
  double kb = 0;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> kb;
      break;
    }
  }
  return kb / 1024.0;
}

void reset_stage_peak() { std::ofstream("/proc/self/clear_refs") << "5\n"; }

double mb(std::uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

class Stages {
 public:
  Stages() : start_(std::chrono::steady_clock::now()) {
    std::printf("%-34s %9s %12s %12s\n", "stage", "seconds", "holds MiB", "peak MiB");
    reset_stage_peak();
  }

  void done(const char* stage, std::uint64_t held) {
    const auto now = std::chrono::steady_clock::now();
    const double peak = stage_peak_mb();
    peak_ = std::max(peak_, peak);
    std::printf("%-34s %9.2f %12.1f %12.1f\n", stage, std::chrono::duration<double>(now - start_).count(), mb(held),
                peak);
    reset_stage_peak();
    start_ = std::chrono::steady_clock::now();
  }

  double peak() const { return peak_; }

 private:
  std::chrono::steady_clock::time_point start_;
  double peak_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: reading_stages FILE [THREADS]\n");
    return 2;
  }
  const unsigned threads = argc == 3 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)) : 2;
  Stages stages;
  const vesk2::TaxonAlignment alignment =
      vesk2::read_taxon_alignment(argv[1], threads, nullptr, vesk2::StateReading::kDna);
  const vesk2::SiteMatrix& matrix = alignment.matrix();
  const std::uint64_t columns = matrix.unique_columns();
  const std::uint64_t cells = matrix.taxa() * columns;
  stages.done("matrix of unique columns", cells + 12 * columns);
  const std::uint64_t planes_bytes = matrix.taxa() * vesk2::kDnaStates * 8 * ((columns + 63) / 64);
  const vesk2::DnaPlanes planes(matrix);
  stages.done("bit planes", planes_bytes);
  const vesk2::DnaPlanes::Weights weights(planes, matrix.weights());
  stages.done("first pass's weights", planes_bytes);
  std::printf("\n%zu sequences, %llu sites, %llu unique columns\n", matrix.taxa(),
              static_cast<unsigned long long>(matrix.sites()), static_cast<unsigned long long>(columns));
  std::printf("planes %.1f MiB, peak %.1f MiB, peak / planes %.2f\n", mb(planes_bytes), stages.peak(),
              stages.peak() / mb(planes_bytes));
  return 0;
}
