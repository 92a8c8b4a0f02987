#include "vesk2/counting/dna_planes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "each_simd_kernel.h"
#include "every_quartet.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/counting/species_dna_counts.h"

namespace vesk2 {
namespace {

// Mostly bases, one in `rare_one_in` (none for 0) in lower case or as U, or
// any kind of byte that leaves a taxon out of a column: N, ?, - and ., and
// codes of two or three bases.
char random_dna_byte(std::mt19937& rng, unsigned rare_one_in) {
  static const std::string kRare = "acgtUuNn?-.RYSWKMBDHVrykm";
  return rare_one_in != 0 && rng() % rare_one_in == 0 ? kRare[rng() % kRare.size()] : "ACGT"[rng() % 4];
}

// Some columns repeat earlier ones, so that the matrix merges them.
std::vector<std::string> random_dna(std::size_t taxa, std::size_t columns, std::mt19937& rng,
                                    unsigned rare_one_in = 8) {
  std::vector<std::string> rows(taxa, std::string(columns, 'A'));
  for (std::size_t j = 0; j < columns; ++j) {
    const bool repeat = j > 0 && rng() % 4 == 0;
    const std::size_t from = repeat ? rng() % j : j;
    for (std::string& row : rows) row[j] = repeat ? row[from] : random_dna_byte(rng, rare_one_in);
  }
  return rows;
}

SiteMatrix matrix_of(const std::vector<std::string>& rows) {
  std::vector<std::string> names;
  for (std::size_t t = 0; t < rows.size(); ++t) names.push_back("t" + std::to_string(t));
  return SiteMatrix::from_sequences(rows, names, "test");
}

enum class WeightKind { kMatrix, kReplicate, kHeavy };

// A replicate's weights are small counts, many 0; heavy ones mix 0, 1, a
// shared weight that gets planes of its own, and weights near 10^9.
std::vector<std::uint64_t> weights_of(WeightKind kind, const SiteMatrix& matrix, std::mt19937& rng) {
  std::vector<std::uint64_t> weights = matrix.weights();
  if (kind == WeightKind::kMatrix) return weights;
  std::poisson_distribution<unsigned> draws(1.0);
  for (std::uint64_t& w : weights) {
    if (kind == WeightKind::kReplicate) {
      w = draws(rng);
    } else {
      const std::uint64_t choices[] = {0, 1, 7, 1000000000u + rng() % 1000};
      w = choices[rng() % 4];
    }
  }
  return weights;
}

DnaCounts reference(const SiteMatrix& matrix, const Quartet& q, const std::vector<std::uint64_t>& weights) {
  DnaCounts counts;
  count_dna_patterns(matrix, q, weights.data(), AmbiguityReading::kSkip, counts);
  return counts;
}

const PlaneKernel kPlaneKernels[] = {PlaneKernel::kPortable, PlaneKernel::kAvx2, PlaneKernel::kAvx512Lookup,
                                     PlaneKernel::kAvx512Popcount};

std::string plane_kernel_name(const testing::TestParamInfo<PlaneKernel>& info) {
  const char* names[] = {"portable", "avx2", "avx512_lookup", "avx512_popcount"};
  return names[static_cast<int>(info.param)];
}

class EachPlaneKernel : public testing::TestWithParam<PlaneKernel> {
 protected:
  void SetUp() override {
    if (!runs_here(GetParam())) GTEST_SKIP() << "this CPU cannot run the kernel";
  }
};

struct PlanesCase {
  std::size_t taxa;
  std::size_t columns;
  WeightKind weights;
};

// Lengths about a word, a 512-bit vector and a chunk of the kernels, and
// across; few taxa keep every quartet cheap to check.
const PlanesCase kPlanesCases[] = {
    {4, 1, WeightKind::kMatrix},       {5, 63, WeightKind::kMatrix},      {5, 64, WeightKind::kReplicate},
    {6, 65, WeightKind::kHeavy},       {6, 511, WeightKind::kMatrix},     {6, 512, WeightKind::kReplicate},
    {7, 513, WeightKind::kHeavy},      {7, 1000, WeightKind::kReplicate}, {7, 9000, WeightKind::kMatrix},
    {7, 9000, WeightKind::kReplicate}, {8, 3000, WeightKind::kHeavy},
};

TEST_P(EachPlaneKernel, CountsEveryQuartetAsTheReferenceDoes) {
  std::mt19937 rng(7);
  for (const PlanesCase& c : kPlanesCases) {
    const SiteMatrix matrix = matrix_of(random_dna(c.taxa, c.columns, rng));
    const std::vector<std::uint64_t> weights = weights_of(c.weights, matrix, rng);
    const DnaPlanes planes(matrix);
    const DnaPlanes::Weights prepared(planes, weights);
    DnaPlanes::Counter counter(planes, prepared, GetParam());
    ASSERT_EQ(counter.kernel(), GetParam());
    std::vector<Quartet> quartets = every_quartet(c.taxa);
    // Quartets out of order too, and ones that share no pair with the last.
    for (std::size_t i = 0; i < 6; ++i) {
      Quartet q = quartets[rng() % quartets.size()];
      std::shuffle(q.begin(), q.end(), rng);
      quartets.push_back(q);
    }
    for (const Quartet& q : quartets) {
      DnaCounts counts;
      counter.count(q, counts);
      ASSERT_EQ(counts, reference(matrix, q, weights))
          << c.taxa << " taxa, " << c.columns << " columns, quartet " << q[0] << q[1] << q[2] << q[3];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(DnaPlanes, EachPlaneKernel, testing::ValuesIn(kPlaneKernels), plane_kernel_name);

bool cpu_has_avx512_with_vpopcntq() {
  __builtin_cpu_init();
  return runs_here(SimdKernel::kAvx512) && __builtin_cpu_supports("avx512vpopcntdq");
}

TEST(PlaneKernel, Avx512CountsByVpopcntqWhereTheCpuHasIt) {
  EXPECT_EQ(plane_kernel_for(SimdKernel::kAvx512) == PlaneKernel::kAvx512Popcount, cpu_has_avx512_with_vpopcntq());
  EXPECT_EQ(runs_here(PlaneKernel::kAvx512Popcount), cpu_has_avx512_with_vpopcntq());
  EXPECT_EQ(plane_kernel_for(SimdKernel::kAvx2), PlaneKernel::kAvx2);
  EXPECT_EQ(plane_kernel_for(SimdKernel::kPortable), PlaneKernel::kPortable);
}

TEST(DnaPlanes, RefusesWhatItCannotCount) {
  const SiteMatrix dna = matrix_of({"ACGT", "ACGA", "AC-T", "NCGT"});
  EXPECT_THROW(DnaPlanes(matrix_of({"ACGT", "ACGA", "ACXT", "ACGT"})), std::invalid_argument);
  const DnaPlanes planes(dna), others(dna);
  EXPECT_THROW(DnaPlanes::Weights(planes, std::vector<std::uint64_t>(dna.unique_columns() + 1, 1)),
               std::invalid_argument);
  const DnaPlanes::Weights weights(planes, dna.weights());
  EXPECT_THROW(DnaPlanes::Counter(others, weights), std::invalid_argument);
  DnaPlanes::Counter counter(planes, weights);
  DnaCounts counts;
  EXPECT_THROW(counter.count({0, 1, 2, 4}, counts), std::out_of_range);
}

// Worked by hand: A A A A twice, C G T A once, and a column each that N, a
// gap and R leave out.
TEST(DnaPlanes, CountsASmallAlignmentAsWorkedByHand) {
  const SiteMatrix matrix = matrix_of({"AACNAA", "AAG-AA", "AATAAR", "AAAAAA"});
  const DnaPlanes planes(matrix);
  const DnaPlanes::Weights weights(planes, matrix.weights());
  DnaPlanes::Counter counter(planes, weights, PlaneKernel::kPortable);
  DnaCounts counts;
  counter.count({0, 1, 2, 3}, counts);
  DnaCounts expected{};
  expected[dna_pattern(0, 0, 0, 0)] = 3;
  expected[dna_pattern(1, 2, 3, 0)] = 1;
  EXPECT_EQ(counts, expected);
}

// The pooled counts by definition: count_dna_patterns summed over every
// choice of one sequence of each species.
DnaCounts pooled_reference(const SiteMatrix& matrix, const std::vector<std::vector<std::size_t>>& groups,
                           const Quartet& species, const std::vector<std::uint64_t>& weights) {
  DnaCounts sum{};
  for (const std::size_t a : groups[species[0]])
    for (const std::size_t b : groups[species[1]])
      for (const std::size_t c : groups[species[2]])
        for (const std::size_t d : groups[species[3]]) {
          const DnaCounts one = reference(matrix, {a, b, c, d}, weights);
          for (std::size_t p = 0; p < kDnaPatterns; ++p) sum[p] += one[p];
        }
  return sum;
}

// Products of sizes that fit 8-bit lanes, 16-bit ones and neither, columns
// beyond a chunk of the kernels, and sequences that leave out none, few or
// many columns (which the counter takes by different ways).
struct SpeciesCase {
  std::vector<std::size_t> sizes;
  std::size_t columns;
  WeightKind weights;
  unsigned rare_one_in;
};

const SpeciesCase kSpeciesCases[] = {
    {{1, 2, 3, 2, 1, 3}, 700, WeightKind::kReplicate, 8}, {{3, 1, 4, 2, 2}, 1100, WeightKind::kMatrix, 8},
    {{2, 1, 2, 2}, 5000, WeightKind::kMatrix, 8},         {{12, 12, 1, 1}, 300, WeightKind::kHeavy, 8},
    {{33, 32, 1, 1}, 130, WeightKind::kHeavy, 8},         {{2, 3, 1, 4, 2}, 2500, WeightKind::kMatrix, 0},
    {{4, 4, 4, 4, 3}, 4200, WeightKind::kReplicate, 300}, {{1, 3, 2, 2, 5, 1}, 900, WeightKind::kHeavy, 100},
    {{33, 32, 2, 1}, 200, WeightKind::kMatrix, 0},
};

// 8-bit lanes take products of sizes up to 127, 16-bit ones up to 1024.
SpeciesKernel expected_kernel(SimdKernel simd, std::size_t largest_product) {
  __builtin_cpu_init();
  if (largest_product > 1024 || simd == SimdKernel::kPortable) return SpeciesKernel::kPortable;
  if (simd == SimdKernel::kAvx2) return SpeciesKernel::kAvx2Shorts;
  return largest_product <= 127 && __builtin_cpu_supports("avx512vnni") ? SpeciesKernel::kAvx512Bytes
                                                                        : SpeciesKernel::kAvx512Shorts;
}

// Groups of the sizes asked for, of distinct sequences, one of them shared
// by two species.
std::vector<std::vector<std::size_t>> groups_of(const std::vector<std::size_t>& sizes) {
  std::vector<std::vector<std::size_t>> groups;
  std::size_t next = 0;
  for (const std::size_t size : sizes) {
    groups.emplace_back();
    for (std::size_t i = 0; i < size; ++i) groups.back().push_back(next++);
  }
  groups.back().push_back(0);
  return groups;
}

class SpeciesCounts : public EachSimdKernel {};

TEST_P(SpeciesCounts, PoolEveryChoiceOfOneSequenceOfEachSpecies) {
  std::mt19937 rng(11);
  for (const SpeciesCase& c : kSpeciesCases) {
    const std::vector<std::vector<std::size_t>> groups = groups_of(c.sizes);
    std::size_t taxa = 0;
    for (const std::size_t size : c.sizes) taxa += size;
    const SiteMatrix matrix = matrix_of(random_dna(taxa, c.columns, rng, c.rare_one_in));
    const std::vector<std::uint64_t> weights = weights_of(c.weights, matrix, rng);
    const SpeciesDnaCounts species(matrix, groups);
    const SpeciesDnaCounts::Weights prepared(species, weights);
    SpeciesDnaCounts::Counter counter(species, prepared, GetParam());
    std::vector<Quartet> quartets = every_quartet(groups.size());
    Quartet shuffled = quartets.front();
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    quartets.push_back(shuffled);
    for (const Quartet& q : quartets) {
      DnaCounts counts;
      counter.count(q, counts);
      const std::size_t product =
          std::max(groups[q[0]].size() * groups[q[1]].size(), groups[q[2]].size() * groups[q[3]].size());
      EXPECT_EQ(counter.last_kernel(), expected_kernel(GetParam(), product));
      ASSERT_EQ(counts, pooled_reference(matrix, groups, q, weights))
          << groups.size() << " species, " << c.columns << " columns, quartet " << q[0] << q[1] << q[2] << q[3];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SpeciesDnaCounts, SpeciesCounts, kEverySimdKernel, simd_kernel_test_name);

TEST(SpeciesDnaCounts, RefusesWhatItCannotPool) {
  const SiteMatrix dna = matrix_of({"ACGT", "ACGA", "AC-T", "NCGT"});
  EXPECT_THROW(SpeciesDnaCounts(matrix_of({"ACGT", "ACXT", "ACGT", "ACGT"}), {{0}, {1}, {2}, {3}}),
               std::invalid_argument);
  EXPECT_THROW(SpeciesDnaCounts(dna, {{0}, {}, {2}, {3}}), std::invalid_argument);
  EXPECT_THROW(SpeciesDnaCounts(dna, {{0}, {1}, {2}, {4}}), std::invalid_argument);
  const SpeciesDnaCounts species(dna, {{0, 1}, {1}, {2}, {3}}), others(dna, {{0}, {1}, {2}, {3}});
  EXPECT_THROW(SpeciesDnaCounts::Weights(species, std::vector<std::uint64_t>(1, 1)), std::invalid_argument);
  const SpeciesDnaCounts::Weights weights(species, dna.weights());
  EXPECT_THROW(SpeciesDnaCounts::Counter(others, weights), std::invalid_argument);
  SpeciesDnaCounts::Counter counter(species, weights);
  DnaCounts counts;
  EXPECT_THROW(counter.count({0, 1, 2, 4}, counts), std::out_of_range);
}

}  // namespace
}  // namespace vesk2
