// quartets_gen_alignment TAXA SITES SEED: a FASTA alignment of TAXA sequences
// on one line each, every sequence a mutated copy of an earlier one (about
// 10 % of sites changed), so quartets have signal; deterministic for a seed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: quartets_gen_alignment TAXA SITES SEED\n");
    return 2;
  }
  const std::size_t taxa = std::strtoull(argv[1], nullptr, 10);
  const std::size_t sites = std::strtoull(argv[2], nullptr, 10);
  std::mt19937_64 generator(std::strtoull(argv[3], nullptr, 10));
  const char bases[] = "ACGT";
  std::vector<std::string> sequences;
  for (std::size_t t = 0; t < taxa; ++t) {
    std::string sequence = t == 0 ? std::string(sites, 'A') : sequences[generator() % t];
    for (char& c : sequence) {
      if (t == 0 || generator() % 10 == 0) c = bases[generator() % 4];
    }
    std::printf(">taxon%zu\n%s\n", t, sequence.c_str());
    sequences.push_back(std::move(sequence));
  }
  return 0;
}
