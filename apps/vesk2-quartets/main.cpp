#include <unistd.h>

#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "command_line.h"
#include "output_file.h"
#include "quartets_messages.h"
#include "run_budget.h"
#include "run_fingerprint.h"
#include "scoring_progress_line.h"
#include "table_writer.h"
#include "tree_outputs.h"
#include "vesk2/run/distributed_run.h"
#include "vesk2/common/input_error.h"
#include "vesk2/quartets/set_scorer.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/run/ranks.h"
#include "vesk2/run/run_checkpoint.h"
#include "vesk2/quartets/species_map.h"
#include "vesk2/counting/taxon_alignment.h"

namespace vesk2 {
namespace {

// The taxa of the table's rows, sequences or species, and the counts of any
// four, under the alignment's column weights or a replicate's.
struct Taxa {
  std::vector<std::string> names;
  std::unordered_map<std::string, std::size_t> index_of;  // names a quartet file may use
  std::vector<std::vector<std::size_t>> sequences;        // of each species; none for plain sequences
  double pooled = 1.0;                                    // quartets of sequences in one of taxa
  QuartetCounts counts;
  ReweightedCounts reweighted;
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
  taxa.sequences = map->sequences;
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

Taxa taxa_of(const QuartetsOptions& options, const TaxonAlignment& alignment) {
  if (options.species.empty()) return sequences_as_taxa(alignment);
  return species_as_taxa(alignment, std::make_shared<const SpeciesMap>(
                                        read_species_map(options.species, alignment.names(), alignment.path())));
}

QuartetSet quartet_set(const QuartetsOptions& options, const Taxa& taxa) {
  if (options.quartets == "all") return QuartetSet::all(taxa.names.size());
  if (const auto wanted = random_quartets(options.quartets)) {
    return QuartetSet::random(taxa.names.size(), *wanted, options.seed);
  }
  return QuartetSet::listed(read_quartet_file(options.quartets, taxa.index_of));
}

bool progress_shown(const QuartetsOptions& options) { return options.progress.value_or(::isatty(STDERR_FILENO) == 1); }

// The set, once the run's estimate has been checked: before the set is
// drawn where its size is known from the options, after reading it otherwise.
QuartetSet budgeted_quartet_set(const QuartetsOptions& options, const TaxonAlignment& alignment, const Taxa& taxa,
                                bool speaks) {
  const auto check_budget = [&](std::uint64_t quartets) {
    const RunShape shape = run_shape(options, alignment.matrix(), taxa.names.size(), taxa.pooled, quartets);
    check_run_budget(options, shape, speaks && progress_shown(options), std::cerr);
  };
  const std::optional<std::uint64_t> planned = planned_quartets(options, taxa.names.size());
  if (planned) check_budget(*planned);
  QuartetSet set = quartet_set(options, taxa);
  if (!planned) check_budget(set.size());
  return set;
}

// Rank 0's outputs, each appearing whole when the run ends or not at all.
struct Outputs {
  Outputs(const QuartetsOptions& options, const std::vector<std::string>& taxa, std::uint64_t set_size)
      : table_file(options.output), table(table_file, taxa, options.bootstrap > 0) {
    if (!options.quartet_file.empty()) {
      quartet_file.emplace(options.quartet_file);
      quartets.emplace(*quartet_file, taxa);
    }
    trees.emplace(options, taxa, set_size);
  }

  void write(const ScoredQuartet& row) {
    if (!trees->holds_rows()) table.write(row);
    if (quartets) quartets->write(row);
    trees->add(row);
  }

  void commit() {
    table_file.finish();
    if (quartet_file) quartet_file->finish();
    trees->finish();
    table_file.commit();
    if (quartet_file) quartet_file->commit();
    trees->commit();
  }

  OutputFile table_file;
  TableWriter table;
  std::optional<OutputFile> quartet_file;
  std::optional<QuartetFileWriter> quartets;
  std::optional<TreeOutputs> trees;
};

// What every rank sets up before the work is split: the alignment, the taxa
// and the quartets; rank 0 also opens the checkpoint and the outputs.
class QuartetsRun {
 public:
  QuartetsRun(const QuartetsOptions& options, Ranks& ranks)
      : options_(options),
        ranks_(ranks),
        alignment_(read_taxon_alignment(options.alignment, options.threads)),
        taxa_(taxa_of(options, alignment_)),
        set_(budgeted_quartet_set(options, alignment_, taxa_, ranks.rank() == 0)) {
    if (ranks_.rank() != 0) return;
    if (!options.checkpoint.empty()) {
      checkpoint_.emplace(options.checkpoint, run_fingerprint(options, alignment_, taxa_.sequences, set_));
    }
    outputs_.emplace(options, taxa_.names, set_.size());
  }

  void run() {
    DistributedRun work(ranks_, checkpoint_ ? &*checkpoint_ : nullptr);
    const bool shown = ranks_.rank() == 0 && progress_shown(options_);
    ScoringProgressLine progress(std::cerr, shown);
    const ScoringOptions scoring{options_.partitions, options_.threads, &progress};
    work.score(set_, taxa_.counts, scoring, [this](const ScoredQuartet& row) { outputs_->write(row); });
    progress.clear();
    const std::vector<std::uint64_t>& column_weights = alignment_.matrix().weights();
    if (ranks_.rank() != 0) {
      if (options_.bootstrap > 0)
        work.bootstrap(set_, taxa_.names.size(), taxa_.reweighted, column_weights, {}, bootstrap_options(nullptr));
      return;
    }
    ScoringProgressLine replicates_progress(std::cerr, shown);
    outputs_->trees->write(set_, taxa_.reweighted, column_weights, outputs_->table, work,
                           bootstrap_options(&replicates_progress));
    replicates_progress.clear();
    outputs_->commit();
  }

 private:
  BootstrapOptions bootstrap_options(ScoringProgress* progress) const {
    return {options_.bootstrap, options_.seed, options_.weighting, {options_.partitions, options_.threads, progress}};
  }

  const QuartetsOptions& options_;
  Ranks& ranks_;
  TaxonAlignment alignment_;
  Taxa taxa_;
  QuartetSet set_;
  std::optional<RunCheckpoint> checkpoint_;
  std::optional<Outputs> outputs_;
};

std::string failure_message(const std::exception_ptr& failure, const QuartetsOptions& options) {
  try {
    std::rethrow_exception(failure);
  } catch (const InputError& error) {
    return error.message();
  } catch (const OutputError& error) {
    return error.what();
  } catch (const std::bad_alloc&) {
    return quartets_message::out_of_memory(options.alignment);
  } catch (const std::exception& error) {
    return quartets_message::failure(error.what());
  }
}

// Every rank sets up alike, so a fault in the input is found by each: the
// lowest rank that failed tells it, once. A failure later, on one rank
// alone, stops them all.
int run_on_every_rank(const QuartetsOptions& options, Ranks& ranks) {
  std::unique_ptr<QuartetsRun> run;
  std::string failure;
  try {
    run = std::make_unique<QuartetsRun>(options, ranks);
  } catch (...) {
    failure = failure_message(std::current_exception(), options);
  }
  const int failing = ranks.first_failing(!failure.empty());
  if (failing >= 0) {
    if (failing == ranks.rank()) std::cerr << failure << std::flush;
    return 1;
  }
  try {
    run->run();
    return 0;
  } catch (...) {
    failure = failure_message(std::current_exception(), options);
  }
  run.reset();
  std::cerr << failure << std::flush;
  if (ranks.count() > 1) ranks.stop_all();
  return 1;
}

}  // namespace
}  // namespace vesk2

int main(int argc, char* argv[]) {
  const std::unique_ptr<vesk2::Ranks> ranks = vesk2::start_ranks(argc, argv);
  std::ostringstream unheard;
  const bool speaks = ranks->rank() == 0;
  const vesk2::ParsedCommandLine command_line =
      vesk2::parse_command_line(argc, argv, speaks ? std::cout : unheard, speaks ? std::cerr : unheard);
  if (!command_line.options) return command_line.status;
  vesk2::OutputFile::remove_temporaries_on_signals();
  return vesk2::run_on_every_rank(*command_line.options, *ranks);
}
