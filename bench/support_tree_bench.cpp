// support_tree_bench TAXA [ROUNDS]: rank 0's work per row of a
// --support-tree run over every quartet against a --tree run's. Synthetic
// scored rows of every quartet of TAXA taxa go through BranchSupportCount
// on a random binary tree of them (placing each quartet, its branch and its
// weight) and through AssemblyQuartets (what the assembly keeps per row),
// in alternating rounds; prints the median time per row of each, their
// ratio, and the placement alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "median.h"
#include "vesk2/common/random.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/scoring/three_splits.h"
#include "vesk2/tree/branch_support.h"
#include "vesk2/tree/newick.h"
#include "vesk2/tree/replicates.h"

namespace {

// A binary tree by random joins, as Newick.
std::string random_tree(const std::vector<std::string>& names, std::mt19937_64& random) {
  std::vector<std::string> clusters = names;
  while (clusters.size() > 3) {
    const std::size_t a = random() % clusters.size();
    std::string joined = "(" + clusters[a] + ",";
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(a));
    const std::size_t b = random() % clusters.size();
    joined += clusters[b] + ")";
    clusters[b] = joined;
  }
  return "(" + clusters[0] + "," + clusters[1] + "," + clusters[2] + ");";
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: support_tree_bench TAXA [ROUNDS]\n");
    return 2;
  }
  const std::size_t taxa = std::strtoull(argv[1], nullptr, 10);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  if (taxa < 4 || taxa > 400 || rounds < 1) {
    std::fprintf(stderr, "support_tree_bench: TAXA from 4 to 400, ROUNDS from 1\n");
    return 2;
  }
  std::vector<std::string> names;
  for (std::size_t t = 0; t < taxa; ++t) names.push_back("t" + std::to_string(t));
  std::mt19937_64 random(1);
  const vesk2::Tree tree = vesk2::read_newick_trees(random_tree(names, random), names).at(0).tree;
  const vesk2::SupportQuartets quartets = vesk2::support_quartets(tree, std::nullopt, 1);
  std::vector<vesk2::ScoredQuartet> rows;
  std::uint64_t state = 1;
  std::vector<vesk2::Quartet> block;
  for (std::uint64_t first = 0; first < quartets.set.size(); first += 4096) {
    quartets.set.take(first, 4096, block);
    for (const vesk2::Quartet& quartet : block) {
      vesk2::SplitValues scores;
      for (float& score : scores) score = static_cast<float>(vesk2::unit_interval(vesk2::splitmix64(state)));
      rows.push_back({quartet, scores, vesk2::split_weights(scores), 1000.0, {}});
    }
  }
  const vesk2::QuartetPlacer placer(tree);
  std::vector<double> support_times, assembly_times, place_times;
  double checksum = 0.0;
  for (int round = 0; round < rounds; ++round) {
    auto start = std::chrono::steady_clock::now();
    vesk2::BranchSupportCount count(placer, quartets.rows, vesk2::QuartetWeighting::kAll, {});
    for (const vesk2::ScoredQuartet& row : rows) count.add(row);
    checksum += count.tree_weight();
    support_times.push_back(seconds_since(start));

    start = std::chrono::steady_clock::now();
    vesk2::AssemblyQuartets assembly(vesk2::QuartetWeighting::kAll, {});
    assembly.reserve(rows.size());
    for (const vesk2::ScoredQuartet& row : rows) assembly.add(row);
    checksum += static_cast<double>(assembly.quartets().size());
    assembly_times.push_back(seconds_since(start));

    start = std::chrono::steady_clock::now();
    for (const vesk2::ScoredQuartet& row : rows) checksum += placer.place(row.taxa).shown;
    place_times.push_back(seconds_since(start));
  }
  const double per_row = 1e9 / static_cast<double>(rows.size());
  const double support = median(support_times), assembly = median(assembly_times), place = median(place_times);
  std::printf("%zu taxa, %zu quartets, %zu branches (checksum %.6g)\n", taxa, rows.size(), placer.branches().size(),
              checksum);
  std::printf("support count %.1f ns/row, assembly %.1f ns/row, placement alone %.1f ns/row\n", support * per_row,
              assembly * per_row, place * per_row);
  std::printf("support / assembly %.2f\n", support / assembly);
  return 0;
}
