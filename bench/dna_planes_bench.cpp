// dna_planes_bench TAXA SITES [ROUNDS]: the time per quartet of DNA pattern
// counts by bit planes (every quartet in lexicographic order, as an all-quartets
// run hands them out), against the floor of quartet_counts_bench (a quartet's
// four rows of codes streamed into a 65,536-entry table and read back), the
// column-by-column reference count_dna_patterns (on every 97th quartet), the
// same planes under a bootstrap replicate's weights, and pooled species
// counts of 4 x 4 x 4 x 4 sequences (12 species of 4). Prints ratios measured
// in the same run. VESK2_SIMD picks the kernel.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "vesk2/counting/dna_planes.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/counting/species_dna_counts.h"

namespace {

// Tips a fifth away from a shared ancestor, with a few N and gaps: nearly
// every column of 30 taxa is then unique.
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

std::uint64_t floor_counts(const std::vector<std::vector<unsigned char>>& rows, const vesk2::Quartet& q,
                           std::vector<std::uint32_t>& table) {
  const unsigned char *a = rows[q[0]].data(), *b = rows[q[1]].data(), *c = rows[q[2]].data(), *d = rows[q[3]].data();
  const std::size_t n = rows[q[0]].size();
  for (std::size_t i = 0; i < n; ++i) ++table[a[i] << 12 | b[i] << 8 | c[i] << 4 | d[i]];
  std::uint64_t distinct = 0;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t& count = table[a[i] << 12 | b[i] << 8 | c[i] << 4 | d[i]];
    distinct += count != 0;
    count = 0;
  }
  return distinct;
}

// A replicate: as many sites as the alignment's, drawn with replacement.
std::vector<std::uint64_t> replicate_weights(const std::vector<std::uint64_t>& weights, std::uint64_t sites) {
  std::mt19937_64 rng(5);
  std::discrete_distribution<std::size_t> column(weights.begin(), weights.end());
  std::vector<std::uint64_t> drawn(weights.size());
  for (std::uint64_t s = 0; s < sites; ++s) ++drawn[column(rng)];
  return drawn;
}

template <typename Run>
double best_seconds(int rounds, Run run) {
  double best = 1e300;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s TAXA SITES [ROUNDS]\n", argv[0]);
    return 2;
  }
  const std::size_t taxa = std::strtoull(argv[1], nullptr, 10);
  const std::size_t sites = std::strtoull(argv[2], nullptr, 10);
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
  const std::vector<std::string> sequences = random_alignment(taxa, sites, 1);
  std::vector<std::string> names;
  for (std::size_t t = 0; t < taxa; ++t) names.push_back("t" + std::to_string(t));
  const vesk2::SiteMatrix matrix = vesk2::SiteMatrix::from_sequences(sequences, names, "bench");
  std::vector<std::vector<unsigned char>> rows(taxa, std::vector<unsigned char>(sites));
  for (std::size_t t = 0; t < taxa; ++t) {
    for (std::size_t j = 0; j < sites; ++j)
      rows[t][j] = static_cast<unsigned char>(std::string("-ACGNT").find(sequences[t][j]));
  }
  const std::vector<vesk2::Quartet> quartets = every_quartet(taxa);
  std::vector<vesk2::Quartet> sampled;
  for (std::size_t i = 0; i < quartets.size(); i += 97) sampled.push_back(quartets[i]);
  const double per_all = 1e6 / static_cast<double>(quartets.size());
  const double per_sampled = 1e6 / static_cast<double>(sampled.size());

  double check = 0;
  std::vector<std::uint32_t> table(std::size_t{1} << 16);
  const double floor_us = per_all * best_seconds(rounds, [&] {
                            for (const auto& q : quartets) check += static_cast<double>(floor_counts(rows, q, table));
                          });
  vesk2::DnaCounts counts;
  const double reference_us =
      per_sampled * best_seconds(1, [&] {
        for (const auto& q : sampled) {
          vesk2::count_dna_patterns(matrix, q, matrix.weights().data(), vesk2::AmbiguityReading::kSkip, counts);
          check += counts[0];
        }
      });
  const vesk2::DnaPlanes planes(matrix);
  const auto time_planes = [&](const vesk2::DnaPlanes::Weights& weights) {
    return per_all * best_seconds(rounds, [&] {
             vesk2::DnaPlanes::Counter counter(planes, weights);
             for (const auto& q : quartets) {
               counter.count(q, counts);
               check += counts[0];
             }
           });
  };
  const vesk2::DnaPlanes::Weights first_pass(planes, matrix.weights());
  const double planes_us = time_planes(first_pass);
  const std::vector<std::uint64_t> drawn = replicate_weights(matrix.weights(), matrix.sites());
  double prepare_s = 0;
  const double replicate_us = time_planes([&] {
    const auto start = std::chrono::steady_clock::now();
    vesk2::DnaPlanes::Weights weights(planes, drawn);
    prepare_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return weights;
  }());

  const std::size_t kSpecies = 12, kSize = 4;
  std::vector<std::string> individuals_names;
  for (std::size_t t = 0; t < kSpecies * kSize; ++t) individuals_names.push_back("i" + std::to_string(t));
  const vesk2::SiteMatrix individuals =
      vesk2::SiteMatrix::from_sequences(random_alignment(kSpecies * kSize, sites, 2), individuals_names, "bench");
  std::vector<std::vector<std::size_t>> groups(kSpecies);
  for (std::size_t t = 0; t < kSpecies * kSize; ++t) groups[t / kSize].push_back(t);
  const vesk2::SpeciesDnaCounts species(individuals, groups);
  const double species_prepare_s =
      best_seconds(rounds, [&] { const vesk2::SpeciesDnaCounts::Weights weights(species, individuals.weights()); });
  const vesk2::SpeciesDnaCounts::Weights species_weights(species, individuals.weights());
  const std::vector<vesk2::Quartet> species_quartets = every_quartet(kSpecies);
  vesk2::SpeciesDnaCounts::Counter pooler(species, species_weights);
  const double species_us = 1e6 / static_cast<double>(species_quartets.size()) * best_seconds(rounds, [&] {
                              for (const auto& q : species_quartets) {
                                pooler.count(q, counts);
                                check += counts[0];
                              }
                            });

  std::printf("taxa %zu  sites %zu  unique columns %zu  quartets %zu  plane kernel %d\n", taxa, sites,
              matrix.unique_columns(), quartets.size(),
              static_cast<int>(vesk2::plane_kernel_for(vesk2::fastest_simd_kernel())));
  std::printf("per quartet: floor %.2f us, planes %.2f us, reference %.2f us, replicate's planes %.2f us\n", floor_us,
              planes_us, reference_us, replicate_us);
  std::printf("ratios: planes / floor %.3f, reference / planes %.1f, replicate / first pass %.2f\n",
              planes_us / floor_us, reference_us / planes_us, replicate_us / planes_us);
  std::printf(
      "species quartet of 4 x 4 x 4 x 4 (12 species of 4, %zu unique columns): %.2f us, %.2f x the planes, "
      "kernel %d\n",
      individuals.unique_columns(), species_us, species_us / planes_us, static_cast<int>(pooler.last_kernel()));
  std::printf("a replicate's weights prepared in %.2f ms (%.3f us a quartet of this run)\n", prepare_s * 1e3,
              prepare_s * per_all);
  std::printf(
      "species weights (with the sums of every species, pair and triple) prepared in %.2f ms, %.2f us a "
      "species quartet  (checksum %.0f)\n",
      species_prepare_s * 1e3, species_prepare_s * 1e6 / static_cast<double>(species_quartets.size()), check);
  return 0;
}
