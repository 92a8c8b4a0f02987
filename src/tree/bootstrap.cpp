#include "vesk2/tree/bootstrap.h"

#include <cmath>
#include <numeric>
#include <stdexcept>

#include "tree/multinomial.h"

namespace vesk2 {
namespace {

// 2 atanh(s) = log((1 + s) / (1 - s)), for |s| <= 0.18, where twelve terms
// reach double precision.
double two_atanh(double s) {
  static constexpr double kOddReciprocals[12] = {1.0,      1.0 / 3,  1.0 / 5,  1.0 / 7,  1.0 / 9,  1.0 / 11,
                                                 1.0 / 13, 1.0 / 15, 1.0 / 17, 1.0 / 19, 1.0 / 21, 1.0 / 23};
  const double s2 = s * s;
  double sum = 0.0;
  for (int k = 11; k >= 0; --k) sum = sum * s2 + kOddReciprocals[k];
  return 2.0 * s * sum;
}

// The natural logarithm from basic arithmetic alone, the same bits on every
// platform (libm's log may differ in the last place, which would change a
// draw now and then).
double portable_log(double x) {
  int exponent = 0;
  double mantissa = std::frexp(x, &exponent);
  if (mantissa < 0.70710678118654752) {
    mantissa *= 2.0;
    --exponent;
  }
  constexpr double kLn2 = 0.69314718055994530942;
  return exponent * kLn2 + two_atanh((mantissa - 1.0) / (mantissa + 1.0));
}

// log(1 + x), accurate for small x where 1 + x would lose digits.
double portable_log1p(double x) {
  if (std::fabs(x) < 0.25) return two_atanh(x / (2.0 + x));
  return portable_log(1.0 + x);
}

// log(k!) less Stirling's approximation (k + 1/2) log(k + 1) - (k + 1) + log(2 pi) / 2.
double stirling_tail(double k) {
  constexpr double kHalfLog2Pi = 0.91893853320467274178;
  if (k < 10.0) {
    double log_factorial = 0.0;
    for (double i = 2.0; i <= k; i += 1.0) log_factorial += portable_log(i);
    return log_factorial - ((k + 0.5) * portable_log(k + 1.0) - (k + 1.0) + kHalfLog2Pi);
  }
  const double k1 = k + 1.0;
  const double k1_squared = k1 * k1;
  return (1.0 / 12 - (1.0 / 360 - 1.0 / 1260 / k1_squared) / k1_squared) / k1;
}

// Successes before the n-th trial, counted by geometric gaps between them:
// expected n p + 1 steps, for n p below 10.
double binomial_by_gaps(BootstrapGenerator& generator, double n, double p) {
  const double log_q = portable_log1p(-p);
  double trials = 0.0;
  double successes = 0.0;
  for (;;) {
    trials += std::floor(portable_log(generator.open_unit()) / log_q) + 1.0;
    if (trials > n) return successes;
    successes += 1.0;
  }
}

// Hörmann's transformed rejection with squeeze (BTRS, 1993), for n p >= 10
// and p <= 1/2: about 1.2 tries a draw whatever n is.
double binomial_by_rejection(BootstrapGenerator& generator, double n, double p) {
  const double q = 1.0 - p;
  const double spread = std::sqrt(n * p * q);
  const double b = 1.15 + 2.53 * spread;
  const double a = -0.0873 + 0.0248 * b + 0.01 * p;
  const double c = n * p + 0.5;
  const double v_r = 0.92 - 4.2 / b;
  const double alpha = (2.83 + 5.1 / b) * spread;
  const double odds = p / q;
  const double mode = std::floor((n + 1.0) * p);
  const double mode_terms = (mode + 0.5) * portable_log((mode + 1.0) / (odds * (n - mode + 1.0))) +
                            stirling_tail(mode) + stirling_tail(n - mode);
  for (;;) {
    const double u = generator.open_unit() - 0.5;
    double v = generator.open_unit();
    const double us = 0.5 - std::fabs(u);
    const double k = std::floor((2.0 * a / us + b) * u + c);
    if (k < 0.0 || k > n) continue;
    if (us >= 0.07 && v <= v_r) return k;
    v = portable_log(v * alpha / (a / (us * us) + b));
    const double bound = mode_terms + (n + 1.0) * portable_log((n - mode + 1.0) / (n - k + 1.0)) +
                         (k + 0.5) * portable_log(odds * (n - k + 1.0) / (k + 1.0)) - stirling_tail(k) -
                         stirling_tail(n - k);
    if (v <= bound) return k;
  }
}

std::uint64_t binomial(BootstrapGenerator& generator, std::uint64_t trials, std::uint64_t part, std::uint64_t whole) {
  if (trials == 0 || part == 0) return 0;
  if (part == whole) return trials;
  const double n = static_cast<double>(trials);
  // Drawing the rarer outcome keeps p <= 1/2, which both methods need.
  const bool rarer_is_part = 2 * part <= whole;
  const double p = static_cast<double>(rarer_is_part ? part : whole - part) / static_cast<double>(whole);
  const double rarer = n * p < 10.0 ? binomial_by_gaps(generator, n, p) : binomial_by_rejection(generator, n, p);
  const auto count = static_cast<std::uint64_t>(rarer);
  return rarer_is_part ? count : trials - count;
}

std::vector<std::vector<std::size_t>> columns_of_loci(const std::vector<std::uint32_t>& locus_of_column,
                                                      std::uint32_t loci) {
  std::vector<std::vector<std::size_t>> columns(loci);
  for (std::size_t j = 0; j < locus_of_column.size(); ++j) {
    if (locus_of_column[j] >= loci) throw std::invalid_argument("a locus past the last");
    columns[locus_of_column[j]].push_back(j);
  }
  return columns;
}

}  // namespace

std::vector<std::uint64_t> multinomial(BootstrapGenerator& generator, const std::vector<std::uint64_t>& weights,
                                       std::uint64_t trials) {
  std::uint64_t weight_left = std::accumulate(weights.begin(), weights.end(), std::uint64_t{0});
  std::vector<std::uint64_t> drawn(weights.size(), 0);
  for (std::size_t i = 0; i < weights.size() && trials > 0; ++i) {
    drawn[i] = binomial(generator, trials, weights[i], weight_left);
    trials -= drawn[i];
    weight_left -= weights[i];
  }
  return drawn;
}

std::vector<std::uint64_t> bootstrap_weights(const std::vector<std::uint64_t>& weights, std::uint64_t seed,
                                             std::uint64_t replicate) {
  BootstrapGenerator generator(seed, replicate);
  return multinomial(generator, weights, std::accumulate(weights.begin(), weights.end(), std::uint64_t{0}));
}

std::vector<std::uint64_t> locus_bootstrap_weights(const std::vector<std::uint64_t>& weights,
                                                   const std::vector<std::uint32_t>& locus_of_column,
                                                   std::uint32_t loci, std::uint64_t seed, std::uint64_t replicate) {
  if (locus_of_column.size() != weights.size()) throw std::invalid_argument("a locus for each unique column");
  BootstrapGenerator generator(seed, replicate);
  const std::vector<std::uint64_t> times_drawn = multinomial(generator, std::vector<std::uint64_t>(loci, 1), loci);
  std::vector<std::uint64_t> drawn(weights.size(), 0);
  const std::vector<std::vector<std::size_t>> columns = columns_of_loci(locus_of_column, loci);
  for (std::uint32_t l = 0; l < loci; ++l) {
    std::vector<std::uint64_t> own(columns[l].size());
    for (std::size_t i = 0; i < own.size(); ++i) own[i] = weights[columns[l][i]];
    const std::uint64_t sites = std::accumulate(own.begin(), own.end(), std::uint64_t{0});
    const std::vector<std::uint64_t> sites_drawn = multinomial(generator, own, times_drawn[l] * sites);
    for (std::size_t i = 0; i < own.size(); ++i) drawn[columns[l][i]] = sites_drawn[i];
  }
  return drawn;
}

}  // namespace vesk2
