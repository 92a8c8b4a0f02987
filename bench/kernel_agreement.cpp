// How far the DNA splits' fast scores (score_dna_splits) stray from the exact
// ones (score_dna_splits_exactly) over quartets drawn from simulated 4-taxon
// alignments: substitution models from JC69 to GTR, short, long and
// long-branch-attraction trees, 1 to 10^7 sites, and expected counts with no
// sampling noise (flattenings of near-exact rank). Reports the largest
// difference in float ulps, the share of table rows (three scores, three
// weights, printed as the table prints them) whose bytes differ, the quartets
// whose best split differs and whether the exact scores tie within that
// difference there, how often the kernel left a form to dgesdd, and each
// path's time a quartet on the same quartets.
//
//   kernel_agreement [QUARTETS] [THREADS] [GROUP]
//
// GROUP (0 to 3, in the report's order) draws that group's quartets alone.
#include <algorithm>
#include <armadillo>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "vesk2/scoring/dna_splits.h"

namespace {

using vesk2::DnaCounts;
using vesk2::kDnaPatterns;
using vesk2::kDnaStates;
using vesk2::SplitValues;

using Generator = std::mt19937_64;

double uniform(Generator& g, double low, double high) { return std::uniform_real_distribution<double>(low, high)(g); }

enum class Model { kJc69, kK80, kHky, kGtr };
constexpr const char* kModelNames[] = {"JC69", "K80", "HKY", "GTR"};

// Rate matrix scaled to one substitution a site per unit of time.
arma::mat rate_matrix(Model model, Generator& g) {
  arma::vec freq(kDnaStates, arma::fill::ones);
  arma::mat exchange(kDnaStates, kDnaStates, arma::fill::ones);
  if (model == Model::kHky || model == Model::kGtr) {
    for (double& f : freq) f = uniform(g, 0.1, 1.0);
    freq /= arma::accu(freq);
  } else {
    freq /= 4.0;
  }
  if (model == Model::kK80 || model == Model::kHky) {
    const double kappa = uniform(g, 2.0, 8.0);
    exchange(0, 2) = exchange(2, 0) = exchange(1, 3) = exchange(3, 1) = kappa;  // A-G, C-T
  } else if (model == Model::kGtr) {
    for (arma::uword i = 0; i < kDnaStates; ++i) {
      for (arma::uword j = 0; j < i; ++j) exchange(i, j) = exchange(j, i) = uniform(g, 0.2, 5.0);
    }
  }
  arma::mat q(kDnaStates, kDnaStates);
  for (arma::uword i = 0; i < kDnaStates; ++i) {
    for (arma::uword j = 0; j < kDnaStates; ++j) q(i, j) = i == j ? 0.0 : exchange(i, j) * freq[j];
    q(i, i) = -arma::accu(q.row(i));
  }
  double rate = 0.0;
  for (arma::uword i = 0; i < kDnaStates; ++i) rate -= freq[i] * q(i, i);
  q /= rate;
  // The root's frequencies ride in the last row of an extra column block.
  arma::mat with_freq(kDnaStates + 1, kDnaStates);
  with_freq.head_rows(kDnaStates) = q;
  with_freq.row(kDnaStates) = freq.t();
  return with_freq;
}

enum class Shape { kShort, kMedium, kLongBranches, kSaturated };
constexpr const char* kShapeNames[] = {"short", "medium", "long branches", "saturated"};

// Pendant lengths of taxa 0..3 and the inner edge of ((0,1),(2,3)).
std::array<double, 5> branch_lengths(Shape shape, Generator& g) {
  switch (shape) {
    case Shape::kShort:
      return {uniform(g, 0.01, 0.1), uniform(g, 0.01, 0.1), uniform(g, 0.01, 0.1), uniform(g, 0.01, 0.1),
              uniform(g, 0.005, 0.05)};
    case Shape::kMedium:
      return {uniform(g, 0.1, 0.4), uniform(g, 0.1, 0.4), uniform(g, 0.1, 0.4), uniform(g, 0.1, 0.4),
              uniform(g, 0.02, 0.2)};
    case Shape::kLongBranches:  // two long non-sister branches, a short inner edge
      return {uniform(g, 0.8, 2.0), uniform(g, 0.02, 0.1), uniform(g, 0.8, 2.0), uniform(g, 0.02, 0.1),
              uniform(g, 0.005, 0.05)};
    case Shape::kSaturated:
      break;
  }
  return {uniform(g, 1.5, 4.0), uniform(g, 1.5, 4.0), uniform(g, 1.5, 4.0), uniform(g, 1.5, 4.0),
          uniform(g, 0.01, 0.5)};
}

// The probability of each pattern on the tree, the taxa then placed in a
// random order so that the true split is any of the three.
DnaCounts pattern_probabilities(Model model, Shape shape, Generator& g) {
  const arma::mat with_freq = rate_matrix(model, g);
  const arma::mat q = with_freq.head_rows(kDnaStates);
  const arma::rowvec freq = with_freq.row(kDnaStates);
  const std::array<double, 5> t = branch_lengths(shape, g);
  std::array<arma::mat, 5> p;
  for (std::size_t e = 0; e < t.size(); ++e) p[e] = arma::expmat(q * t[e]);
  std::array<std::size_t, 4> place = {0, 1, 2, 3};
  std::shuffle(place.begin(), place.end(), g);
  DnaCounts probability{};
  for (std::size_t x0 = 0; x0 < kDnaStates; ++x0) {
    for (std::size_t x1 = 0; x1 < kDnaStates; ++x1) {
      for (std::size_t x2 = 0; x2 < kDnaStates; ++x2) {
        for (std::size_t x3 = 0; x3 < kDnaStates; ++x3) {
          double sum = 0.0;
          for (std::size_t u = 0; u < kDnaStates; ++u) {
            double below_v = 0.0;
            for (std::size_t v = 0; v < kDnaStates; ++v) below_v += p[4](u, v) * p[2](v, x2) * p[3](v, x3);
            sum += freq[u] * p[0](u, x0) * p[1](u, x1) * below_v;
          }
          const std::size_t x[4] = {x0, x1, x2, x3};
          std::size_t index = 0;
          for (std::size_t k = 0; k < 4; ++k) index = index * kDnaStates + x[place[k]];
          probability[index] = sum;
        }
      }
    }
  }
  return probability;
}

DnaCounts sampled_counts(const DnaCounts& probability, std::uint64_t sites, Generator& g) {
  DnaCounts counts{};
  double rest = 1.0;
  std::uint64_t left = sites;
  for (std::size_t i = 0; i < kDnaPatterns && left > 0; ++i) {
    const double share = rest > 0.0 ? std::clamp(probability[i] / rest, 0.0, 1.0) : 1.0;
    const std::uint64_t k = i + 1 == kDnaPatterns ? left : std::binomial_distribution<std::uint64_t>(left, share)(g);
    counts[i] = static_cast<double>(k);
    left -= k;
    rest -= probability[i];
  }
  return counts;
}

enum class Sampling { kSampled, kExpected, kHugeSample, kSparse };
constexpr const char* kSamplingNames[] = {"100 to 10^5 sites", "expected counts", "10^7 sites", "1 to 20 sites"};

struct Draw {
  DnaCounts counts;
  int partitions;
  std::size_t group;  // index into the report's groups
};

constexpr std::size_t kGroups = 4;

// Below zero, any group as the mix draws them.
Draw draw_quartet(Generator& g, int only_group) {
  const auto model = static_cast<Model>(g() % 4);
  const auto shape = static_cast<Shape>(g() % 4);
  const int partitions = 1 + static_cast<int>(g() % 3);
  // Most quartets sampled as a run meets them; a share of each extreme.
  const std::uint64_t pick = g() % 20;
  const Sampling drawn = pick < 14   ? Sampling::kSampled
                         : pick < 16 ? Sampling::kExpected
                         : pick < 17 ? Sampling::kHugeSample
                                     : Sampling::kSparse;
  const Sampling sampling = only_group < 0 ? drawn : static_cast<Sampling>(only_group);
  const DnaCounts probability = pattern_probabilities(model, shape, g);
  Draw draw{{}, partitions, static_cast<std::size_t>(sampling)};
  switch (sampling) {
    case Sampling::kSampled:
      draw.counts = sampled_counts(probability, static_cast<std::uint64_t>(std::pow(10.0, uniform(g, 2.0, 5.0))), g);
      break;
    case Sampling::kExpected: {
      const double sites = std::pow(10.0, uniform(g, 2.0, 6.0));
      for (std::size_t i = 0; i < kDnaPatterns; ++i) draw.counts[i] = sites * probability[i];
      break;
    }
    case Sampling::kHugeSample:
      draw.counts = sampled_counts(probability, 10000000, g);
      break;
    case Sampling::kSparse:
      draw.counts = sampled_counts(probability, 1 + g() % 20, g);
      break;
  }
  return draw;
}

std::int64_t ulps_apart(float a, float b) {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return std::abs(std::int64_t{x} - std::int64_t{y});
}

// Three scores and three weights as the table prints them.
std::string printed_row(const SplitValues& scores) {
  std::string row;
  char text[32];
  const SplitValues weights = vesk2::split_weights(scores);
  for (const SplitValues* values : {&scores, &weights}) {
    for (const float v : *values) {
      const auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 9).ptr;
      row.append(text, end).push_back('\t');
    }
  }
  return row;
}

struct Tally {
  std::uint64_t quartets = 0;
  std::int64_t most_ulps = 0;
  std::uint64_t scores_differing = 0;
  std::uint64_t rows_differing = 0;
  std::uint64_t best_differing = 0;
  std::uint64_t best_differing_tied = 0;  // the exact scores tie within the difference
  std::uint64_t forms_by_dgesdd = 0;
  std::array<std::uint64_t, kGroups> group_quartets{};
  std::array<std::uint64_t, kGroups> group_fallbacks{};
  std::array<std::int64_t, kGroups> group_ulps{};
  double fast_seconds = 0.0;
  double exact_seconds = 0.0;

  void add(const Tally& other) {
    quartets += other.quartets;
    most_ulps = std::max(most_ulps, other.most_ulps);
    scores_differing += other.scores_differing;
    rows_differing += other.rows_differing;
    best_differing += other.best_differing;
    best_differing_tied += other.best_differing_tied;
    forms_by_dgesdd += other.forms_by_dgesdd;
    for (std::size_t k = 0; k < kGroups; ++k) {
      group_quartets[k] += other.group_quartets[k];
      group_fallbacks[k] += other.group_fallbacks[k];
      group_ulps[k] = std::max(group_ulps[k], other.group_ulps[k]);
    }
    fast_seconds += other.fast_seconds;
    exact_seconds += other.exact_seconds;
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void compare(const Draw& draw, Tally& tally) {
  int fallbacks = 0;
  auto start = std::chrono::steady_clock::now();
  const SplitValues fast = vesk2::score_dna_splits(draw.counts, draw.partitions, &fallbacks);
  tally.fast_seconds += seconds_since(start);
  start = std::chrono::steady_clock::now();
  const SplitValues exact = vesk2::score_dna_splits_exactly(draw.counts, draw.partitions);
  tally.exact_seconds += seconds_since(start);
  std::int64_t ulps = 0;
  for (int s = 0; s < 3; ++s) {
    ulps = std::max(ulps, ulps_apart(fast[s], exact[s]));
    tally.scores_differing += fast[s] != exact[s];
  }
  ++tally.quartets;
  tally.most_ulps = std::max(tally.most_ulps, ulps);
  tally.rows_differing += printed_row(fast) != printed_row(exact);
  tally.forms_by_dgesdd += static_cast<std::uint64_t>(fallbacks);
  ++tally.group_quartets[draw.group];
  tally.group_fallbacks[draw.group] += static_cast<std::uint64_t>(fallbacks);
  tally.group_ulps[draw.group] = std::max(tally.group_ulps[draw.group], ulps);
  const int fast_best = vesk2::best_split(fast);
  const int exact_best = vesk2::best_split(exact);
  if (fast_best == exact_best) return;
  ++tally.best_differing;
  // A tie (-1) on either side, or the two winners' exact scores within the
  // quartet's difference: the order is rounding's to decide.
  const bool tied = fast_best < 0 || exact_best < 0 || ulps_apart(exact[fast_best], exact[exact_best]) <= 2 * ulps;
  tally.best_differing_tied += tied;
  if (!tied) {
    std::printf("best split differs beyond rounding: P = %d, fast %.9g %.9g %.9g, exact %.9g %.9g %.9g\n",
                draw.partitions, fast[0], fast[1], fast[2], exact[0], exact[1], exact[2]);
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  const std::uint64_t quartets = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const unsigned threads = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 2;
  const int only_group = argc > 3 ? std::atoi(argv[3]) % static_cast<int>(kGroups) : -1;
  std::vector<Tally> tallies(threads);
  std::vector<std::thread> workers;
  for (unsigned w = 0; w < threads; ++w) {
    workers.emplace_back([&, w] {
      Generator g(1000 + w);
      for (std::uint64_t q = w; q < quartets; q += threads) compare(draw_quartet(g, only_group), tallies[w]);
    });
  }
  for (std::thread& worker : workers) worker.join();
  Tally total;
  for (const Tally& t : tallies) total.add(t);
  const auto share = [](std::uint64_t part, std::uint64_t whole) {
    return whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
  };
  std::printf("%llu quartets (models %s, %s, %s, %s; trees %s, %s, %s, %s; P = 1, 2, 3)\n",
              static_cast<unsigned long long>(total.quartets), kModelNames[0], kModelNames[1], kModelNames[2],
              kModelNames[3], kShapeNames[0], kShapeNames[1], kShapeNames[2], kShapeNames[3]);
  std::printf("  largest difference                %lld ulps\n", static_cast<long long>(total.most_ulps));
  std::printf("  scores differing                  %.4f%%\n", share(total.scores_differing, 3 * total.quartets));
  std::printf("  rows printed differently          %.4f%%\n", share(total.rows_differing, total.quartets));
  std::printf("  best split differing              %llu (%llu of them exact-path ties within the difference)\n",
              static_cast<unsigned long long>(total.best_differing),
              static_cast<unsigned long long>(total.best_differing_tied));
  std::printf("  forms left to dgesdd              %.4f%% of %llu\n", share(total.forms_by_dgesdd, 6 * total.quartets),
              static_cast<unsigned long long>(6 * total.quartets));
  for (std::size_t k = 0; k < kGroups; ++k) {
    std::printf("    %-20s %8llu quartets, %7.3f%% of forms to dgesdd, largest difference %lld ulps\n",
                kSamplingNames[k], static_cast<unsigned long long>(total.group_quartets[k]),
                share(total.group_fallbacks[k], 6 * total.group_quartets[k]),
                static_cast<long long>(total.group_ulps[k]));
  }
  const double n = static_cast<double>(total.quartets);
  std::printf("  time a quartet                    fast %.2f us, exact %.2f us (%.3f x)\n",
              1e6 * total.fast_seconds / n, 1e6 * total.exact_seconds / n, total.fast_seconds / total.exact_seconds);
  return 0;
}
