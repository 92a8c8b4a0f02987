// Time a quartet of each score of DNA counts, against Vesk2's score by the
// default kernel in the same run, on quartets simulated on ((1,2),(3,4)) with
// 100 to 100000 sites.
//
//   peer_scores_bench [QUARTETS] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "simulated_counts.h"
#include "vesk2/scoring/dna_splits.h"
#include "vesk2/scoring/peer_scores.h"

namespace {

using vesk2::DnaCounts;

DnaCounts dna_counts(const vesk2::PatternCounts& patterns) {
  const std::string bases = "ACGT";
  DnaCounts counts{};
  for (const auto& [pattern, count] : patterns) {
    counts[vesk2::dna_pattern(bases.find(pattern[0]), bases.find(pattern[1]), bases.find(pattern[2]),
                              bases.find(pattern[3]))] = static_cast<double>(count);
  }
  return counts;
}

std::vector<DnaCounts> simulated_quartets(std::size_t quartets) {
  std::vector<DnaCounts> tables;
  const std::uint64_t sites[] = {100, 1000, 10000, 100000};
  const double keeps[] = {0.95, 0.85, 0.6};
  for (std::size_t q = 0; q < quartets; ++q) {
    tables.push_back(dna_counts(simulated_counts("ACGT", sites[q % 4], keeps[q / 4 % 3], q + 1)));
  }
  return tables;
}

using Scores = std::function<vesk2::SplitValues(const DnaCounts&)>;

double microseconds_each(const std::vector<DnaCounts>& tables, const Scores& scores) {
  volatile float sink = 0.0f;
  const auto start = std::chrono::steady_clock::now();
  for (const DnaCounts& counts : tables) sink = sink + scores(counts)[0];
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
         static_cast<double>(tables.size());
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t quartets = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 2400;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::vector<DnaCounts> tables = simulated_quartets(quartets);
  const std::vector<std::pair<const char*, Scores>> ways = {
      {"vesk2 (kernel)", [](const DnaCounts& c) { return vesk2::score_dna_splits(c, 1); }},
      {"vesk2 --exact", [](const DnaCounts& c) { return vesk2::score_dna_splits_exactly(c, 1); }},
      {"svd (dgesdd)", [](const DnaCounts& c) { return vesk2::svd_split_scores(c, 4); }},
      {"paralinear", [](const DnaCounts& c) { return vesk2::paralinear_split_scores(c); }},
  };
  // Alternated, so that every way sees the same load on a shared machine.
  std::vector<double> us(ways.size(), 0.0);
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t w = 0; w < ways.size(); ++w) us[w] += microseconds_each(tables, ways[w].second) / rounds;
  }
  std::printf("score\tus_a_quartet\tagainst_vesk2_kernel\n");
  for (std::size_t w = 0; w < ways.size(); ++w) std::printf("%s\t%.2f\t%.2f\n", ways[w].first, us[w], us[w] / us[0]);
  return 0;
}
