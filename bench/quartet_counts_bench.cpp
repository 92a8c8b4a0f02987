// Times SiteMatrix::quartet_counts for every quartet of an n-taxon alignment
// against a floor: for each quartet, its four rows of byte codes streamed from
// memory into a 65,536-entry count table. Prints per-quartet times and their
// ratio, measured in the same run, and the matrix's memory.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vesk2/counting/site_matrix.h"

namespace {

// Tips that differ from a shared ancestor at about a fifth of their sites,
// with a few N and gaps: nearly every column of 30 taxa is then unique.
std::vector<std::string> random_alignment(std::size_t taxa, std::size_t sites, unsigned seed) {
  std::mt19937 rng(seed);
  std::string ancestor(sites, 'A');
  for (char& c : ancestor) c = "ACGT"[rng() % 4];
  std::vector<std::string> sequences(taxa, ancestor);
  for (std::string& sequence : sequences) {
    for (char& c : sequence) {
      const unsigned roll = rng() % 1000;
      if (roll < 200) c = "ACGT"[rng() % 4];
      if (roll == 200) c = 'N';
      if (roll == 201) c = '-';
    }
  }
  return sequences;
}

std::vector<vesk2::Quartet> every_quartet(std::size_t n) {
  std::vector<vesk2::Quartet> quartets;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c)
        for (std::size_t d = c + 1; d < n; ++d) quartets.push_back({a, b, c, d});
  return quartets;
}

// The floor: codes of each site a byte, counted straight from four rows,
// and only the keys of codes in use read back and cleared.
std::uint64_t floor_counts(const std::vector<std::vector<unsigned char>>& rows, const vesk2::Quartet& q,
                           std::size_t codes, std::vector<std::uint64_t>& table) {
  const unsigned char* a = rows[q[0]].data();
  const unsigned char* b = rows[q[1]].data();
  const unsigned char* c = rows[q[2]].data();
  const unsigned char* d = rows[q[3]].data();
  const std::size_t n = rows[q[0]].size();
  for (std::size_t j = 0; j < n; ++j) ++table[a[j] | b[j] << 4 | c[j] << 8 | d[j] << 12];
  std::uint64_t sum = 0;
  for (std::size_t c0 = 0; c0 < codes; ++c0)
    for (std::size_t c1 = 0; c1 < codes; ++c1)
      for (std::size_t c2 = 0; c2 < codes; ++c2)
        for (std::size_t c3 = 0; c3 < codes; ++c3) {
          std::uint64_t& count = table[c0 | c1 << 4 | c2 << 8 | c3 << 12];
          sum += count;
          count = 0;
        }
  return sum;
}

template <typename Run>
double seconds(Run run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TAXA SITES [EVERY_KTH_QUARTET [ROUNDS]]\n", argv[0]);
    return 2;
  }
  const std::size_t taxa = std::strtoull(argv[1], nullptr, 10);
  const std::size_t sites = std::strtoull(argv[2], nullptr, 10);
  const std::size_t every = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 3;
  const std::vector<std::string> sequences = random_alignment(taxa, sites, 1);
  std::vector<std::string> names;
  for (std::size_t t = 0; t < taxa; ++t) names.push_back("t" + std::to_string(t));
  const vesk2::SiteMatrix matrix = vesk2::SiteMatrix::from_sequences(sequences, names, "bench");

  std::vector<std::vector<unsigned char>> rows(taxa, std::vector<unsigned char>(sites));
  for (std::size_t t = 0; t < taxa; ++t) {
    for (std::size_t j = 0; j < sites; ++j)
      rows[t][j] = static_cast<unsigned char>(std::string("-ACGNT").find(sequences[t][j]));
  }
  std::vector<vesk2::Quartet> quartets;
  const std::vector<vesk2::Quartet> all = every_quartet(taxa);
  for (std::size_t i = 0; i < all.size(); i += every) quartets.push_back(all[i]);

  std::vector<std::uint64_t> table(std::size_t{1} << 16);
  double floor_best = 1e300, matrix_best = 1e300;
  std::uint64_t check = 0;
  for (int round = 0; round < rounds; ++round) {
    floor_best = std::min(floor_best, seconds([&] {
                            for (const auto& q : quartets) check += floor_counts(rows, q, 6, table);
                          }));
    matrix_best = std::min(matrix_best, seconds([&] {
                             for (const auto& q : quartets) check += matrix.quartet_counts(q).size();
                           }));
  }
  const double per = 1e6 / static_cast<double>(quartets.size());
  const std::size_t unique = matrix.unique_columns();
  std::printf("taxa %zu  sites %zu  unique columns %zu  quartets timed %zu of %zu  kernel %s\n", taxa, sites, unique,
              quartets.size(), all.size(), vesk2::simd_kernel_name(vesk2::fastest_simd_kernel()).c_str());
  std::printf("per quartet: floor %.2f us, quartet_counts %.2f us, ratio %.2f (checksum %llu)\n", floor_best * per,
              matrix_best * per, matrix_best / floor_best, static_cast<unsigned long long>(check % 1000));
  std::printf("matrix: %zu bytes of codes (1 a taxon and unique column) + %zu bytes of weights (8 a unique column)\n",
              unique * taxa, unique * 8);
  return 0;
}
