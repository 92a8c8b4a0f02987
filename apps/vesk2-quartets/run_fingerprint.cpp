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

// The loci and how replicates draw; runs without loci keep the fingerprints
// they had.
void add_loci(Fingerprint& f, const QuartetsOptions& options, const TaxonAlignment& alignment) {
  if (!alignment.loci()) return;
  const std::vector<std::uint32_t>& locus_of_site = alignment.loci()->locus_of_site;
  f.add(std::string("loci"));
  f.add(alignment.loci()->names.size());
  f.add(locus_of_site.data(), locus_of_site.size() * sizeof(std::uint32_t));
  f.add(std::string(options.bootstrap_draw == BootstrapDraw::kLoci ? "bootstrap by locus" : "bootstrap by site"));
}

}  // namespace

std::uint64_t run_fingerprint(const QuartetsOptions& options, const TaxonAlignment& alignment,
                              const std::vector<std::vector<std::size_t>>& taxon_sequences, const QuartetSet& set) {
  Fingerprint f;
  f.add(std::string(VESK2_VERSION));
  add_alignment(f, alignment);
  for (const auto& sequences : taxon_sequences) f.add(sequences.data(), sequences.size() * sizeof(std::size_t));
  add_quartets(f, options, set);
  for (const std::uint64_t value :
       {std::uint64_t(options.partitions), options.seed, options.bootstrap,
        std::uint64_t(options.weighting == QuartetWeighting::kBest), std::uint64_t(options.states),
        std::uint64_t(options.ambiguity), std::uint64_t(options.exact)}) {
    f.add(value);
  }
  if (options.weighting == QuartetWeighting::kSupport) f.add(std::string("support weights"));
  // Runs of Vesk2's score keep the fingerprints they had before there were others.
  if (options.score != ScoreKind::kVesk2) {
    f.add(std::uint64_t(options.score));
    f.add(std::uint64_t(options.rank));
  }
  // Replicates of a run without a tree keep no tree, so a run with a tree
  // must not resume from them. Only runs without a tree add this mark, so the
  // fingerprints of runs with a tree stay as they were.
  if (options.bootstrap > 0 && options.tree.empty()) f.add(std::string("replicates without trees"));
  add_loci(f, options, alignment);
  return f.value();
}

}  // namespace vesk2
