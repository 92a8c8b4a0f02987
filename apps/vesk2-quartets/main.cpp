#include <unistd.h>

#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>

#include "command_line.h"
#include "output_file.h"
#include "quartets_messages.h"
#include "run_budget.h"
#include "scoring_progress_line.h"
#include "table_writer.h"
#include "tree_outputs.h"
#include "vesk2/input_error.h"
#include "vesk2/quartet_scorer.h"
#include "vesk2/quartet_set.h"
#include "vesk2/species_map.h"
#include "vesk2/taxon_alignment.h"

namespace vesk2 {
namespace {

// The taxa of the table's rows, sequences or species, and the counts of any
// four, under the alignment's column weights or a replicate's.
struct Taxa {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> index_of;  // names a quartet file may use
  QuartetCounts counts;
  ReweightedCounts reweighted;
  double pooled = 1.0;  // quartets of sequences in one of taxa
};

Taxa sequences_as_taxa(const TaxonAlignment& alignment) {
  Taxa taxa;
  taxa.names = alignment.names();
  for (std::size_t s = 0; s < taxa.names.size(); ++s) taxa.index_of.emplace(taxa.names[s], s);
  taxa.counts = [&alignment](const Quartet& quartet) { return alignment.counts(quartet); };
  taxa.reweighted = [&alignment](const Quartet& quartet, const std::vector<std::uint64_t>& weights) {
    return alignment.matrix().quartet_counts(quartet, weights);
  };
  return taxa;
}

// A quartet file may name a species, or one of its sequences for it.
Taxa species_as_taxa(const TaxonAlignment& alignment, std::shared_ptr<const SpeciesMap> map) {
  Taxa taxa;
  taxa.names = map->species;
  std::vector<std::size_t> sizes;
  for (const auto& sequences : map->sequences) sizes.push_back(sequences.size());
  taxa.pooled = mean_pooled_quartets(sizes);
  for (std::size_t s = 0; s < map->species.size(); ++s) {
    taxa.index_of.emplace(map->species[s], s);
    for (const std::size_t sequence : map->sequences[s]) taxa.index_of.emplace(alignment.names()[sequence], s);
  }
  taxa.counts = [&alignment, map](const Quartet& quartet) {
    return pooled_counts([&alignment](const Quartet& q) { return alignment.counts(q); }, map->sequences, quartet);
  };
  taxa.reweighted = [&alignment, map](const Quartet& quartet, const std::vector<std::uint64_t>& weights) {
    const auto counts = [&](const Quartet& q) { return alignment.matrix().quartet_counts(q, weights); };
    return pooled_counts(counts, map->sequences, quartet);
  };
  return taxa;
}

QuartetSet quartet_set(const QuartetsOptions& options, const Taxa& taxa) {
  if (options.quartets == "all") return QuartetSet::all(taxa.names.size());
  if (const auto wanted = random_quartets(options.quartets)) {
    return QuartetSet::random(taxa.names.size(), *wanted, options.seed);
  }
  return QuartetSet::listed(read_quartet_file(options.quartets, taxa.index_of));
}

bool progress_shown(const QuartetsOptions& options) {
  return options.progress.value_or(::isatty(STDERR_FILENO) == 1);
}

void run(const QuartetsOptions& options) {
  const TaxonAlignment alignment = read_taxon_alignment(options.alignment, options.threads);
  const Taxa taxa = options.species.empty()
                        ? sequences_as_taxa(alignment)
                        : species_as_taxa(alignment, std::make_shared<const SpeciesMap>(read_species_map(
                                                         options.species, alignment.names(), alignment.path())));
  const auto check_budget = [&](std::uint64_t quartets) {
    const RunShape shape = run_shape(options, alignment.matrix(), taxa.names.size(), taxa.pooled, quartets);
    check_run_budget(options, shape, progress_shown(options), std::cerr);
  };
  const std::optional<std::uint64_t> planned = planned_quartets(options, taxa.names.size());
  if (planned) check_budget(*planned);
  const QuartetSet set = quartet_set(options, taxa);
  if (!planned) check_budget(set.size());

  OutputFile table_file(options.output);
  TableWriter table(table_file, taxa.names, options.bootstrap > 0);
  std::optional<OutputFile> quartet_file;
  std::optional<QuartetFileWriter> quartets;
  if (!options.quartet_file.empty()) {
    quartet_file.emplace(options.quartet_file);
    quartets.emplace(*quartet_file, taxa.names);
  }
  TreeOutputs trees(options, taxa.names, set.size());
  ScoringProgressLine progress(std::cerr, progress_shown(options));
  score_quartets(set, taxa.counts, {options.partitions, options.threads, &progress}, [&](const ScoredQuartet& row) {
    if (!trees.holds_rows()) table.write(row);
    if (quartets) quartets->write(row);
    trees.add(row);
  });
  progress.clear();
  ScoringProgressLine replicates_progress(std::cerr, progress_shown(options));
  trees.write(set, taxa.reweighted, alignment.matrix().weights(), table, &replicates_progress);
  replicates_progress.clear();
  table_file.finish();
  if (quartet_file) quartet_file->finish();
  trees.finish();
  table_file.commit();
  if (quartet_file) quartet_file->commit();
  trees.commit();
}

}  // namespace
}  // namespace vesk2

int main(int argc, char* argv[]) {
  const vesk2::ParsedCommandLine command_line = vesk2::parse_command_line(argc, argv, std::cout, std::cerr);
  if (!command_line.options) return command_line.status;
  const vesk2::QuartetsOptions& options = *command_line.options;
  try {
    vesk2::run(options);
    return 0;
  } catch (const vesk2::InputError& error) {
    std::cerr << error.message() << std::flush;
  } catch (const vesk2::OutputError& error) {
    std::cerr << error.what() << std::flush;
  } catch (const std::bad_alloc&) {
    std::cerr << vesk2::quartets_message::out_of_memory(options.alignment) << std::flush;
  } catch (const std::exception& error) {
    std::cerr << vesk2::quartets_message::failure(error.what()) << std::flush;
  }
  return 1;
}
