#include "run_fingerprint.h"

#include "vesk2/run/run_checkpoint.h"
#include "vesk2/version.h"

namespace vesk2 {
namespace {

void add_alignment(Fingerprint& f, const TaxonAlignment& alignment) {
  const SiteMatrix& matrix = alignment.matrix();
  for (const std::string& name : alignment.names()) f.add(name);
  f.add(matrix.alphabet().data(), matrix.alphabet().size());
  f.add(matrix.weights().data(), matrix.weights().size() * sizeof(std::uint64_t));
  std::vector<unsigned char> row(matrix.unique_columns());
  for (std::size_t t = 0; t < matrix.taxa(); ++t) {
    for (std::size_t j = 0; j < row.size(); ++j) row[j] = matrix.code(t, j);
    f.add(row.data(), row.size());
  }
}

// `all` and random:N are fixed by their name and the seed; a listed set,
// and the quartets of a support tree, are read whole.
void add_quartets(Fingerprint& f, const QuartetsOptions& options, const QuartetSet& set) {
  const QuartetChoice& choice = options.quartets;
  f.add(set.size());
  const bool named = options.support_tree.empty();
  if (named && choice.kind == QuartetSet::Kind::kAll) return f.add(std::string("all"));
  if (named && choice.kind == QuartetSet::Kind::kRandom) return f.add("random:" + std::to_string(choice.wanted));
  std::vector<Quartet> quartets;
  for (std::uint64_t first = 0; first < set.size(); first += 4096) {
    set.take(first, 4096, quartets);
    f.add(quartets.data(), quartets.size() * sizeof(Quartet));
  }
}

// Every field of how the scores are read. A field added to ScoreReading
// fails the assertion until it is hashed here too.
void add_reading(Fingerprint& f, const ScoreReading& reading) {
  static_assert(sizeof(ScoreReading) == 6 * sizeof(int), "every field of ScoreReading goes into the fingerprint");
  for (const int value : {static_cast<int>(reading.states), static_cast<int>(reading.ambiguity), reading.partitions,
                          static_cast<int>(reading.exact), static_cast<int>(reading.score), reading.rank}) {
    f.add(static_cast<std::uint64_t>(value));
  }
}

// The loci, which a draw by locus resamples.
void add_loci(Fingerprint& f, const TaxonAlignment& alignment) {
  if (!alignment.loci()) return f.add(std::string("no loci"));
  const std::vector<std::uint32_t>& locus_of_site = alignment.loci()->locus_of_site;
  f.add(alignment.loci()->names.size());
  f.add(locus_of_site.data(), locus_of_site.size() * sizeof(std::uint32_t));
}

// The replicates and how they draw.
void add_bootstrap(Fingerprint& f, const QuartetsOptions& options) {
  f.add(options.bootstrap);
  f.add(static_cast<std::uint64_t>(options.bootstrap_draw));
}

// How the quartets weigh in a tree, and whether one is assembled: the
// replicates of a run that assembles none keep no trees, so no run that
// assembles one may resume from them.
void add_assembly(Fingerprint& f, const QuartetsOptions& options) {
  f.add(static_cast<std::uint64_t>(options.weighting));
  f.add(static_cast<std::uint64_t>(!options.tree.empty() && options.support_tree.empty()));
}

}  // namespace

// The groups of options that change rows, each whole. Left out, since they
// change no row: threads and ranks, progress and the summary, the names of
// the outputs and the picture. The support tree's quartets are in the set,
// and its branches are counted from rows; so a checkpoint of -q all serves
// any support tree of the same taxa.
std::uint64_t run_fingerprint(const QuartetsOptions& options, const TaxonAlignment& alignment,
                              const std::vector<std::vector<std::size_t>>& taxon_sequences, const QuartetSet& set) {
  Fingerprint f;
  f.add(std::string(VESK2_VERSION));
  add_alignment(f, alignment);
  for (const auto& sequences : taxon_sequences) f.add(sequences.data(), sequences.size() * sizeof(std::size_t));
  add_reading(f, options.reading);
  add_quartets(f, options, set);
  f.add(options.seed);
  add_loci(f, alignment);
  add_bootstrap(f, options);
  add_assembly(f, options);
  return f.value();
}

}  // namespace vesk2
