// Times the quartet max-cut assembly alone: quartets drawn from a random
// tree, a share of them given a wrong split, then assembled.
//
//   tree_bench TAXA QUARTETS [WRONG_SHARE] [SEED]
//
// Peak memory is the process's (getrusage), so run one size per process.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "vesk2/tree/max_cut.h"

namespace {

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A random binary tree by random joins; returns the path length between every two taxa.
std::vector<std::vector<int>> random_tree_distances(int taxa, std::mt19937_64& random,
                                                    std::vector<vesk2::Bipartition>& splits) {
  std::vector<std::vector<int>> neighbours(taxa);
  std::vector<std::vector<int>> below(taxa);
  std::vector<int> clusters(taxa);
  for (int i = 0; i < taxa; ++i) clusters[i] = i, below[i] = {i};
  while (clusters.size() > 1) {
    const std::size_t a = random() % clusters.size();
    std::size_t b = random() % (clusters.size() - 1);
    b += b >= a;
    const int node = static_cast<int>(neighbours.size());
    neighbours.push_back({clusters[a], clusters[b]});
    neighbours[clusters[a]].push_back(node);
    neighbours[clusters[b]].push_back(node);
    below.push_back(below[clusters[a]]);
    below.back().insert(below.back().end(), below[clusters[b]].begin(), below[clusters[b]].end());
    const vesk2::Bipartition split(taxa, below.back());
    if (!split.is_trivial() && std::find(splits.begin(), splits.end(), split) == splits.end()) splits.push_back(split);
    clusters[std::min(a, b)] = node;
    clusters.erase(clusters.begin() + std::max(a, b));
  }
  std::vector<std::vector<int>> distance(taxa, std::vector<int>(taxa));
  for (int from = 0; from < taxa; ++from) {
    std::vector<int> steps(neighbours.size(), -1);
    std::vector<int> queue{from};
    steps[from] = 0;
    for (std::size_t i = 0; i < queue.size(); ++i) {
      for (const int next : neighbours[queue[i]]) {
        if (steps[next] < 0) steps[next] = steps[queue[i]] + 1, queue.push_back(next);
      }
    }
    for (int to = 0; to < taxa; ++to) distance[from][to] = steps[to];
  }
  return distance;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tree_bench TAXA QUARTETS [WRONG_SHARE] [SEED]\n");
    return 2;
  }
  const int taxa = std::atoi(argv[1]);
  const long count = std::atol(argv[2]);
  const double wrong_share = argc > 3 ? std::atof(argv[3]) : 0.05;
  const std::uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
  if (taxa < 4 || taxa > 65535 || count < 1) {
    std::fprintf(stderr, "tree_bench: TAXA from 4, QUARTETS from 1\n");
    return 2;
  }
  std::mt19937_64 random(seed);
  std::vector<vesk2::Bipartition> truth;
  const auto distance = random_tree_distances(taxa, random, truth);
  std::uniform_real_distribution<double> unit(0, 1);
  std::vector<vesk2::WeightedQuartet> quartets;
  quartets.reserve(count);
  while (static_cast<long>(quartets.size()) < count) {
    std::uint16_t t[4];
    for (int k = 0; k < 4; ++k) t[k] = static_cast<std::uint16_t>(random() % taxa);
    if (t[0] == t[1] || t[0] == t[2] || t[0] == t[3] || t[1] == t[2] || t[1] == t[3] || t[2] == t[3]) continue;
    const std::array<std::array<std::uint16_t, 4>, 3> pairings = {
        {{t[0], t[1], t[2], t[3]}, {t[0], t[2], t[1], t[3]}, {t[0], t[3], t[1], t[2]}}};
    int best = 0;
    for (int p = 1; p < 3; ++p) {
      const auto& q = pairings[p];
      const auto& b = pairings[best];
      if (distance[q[0]][q[1]] + distance[q[2]][q[3]] < distance[b[0]][b[1]] + distance[b[2]][b[3]]) best = p;
    }
    if (unit(random) < wrong_share) best = (best + 1 + random() % 2) % 3;
    quartets.push_back({pairings[best], static_cast<float>(0.5 + 0.5 * unit(random))});
  }
  const long rss_before = peak_rss_kib();
  const auto start = std::chrono::steady_clock::now();
  const vesk2::Tree tree = vesk2::assemble_tree(std::move(quartets), taxa, seed);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long rss_after = peak_rss_kib();

  const auto found = vesk2::bipartitions(tree);
  int missed = 0;
  for (const auto& split : truth) missed += !std::binary_search(found.begin(), found.end(), split);
  std::printf("taxa %d  quartets %ld  wrong %.0f%%\n", taxa, count, 100 * wrong_share);
  std::printf("assembly  %.3f s  (%.1f ns per quartet)\n", seconds, 1e9 * seconds / count);
  std::printf("peak RSS  %.1f MiB with the quartets held (%.1f MiB of them), %.1f MiB after assembly\n",
              rss_before / 1024.0, count * sizeof(vesk2::WeightedQuartet) / 1048576.0, rss_after / 1024.0);
  std::printf("normalised RF to the true tree  %.4f (%d of %zu branches missed)\n",
              static_cast<double>(missed) / truth.size(), missed, truth.size());
  return 0;
}
