#include "quartets_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <optional>

#include "output_file.h"
#include "quartets_messages.h"
#include "refusals.h"
#include "run_budget.h"
#include "run_fingerprint.h"
#include "run_summary.h"
#include "scoring_progress_line.h"
#include "table_writer.h"
#include "tree_outputs.h"
#include "vesk2/alignment/alignment_list.h"
#include "vesk2/common/input_error.h"
#include "vesk2/counting/alignment_set.h"
#include "vesk2/counting/dna_states.h"
#include "vesk2/counting/site_matrix.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/partition_species.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/quartets/species_map.h"
#include "vesk2/quartets/taxa.h"
#include "vesk2/quartets/taxon_clusters.h"
#include "vesk2/run/distributed_run.h"
#include "vesk2/run/run_checkpoint.h"
#include "vesk2/scoring/pair_distances.h"
#include "vesk2/tree/branch_lengths.h"

namespace vesk2 {
namespace {

// A descriptor of the shell that started mpirun, as <(...) gives, which no
// rank holds.
bool names_a_descriptor(const std::string& path) {
  return path.rfind("/dev/fd/", 0) == 0 || path.rfind("/proc/self/fd/", 0) == 0 || path == "/dev/stdin";
}

// Every rank reads the inputs itself, but a stream reaches one of them at
// most, so no input may be a stream or a descriptor of the shell. A file
// that is missing is left for its reader to report.
void check_every_rank_can_read(const QuartetsOptions& options, const Ranks& ranks) {
  if (ranks.count() == 1) return;
  std::vector<std::string> inputs = {options.alignment, options.alignments, options.species, options.loci.file,
                                     options.support_tree};
  if (options.quartets.kind == QuartetSet::Kind::kListed) inputs.push_back(options.quartets.file);
  for (const std::string& input : inputs) {
    struct stat info {};
    const bool stream = ::stat(input.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
    if (!input.empty() && (stream || names_a_descriptor(input))) {
      throw InputError(quartets_message::not_a_file_for_every_rank(input));
    }
  }
}

bool of_species(const QuartetsOptions& options) { return !options.species.empty() || !options.taxpartition.empty(); }

SpeciesMap species_map(const QuartetsOptions& options, const TaxonAlignment& alignment, std::ostream* warnings) {
  if (!options.taxpartition.empty()) return species_of_taxpartition(alignment, options.taxpartition);
  return read_species_map(options.species, alignment.names(), alignment.path(), warnings);
}

Taxa taxa_of(const QuartetsOptions& options, const TaxonAlignment& alignment, std::ostream* warnings) {
  if (!of_species(options)) return sequences_as_taxa(alignment, options.reading);
  return species_as_taxa(alignment, std::make_shared<const SpeciesMap>(species_map(options, alignment, warnings)),
                         options.reading);
}

void check_names_fit_the_table(const QuartetsOptions& options, const TaxonAlignment& alignment, const Taxa& taxa) {
  const std::string& species_file = options.species.empty() ? alignment.path() : options.species;
  for (std::size_t t = 0; t < taxa.names.size(); ++t) {
    const std::string& name = taxa.names[t];
    const std::size_t at = name.find_first_of(kBreaksTableRows);
    if (at == std::string::npos) continue;
    throw InputError(of_species(options) ? quartets_message::species_breaks_table(species_file, name, name[at])
                                         : quartets_message::name_breaks_table(alignment.path(), t + 1, name[at]));
  }
}

// The taxa, their names checked before anything is written.
Taxa checked_taxa(const QuartetsOptions& options, const TaxonAlignment& alignment, std::ostream* warnings) {
  Taxa taxa = taxa_of(options, alignment, warnings);
  check_names_fit_the_table(options, alignment, taxa);
  return taxa;
}

// random:N asks for up to N quartets: as many as there are or more is all of them.
QuartetSet random_quartet_set(const QuartetsOptions& options, std::size_t taxa, bool speaks) {
  const std::uint64_t total = quartet_count(taxa);
  if (options.quartets.wanted < total) return QuartetSet::random(taxa, options.quartets.wanted, options.seed);
  if (speaks) std::cerr << quartets_message::every_quartet_sampled(options.quartets.wanted, total) << std::flush;
  return QuartetSet::all(taxa);
}

// A tree from a small random set comes out far from the one of all quartets.
void warn_of_a_small_random_set(const QuartetsOptions& options, std::size_t taxa) {
  const bool assembles = !options.tree.empty() && options.support_tree.empty();
  if (options.quiet || !assembles || options.quartets.kind != QuartetSet::Kind::kRandom) return;
  const std::uint64_t recommended = recommended_random_quartets(taxa);
  if (options.quartets.wanted >= recommended) return;
  std::cerr << quartets_message::few_random_quartets(options.quartets.wanted, taxa, recommended, quartet_count(taxa))
            << std::flush;
}

QuartetSet quartet_set(const QuartetsOptions& options, const Taxa& taxa, bool speaks) {
  switch (options.quartets.kind) {
    case QuartetSet::Kind::kAll:
      return QuartetSet::all(taxa.names.size());
    case QuartetSet::Kind::kRandom:
      return random_quartet_set(options, taxa.names.size(), speaks);
    case QuartetSet::Kind::kListed:
      break;
  }
  return QuartetSet::listed(read_quartet_file(options.quartets.file, taxa.index_of));
}

TaxonAlignment read_alignment_of(const QuartetsOptions& options, const Ranks& ranks, std::ostream* warnings) {
  check_every_rank_can_read(options, ranks);
  const auto check_held = [&options](std::uint64_t held) { check_input_budget(options, held); };
  if (!options.alignments.empty()) {
    const std::vector<ListedAlignment> files = list_alignments(options.alignments);
    if (const std::string clash = output_over_listed_file(options, files); !clash.empty()) {
      throw InputError(quartets_message::failure(clash));
    }
    return read_alignment_set(options.alignments, files, options.threads, warnings, options.reading.states,
                              options.bootstrap_draw, check_held, options.fasta_names);
  }
  return read_taxon_alignment(options.alignment, options.threads, warnings, options.reading.states, options.loci,
                              options.bootstrap_draw, check_held, options.fasta_names, options.vcf);
}

bool progress_shown(const QuartetsOptions& options) { return options.progress.value_or(::isatty(STDERR_FILENO) == 1); }

// Checks the run's estimate, then returns the set. Where the options give
// the set's size, the check comes before the set is drawn; otherwise it
// comes after the set is read. A support tree (null for none) gives the
// quartets scored on it.
QuartetSet budgeted_quartet_set(const QuartetsOptions& options, const TaxonAlignment& alignment, const Taxa& taxa,
                                bool speaks, SupportTree* support) {
  const auto check_budget = [&](std::uint64_t quartets) {
    RunShape shape = run_shape(options, alignment, taxa.names.size(), taxa.pooled, quartets);
    // Nothing is assembled on a support tree, so its rows keep no splits.
    if (support) {
      shape.set = support_quartet_kind(options);
      shape.tree = false;
      shape.support_branches = support->placer.branches().size();
      for (const std::string& name : taxa.names) shape.name_bytes += name.size();
    }
    check_run_budget(options, shape, speaks && progress_shown(options), std::cerr);
  };
  // The search chooses its quartets as it goes, and checks its cache again
  // as it grows.
  if (searches(options)) {
    check_budget(expected_search_quartets(taxa.names.size(), options.branch_quartets.value_or(kDefaultBranchQuartets)));
    return QuartetSet::listed({});
  }
  const std::optional<std::uint64_t> planned =
      support ? planned_support_quartets(*support, options) : planned_quartets(options, taxa.names.size());
  if (planned) check_budget(*planned);
  QuartetSet set = support ? support_quartet_set(*support, options) : quartet_set(options, taxa, speaks);
  if (!planned) check_budget(set.size());
  return set;
}

std::optional<TaxonClusters> clusters_of(const QuartetsOptions& options, const Taxa& taxa) {
  if (options.plot_clusters.empty()) return std::nullopt;
  return read_taxon_clusters(options.plot_clusters, taxa.index_of, taxa.names.size());
}

std::optional<SupportTree> support_tree_of(const QuartetsOptions& options, const Taxa& taxa) {
  if (options.support_tree.empty()) return std::nullopt;
  return read_support_tree(options, taxa.names);
}

// A tree must place every taxon; one in no quartet of the set is known
// before any is scored.
void check_every_taxon_in_the_set(const QuartetsOptions& options, const Taxa& taxa, const QuartetSet& set) {
  if (options.tree.empty() || !options.support_tree.empty() || searches(options)) return;
  const std::vector<std::size_t> outside = taxa_outside(set, taxa.names.size());
  if (outside.empty()) return;
  std::vector<std::string> names;
  for (const std::size_t taxon : outside) names.push_back(taxa.names[taxon]);
  throw InputError(quartets_message::uncovered_taxa(names));
}

// The sequences of each species, none for plain sequences.
std::vector<std::size_t> group_sizes(const Taxa& taxa) {
  std::vector<std::size_t> sizes;
  for (const std::vector<std::size_t>& sequences : taxa.sequences) sizes.push_back(sequences.size());
  return sizes;
}

// Said when a checkpointed run is stopped; the signal handler can only read it.
std::string interrupt_note;

// Rank 0's outputs, each appearing whole when the run ends or not at all.
struct Outputs {
  Outputs(const QuartetsOptions& options, const Taxa& taxa, std::uint64_t set_size, const SupportTree* support,
          const TaxonClusters* clusters) {
    if (!options.output.empty()) {
      table_file.emplace(options.output);
      // A search's replicates score quartets of their own, not the table's.
      table.emplace(*table_file, taxa.names, searches(options) ? 0 : options.bootstrap, group_sizes(taxa));
    }
    if (!options.quartet_file.empty()) {
      quartet_file.emplace(options.quartet_file);
      quartets.emplace(*quartet_file, taxa.names);
    }
    trees.emplace(options, taxa.names, set_size, support, clusters);
    if (trees->needs_best_splits()) best.reserve(static_cast<std::size_t>(set_size));
  }

  void write(const ScoredQuartet& row) {
    if (table) table->add(row);
    if (quartets) quartets->write(row);
    trees->add(row);
    if (trees->needs_best_splits()) best.push_back(static_cast<std::int8_t>(best_split(row.scores)));
  }

  void write_after(const QuartetSet& set, const BootstrapResult& replicates) {
    trees->write(set, replicates);
    if (table) table->write_held(set, best, replicates.choices);
  }

  void commit() {
    if (table_file) table_file->finish();
    if (quartet_file) quartet_file->finish();
    trees->finish();
    if (table_file) table_file->commit();
    if (quartet_file) quartet_file->commit();
    trees->commit();
  }

  std::optional<OutputFile> table_file;
  std::optional<TableWriter> table;
  std::optional<OutputFile> quartet_file;
  std::optional<QuartetFileWriter> quartets;
  std::optional<TreeOutputs> trees;
  std::vector<std::int8_t> best;  // each row's best split, where the tree or the table needs it
};

// What every rank sets up before the work is split: the alignment, the taxa
// and the quartets; rank 0 also opens the checkpoint and the outputs.
class QuartetsRun {
 public:
  QuartetsRun(const QuartetsOptions& options, Ranks& ranks)
      : options_(options),
        ranks_(ranks),
        alignment_(read_alignment_of(options, ranks, warnings())),
        taxa_(checked_taxa(options, alignment_, warnings())),
        clusters_(clusters_of(options, taxa_)),
        support_(support_tree_of(options, taxa_)),
        set_(budgeted_quartet_set(options, alignment_, taxa_, writes_outputs(), support_ ? &*support_ : nullptr)) {
    check_every_taxon_in_the_set(options, taxa_, set_);
    if (!writes_outputs()) return;
    if (!options.checkpoint.empty()) {
      checkpoint_.emplace(options.checkpoint, run_fingerprint(options, alignment_, taxa_.sequences, set_));
    }
    outputs_.emplace(options, taxa_, set_.size(), support_ ? &*support_ : nullptr, clusters_ ? &*clusters_ : nullptr);
    if (!options.quiet) std::cerr << reading_summary(options, alignment_, taxa_, set_.size()) << std::flush;
    warn_of_a_small_random_set(options, taxa_.names.size());
    if (checkpoint_ && !options.quiet) tell_what_the_checkpoint_holds();
    if (options.output.empty()) std::cerr << quartets_message::table_withheld() << std::flush;
  }

  void run() {
    if (searches(options_)) return search();
    DistributedRun work(ranks_, checkpoint_ ? &*checkpoint_ : nullptr);
    score(work);
    if (writes_outputs()) assemble();
    const BootstrapResult replicates = bootstrap(work);
    if (!writes_outputs()) return;
    outputs_->write_after(set_, replicates);
    outputs_->commit();
    if (checkpoint_ && !options_.keep_checkpoint) checkpoint_->remove();
    if (!options_.quiet) std::cerr << outputs_->trees->picture_summary() << written_summary(options_) << std::flush;
  }

 private:
  bool writes_outputs() const { return ranks_.rank() == 0; }
  std::ostream* warnings() const { return writes_outputs() ? &std::cerr : nullptr; }
  bool shows_progress() const { return writes_outputs() && progress_shown(options_); }

  // The scoring pass and each replicate cost about alike.
  void tell_what_the_checkpoint_holds() {
    const std::uint64_t saved = checkpoint_->scored() + checkpoint_->replicates() * set_.size();
    if (saved > 0) {
      const double work = static_cast<double>(set_.size()) * static_cast<double>(1 + options_.bootstrap);
      const auto percent = static_cast<unsigned>(std::floor(100.0 * static_cast<double>(saved) / work));
      std::cerr << quartets_message::resumed(percent) << std::flush;
    }
    interrupt_note = (shows_progress() ? "\n" : "") + quartets_message::interrupted();
    OutputFile::say_on_interrupt(interrupt_note.c_str());
  }

  // Every rank searches alike, so that rank 0 writes what one process would.
  void search() {
    const std::unique_ptr<QuartetScoring> scoring = taxa_.scoring(alignment_.matrix().weights());
    SearchOptions search{options_.branch_quartets.value_or(kDefaultBranchQuartets),
                         options_.weighting,
                         options_.reading,
                         options_.seed,
                         kMostSearchRounds,
                         &threads_,
                         [this](std::uint64_t cached) {
                           const RunShape shape =
                               run_shape(options_, alignment_, taxa_.names.size(), taxa_.pooled, cached);
                           check_run_budget(options_, shape, false, std::cerr);
                         }};
    const std::vector<double> distances = paralinear_distances(alignment_.matrix(), taxa_.sequences);
    const SearchResult result = search_species_tree(taxa_.names.size(), distances, *scoring, search);
    const BootstrapResult replicates = search_replicates(result.binary, search);
    if (!writes_outputs()) return;
    for (const ScoredQuartet& row : result.scored) outputs_->write(row);
    outputs_->trees->searched(result, taxa_.names.size() > kMostLengthTaxa ? std::vector<double>{} : distances);
    outputs_->write_after(set_, replicates);
    outputs_->commit();
    if (!options_.quiet) std::cerr << quartets_message::search_summary(result, taxa_.names.size());
    if (result.stopped_at_cap) std::cerr << quartets_message::search_stopped_at_cap(kMostSearchRounds);
    if (!options_.output.empty()) {
      std::cerr << quartets_message::search_table_note(result.scored.size(), quartet_count(taxa_.names.size()));
    }
    if (!options_.quiet) std::cerr << outputs_->trees->picture_summary() << written_summary(options_);
    std::cerr << std::flush;
  }

  // Each replicate searches again from the tree found, with its own scores
  // and quartets, as a max-cut replicate assembles its own tree; their trees
  // are all they give.
  BootstrapResult search_replicates(const UnrootedTree& start, const SearchOptions& search) const {
    BootstrapOptions draw;
    draw.seed = options_.seed;
    draw.draw = options_.bootstrap_draw;
    BootstrapResult result;
    for (std::uint64_t r = 0; r < options_.bootstrap; ++r) {
      const std::unique_ptr<QuartetScoring> scoring = taxa_.scoring(replicate_weights(alignment_, r, draw));
      result.trees.push_back(search_from_tree(start, *scoring, search).tree);
    }
    return result;
  }

  void score(DistributedRun& work) {
    ScoringProgressLine progress(std::cerr, shows_progress());
    const std::unique_ptr<QuartetScoring> scoring = taxa_.scoring(alignment_.matrix().weights());
    // The table is written as the rows come, unless a support column must
    // wait for the replicates; every rank then writes its own rows out.
    const TableLine lines(taxa_.names, group_sizes(taxa_));
    const RowText row_text = [&lines](const ScoredQuartet& row, std::string& text) { lines.append_line(row, text); };
    const bool text_first = options_.bootstrap == 0 && !options_.output.empty();
    work.score(set_, *scoring, {&threads_, &progress, text_first ? &row_text : nullptr},
               [this](const ScoredQuartet& row) { outputs_->write(row); });
    progress.clear();
  }

  void assemble() {
    ScoringProgressLine progress(std::cerr, shows_progress());
    outputs_->trees->assemble(set_, outputs_->best, &progress, distances_for_lengths());
  }

  // Every rank takes its share of the replicates; rank 0 gets them all.
  BootstrapResult bootstrap(DistributedRun& work) {
    if (options_.bootstrap == 0) return {};
    ScoringProgressLine progress(std::cerr, shows_progress());
    BootstrapOptions bootstrap{
        options_.bootstrap, options_.seed, options_.weighting, {&threads_, &progress}, assembles_trees()};
    bootstrap.draw = options_.bootstrap_draw;
    bootstrap.reading = options_.reading;
    BootstrapResult result = work.bootstrap(set_, taxa_.names.size(), taxa_.scoring, alignment_, bootstrap,
                                            support_ && writes_outputs() ? support_counting() : nullptr);
    progress.clear();
    return result;
  }

  // Lengths need DNA, and a matrix of distances that fits in memory.
  std::vector<double> distances_for_lengths() const {
    const SiteMatrix& matrix = alignment_.matrix();
    if (!assembles_trees() || !is_dna_alphabet(matrix) || taxa_.names.size() > kMostLengthTaxa) return {};
    return paralinear_distances(matrix, taxa_.sequences);
  }

  // A support tree is only weighed, never assembled.
  bool assembles_trees() const { return !options_.tree.empty() && !support_; }

  // Rank 0's count of the branches of a support tree that each replicate prefers.
  std::function<void(const ReplicateResult&)> support_counting() {
    return
        [this](const ReplicateResult& replicate) { outputs_->trees->support()->add_replicate(set_, replicate.best); };
  }

  const QuartetsOptions& options_;
  Ranks& ranks_;
  TaxonAlignment alignment_;
  Taxa taxa_;
  std::optional<TaxonClusters> clusters_;
  std::optional<SupportTree> support_;
  QuartetSet set_;
  ScoringThreads threads_{options_.threads};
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
    return quartets_message::out_of_memory(options.alignments.empty() ? options.alignment : options.alignments);
  } catch (const std::exception& error) {
    return quartets_message::failure(error.what());
  }
}

}  // namespace

// Every rank sets up in the same way, so each one finds a fault in the
// input, and only the lowest rank that failed reports it, once. A later
// failure on one rank alone stops them all.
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

}  // namespace vesk2
