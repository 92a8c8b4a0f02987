#include "command_line.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "quartets_messages.h"
#include "refusals.h"
#include "vesk2/version.h"

namespace vesk2 {
namespace {

constexpr const char* kRandomPrefix = "random:";

bool is_random_choice(const std::string& choice) { return choice.rfind(kRandomPrefix, 0) == 0; }

std::uint64_t wanted_of(const std::string& random_choice) {
  return std::stoull(random_choice.substr(std::string(kRandomPrefix).size()));
}

std::string check_quartets(const std::string& choice) {
  if (!is_random_choice(choice)) return "";
  const std::string number = choice.substr(std::string(kRandomPrefix).size());
  const bool digits =
      !number.empty() && number.size() <= 19 && number.find_first_not_of("0123456789") == std::string::npos;
  return digits && wanted_of(choice) > 0 ? "" : quartets_message::bad_quartets(choice);
}

QuartetChoice quartet_choice(const std::string& choice) {
  if (choice == "all") return {};
  if (is_random_choice(choice)) return {QuartetSet::Kind::kRandom, wanted_of(choice), ""};
  return {QuartetSet::Kind::kListed, 0, choice};
}

// CLI11 would take a seed past 2^64 - 1 as 2^64 - 1, and word the range of
// a negative one in floating point.
std::string check_seed(const std::string& text) {
  const std::string number = text.substr(text.rfind('+', 0) == 0 ? 1 : 0);
  const bool digits =
      !number.empty() && number.size() <= 20 && number.find_first_not_of("0123456789") == std::string::npos;
  errno = 0;
  if (digits) std::strtoull(number.c_str(), nullptr, 10);
  return digits && errno == 0 ? "" : quartets_message::bad_seed(text);
}

std::string check_memory_size(const std::string& text) {
  return parse_memory_size(text) ? "" : quartets_message::bad_memory_size(text);
}

// "-" is standard input for any one input; the options that gave it, since
// two cannot share it.
std::vector<std::string> read_standard_input(QuartetsOptions& options) {
  std::vector<std::string> readers;
  for (const auto& [label, path] : {std::pair{"ALIGNMENT", &options.alignment},
                                    {"--alignments", &options.alignments},
                                    {"--quartets", &options.quartets.file},
                                    {"--species", &options.species},
                                    {"--loci", &options.loci.file},
                                    {"--support-tree", &options.support_tree},
                                    {"--plot-clusters", &options.plot_clusters}}) {
    if (*path != "-") continue;
    readers.emplace_back(label);
    *path = "/dev/stdin";
  }
  return readers;
}

// Ranks started on one machine by mpirun share its cores.
unsigned ranks_on_this_machine() {
  for (const char* name : {"OMPI_COMM_WORLD_LOCAL_SIZE", "MPI_LOCALNRANKS"}) {
    if (const char* value = std::getenv(name))
      return static_cast<unsigned>(std::max(1L, std::strtol(value, nullptr, 10)));
  }
  return 1;
}

unsigned cores_of_this_rank() { return std::max(1u, std::thread::hardware_concurrency() / ranks_on_this_machine()); }

std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The long option nearest to a misspelt one: one it begins, or one a couple
// of typing slips away. Empty when none is near.
std::string nearest_long_option(const CLI::App& app, const std::string& name) {
  constexpr std::size_t kSlips = 2;
  std::string nearest;
  std::size_t best = kSlips + 1;
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& candidate : option->get_lnames()) {
      const std::size_t distance = candidate.rfind(name, 0) == 0 ? 0 : edit_distance(name, candidate);
      if (distance < best) {
        best = distance;
        nearest = "--" + candidate;
      }
    }
  }
  return nearest;
}

bool is_short_option(const CLI::App& app, char letter) {
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_snames()) {
      if (name.size() == 1 && name[0] == letter) return true;
    }
  }
  return false;
}

// CLI11 words a misspelt option as arguments not expected, the alignment
// among them; the option alone is the mistake.
std::string unknown_option(const CLI::App& app, int argc, const char* const argv[]) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--") break;
    if (argument.rfind("--", 0) == 0) {
      const std::string name = argument.substr(2, argument.find('=') - 2);
      if (!name.empty() && app.get_option_no_throw("--" + name) == nullptr) {
        const std::string nearest = nearest_long_option(app, name);
        return quartets_message::unknown_option("--" + name, nearest);
      }
    } else if (argument.size() > 1 && argument[0] == '-' && std::isalpha(static_cast<unsigned char>(argument[1])) &&
               !is_short_option(app, argument[1])) {
      return quartets_message::unknown_option(argument.substr(0, 2), "");
    }
  }
  return "";
}

// A tree or a picture is what a run at a terminal is for; the table, a line
// a quartet, would only scroll past it.
bool withholds_table(const CLI::App& app, const QuartetsOptions& options) {
  return app.count("--output") == 0 && (!options.tree.empty() || !options.plot.empty()) && ::isatty(STDOUT_FILENO) == 1;
}

// The options' texts that are read once the whole line has parsed.
struct OptionTexts {
  std::string quartets = "all";
  std::string max_memory;
  bool one_snp_per_locus = false;
};

// --loci names a partition file, or the keyword that takes a VCF's CHROM.
void read_loci_keyword(QuartetsOptions& options) {
  if (options.loci.file != "chromosome" && options.loci.file != "contig") return;
  options.loci.file.clear();
  options.vcf.loci_by_chromosome = true;
}

template <typename Value>
Value value_named(const ValueNames<Value>& names, const std::string& name) {
  for (const auto& [known, value] : names) {
    if (known == name) return value;
  }
  return names.front().second;
}

// An option whose value is one of `names`: CLI11 checks the name given, and
// `value` gets the value it names.
template <typename Value>
CLI::Option* add_named_option(CLI::App& app, const std::string& flags, Value& value, const ValueNames<Value>& names,
                              const std::string& help) {
  std::vector<std::string> known;
  for (const auto& named : names) known.push_back(named.first);
  return app
      .add_option_function<std::string>(
          flags, [&value, &names](const std::string& name) { value = value_named(names, name); }, help)
      ->check(CLI::IsMember(known))
      ->default_str(name_of(names, value));
}

void add_reading_options(CLI::App& app, ScoreReading& reading) {
  app.add_option("-p,--partitions", reading.partitions, "partitions: the score measures the distance from rank 4*P")
      ->check(CLI::Range(1, 3))
      ->capture_default_str();
  add_named_option(app, "--states", reading.states, kStateNames,
                   "dna: A, C, G, T (either case, U as T) the states, N ? - . unknown, IUPAC codes ambiguous; "
                   "bytes: every byte a state, as Vesk2 reads four sequences");
  add_named_option(app, "--ambiguous", reading.ambiguity, kAmbiguityNames,
                   "IUPAC codes for two or three bases: skip leaves their columns out, distribute shares them "
                   "among their bases");
  app.add_flag("--exact", reading.exact,
               "every quartet by the general SVD, to the bit as Vesk2 scores four sequences (slower; --score "
               "vesk2 only, the others are exact anyway)");
  add_named_option(app, "--score", reading.score, kScoreNames,
                   "vesk2: Vesk2's score; svd: the raw flattening's relative distance from rank --rank; "
                   "paralinear: the four-point condition on paralinear (LogDet) distances");
  app.add_option("--rank", reading.rank, "rank of --score svd (default: 4*P; 10 under the multispecies coalescent)")
      ->check(CLI::Range(1, 16));
}

// Which quartets, of which taxa, and where their rows go.
void add_quartet_options(CLI::App& app, QuartetsOptions& options, OptionTexts& texts) {
  app.add_option("-q,--quartets", texts.quartets,
                 "all, random:N, or a file of one quartet a line; a tree wants N of 10000 x (taxa - 3) or more, "
                 "10000 quartets for each internal branch")
      ->check(CLI::Validator(check_quartets, "SET"))
      ->capture_default_str();
  app.add_option("-s,--seed", options.seed, "seed of the sampling")
      ->check(CLI::Validator(check_seed, "S"))
      ->capture_default_str();
  app.add_option("-t,--threads", options.threads,
                 "worker threads (default: all cores, shared among the ranks on a machine)")
      ->check(CLI::Range(1u, 4096u));
  app.add_option("-o,--output", options.output,
                 "the quartet table; - is standard output (the default, but for a terminal when --tree or --plot is "
                 "given)")
      ->capture_default_str();
  app.add_option("--quartet-file", options.quartet_file,
                 "one line a quartet, a,b|c,d:w, the winning split and its weight");
  app.add_flag_callback(
      "--full-names", [&options] { options.fasta_names = FastaNames::kWholeLine; },
      "a FASTA header's whole line is its name (default: up to the first white space)");
  CLI::Option* species =
      app.add_option("--species", options.species, "map of sequence name to species name; quartets of species");
  app.add_option("--taxpartition", options.taxpartition,
                 "the TAXPARTITION of that name in the NEXUS alignment's SETS block as the species, as --species "
                 "gives them")
      ->excludes(species);
  CLI::Option* loci = app.add_option(
      "--loci", options.loci.file,
      "partition file (RAxML-NG or IQ-TREE lines, or NEXUS CHARSETs) giving each site a locus, or for a VCF "
      "chromosome (or contig): each CHROM a locus; only --bootstrap-by locus uses the loci");
  app.add_option("--charpartition", options.loci.charpartition,
                 "the loci of the CHARPARTITION of that name in the NEXUS alignment's SETS block, as --loci")
      ->excludes(loci);
}

void add_vcf_options(CLI::App& app, QuartetsOptions& options, OptionTexts& texts) {
  add_named_option(app, "--genotypes", options.vcf.genotypes, kGenotypeNames,
                   "a VCF's genotypes: iupac, one sequence a sample, a heterozygote as its IUPAC code; haplotypes, "
                   "NAME_1 and NAME_2 from phased calls (a haploid sample's one sequence is NAME)");
  app.add_option("--locus-length", options.vcf.locus_length,
                 "with --loci chromosome: each run of N bases of a CHROM a locus")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 62));
  app.add_flag("--one-snp-per-locus", texts.one_snp_per_locus,
               "with --loci chromosome: one SNP of each locus, drawn with --seed, against linkage");
}

void add_tree_options(CLI::App& app, QuartetsOptions& options) {
  CLI::Option* tree = app.add_option("--tree", options.tree, "the species tree assembled from the quartets, in Newick");
  app.add_option("--support-tree", options.support_tree,
                 "no assembly: the support of each branch of this Newick tree, to the --tree file and its .branches")
      ->needs(tree);
  CLI::Option* bootstrap =
      app.add_option("-b,--bootstrap", options.bootstrap,
                     "bootstrap replicates: support on the tree, replicate trees to FILE.boot, a support column")
          ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1000000}));
  add_named_option(app, "--bootstrap-by", options.bootstrap_draw, kDrawNames,
                   "what a replicate draws with replacement: the sites, or the loci (of --loci or --charpartition) "
                   "and then the sites of each locus drawn")
      ->needs(bootstrap);
  add_named_option(app, "--support", options.support, kSupportNames,
                   "bootstrap: the share of the -b replicates that have a branch; local: in one pass, from the "
                   "calibrated supports of the quartets that decide it, as the tree's labels or, with "
                   "--support-tree, a local column of its .branches")
      ->needs(tree);
  add_named_option(app, "--quartet-weights", options.weighting, kWeightingNames,
                   "the splits that feed the tree: the best or all three by their weights, or all three by their "
                   "calibrated support (as --plot-by support places a quartet without -b)")
      ->needs(tree);
  add_named_option(app, "--assembly", options.assembly, kAssemblyNames,
                   "max-cut: the weighted max-cut of every quartet of the set; search: neighbour joining, then "
                   "interchanges, each judged on the quartets around its branch")
      ->needs(tree);
  app.add_option_function<std::uint64_t>(
         "--branch-quartets", [&options](std::uint64_t count) { options.branch_quartets = count; },
         "the quartets of the nearest taxa that --assembly search first judges a branch on; more are drawn while "
         "its choice is within noise")
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1000000000}))
      ->default_str(std::to_string(kDefaultBranchQuartets));
  CLI::Option* plot = app.add_option(
      "--plot", options.plot,
      "a simplex picture of the quartets, in SVG: a corner a resolved quartet, the centre an unresolved one");
  add_named_option(app, "--plot-by", options.plot_by, kPlotByNames,
                   "support: each quartet's shares of the bootstrap replicates' best splits, or without --bootstrap "
                   "its support calibrated from the scores; weights: its inverse scores")
      ->needs(plot);
  app.add_option("--plot-clusters", options.plot_clusters,
                 "four clusters of taxa as IQ-TREE's -lmclust takes them (a NEXUS sets block of taxsets): the "
                 "picture shows the quartets of one taxon from each, by the clusters' three splits")
      ->needs(plot);
}

void add_run_options(CLI::App& app, QuartetsOptions& options, OptionTexts& texts) {
  CLI::Option* checkpoint = app.add_option(
      "--checkpoint", options.checkpoint,
      "saves finished work to FILE, FILE.scores and FILE.replicates; the same command resumes from it, and a run "
      "that completes removes them");
  app.add_flag("--keep-checkpoint", options.keep_checkpoint,
               "keeps the checkpoint's files when the run completes: a rerun then only writes the outputs")
      ->needs(checkpoint);
  app.add_option("--max-memory", texts.max_memory,
                 "refuse a run whose memory estimate exceeds SIZE (500M, 16G, 2T or bytes; default: the machine's "
                 "memory)")
      ->check(CLI::Validator(check_memory_size, "SIZE"));
  // Flags without a variable: CLI11 would set one even when neither is given.
  CLI::Option* show_progress =
      app.add_flag("--progress", "progress on standard error (default: when it is a terminal)");
  app.add_flag("--no-progress", "no progress, even at a terminal")->excludes(show_progress);
  app.add_flag("--quiet", options.quiet,
               "no summary on standard error of what was read and scored, at the start, and of the files written, "
               "at the end");
}

void add_options(CLI::App& app, QuartetsOptions& options, OptionTexts& texts) {
  app.set_version_flag("--version", quartets_message::version(VESK2_VERSION));
  app.add_option(
      "ALIGNMENT", options.alignment,
      "FASTA, relaxed PHYLIP or NEXUS alignment, or VCF or BCF (plain, gzip or a pipe; - is standard input)");
  app.add_option("--alignments", options.alignments,
                 "in place of ALIGNMENT: a file naming one alignment file a line, or a folder of them, each a locus "
                 "(a taxon a file lacks is unknown there)");
  add_reading_options(app, options.reading);
  add_quartet_options(app, options, texts);
  add_vcf_options(app, options, texts);
  add_tree_options(app, options);
  add_run_options(app, options, texts);
}

}  // namespace

std::optional<std::uint64_t> parse_memory_size(std::string_view text) {
  const std::size_t unit_at = std::min(text.size(), text.find_first_not_of("0123456789."));
  const std::string number(text.substr(0, unit_at));
  const std::string_view unit = text.substr(unit_at);
  const std::size_t points = static_cast<std::size_t>(std::count(number.begin(), number.end(), '.'));
  if (number.size() == points || points > 1 || unit.size() > 1) return std::nullopt;
  static constexpr std::string_view kUnits = "KMGT";
  int power = 0;
  if (!unit.empty()) {
    const std::size_t at = kUnits.find(static_cast<char>(std::toupper(static_cast<unsigned char>(unit[0]))));
    if (at == std::string_view::npos) return std::nullopt;
    power = static_cast<int>(at) + 1;
  }
  if (power == 0 && points > 0) return std::nullopt;  // a fraction of a byte
  const long double bytes = std::strtold(number.c_str(), nullptr) * std::pow(1024.0L, power);
  if (!(bytes >= 1.0L) || bytes > static_cast<long double>(std::numeric_limits<std::uint64_t>::max())) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(bytes);
}

std::uint64_t physical_memory() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page_size <= 0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size);
}

ParsedCommandLine parse_command_line(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
  QuartetsOptions options;
  options.threads = cores_of_this_rank();
  OptionTexts texts;
  CLI::App app("Scores every quartet of an alignment of n taxa as Vesk2 scores four sequences.", "vesk2-quartets");
  add_options(app, options, texts);
  if (const std::string unknown = unknown_option(app, argc, argv); !unknown.empty()) {
    err << quartets_message::bad_command_line(unknown) << std::flush;
    return {std::nullopt, 2};
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return {std::nullopt, 0};
  } catch (const CLI::CallForVersion&) {
    out << app.version() << '\n';
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& error) {
    err << quartets_message::bad_command_line(error.what()) << std::flush;
    return {std::nullopt, 2};
  }
  options.quartets = quartet_choice(texts.quartets);
  read_loci_keyword(options);
  if (texts.one_snp_per_locus) options.vcf.one_snp_seed = options.seed;
  const bool rank_given = app.count("--rank") > 0;
  if (!rank_given) options.reading.rank = 4 * options.reading.partitions;
  const std::vector<std::string> standard_input = read_standard_input(options);
  if (app.count("--progress") + app.count("--no-progress") > 0) options.progress = app.count("--progress") > 0;
  if (withholds_table(app, options)) options.output.clear();
  options.max_memory = texts.max_memory.empty() ? physical_memory() : *parse_memory_size(texts.max_memory);
  const GivenOptions given{rank_given, app.count("--quartets") > 0};
  if (const std::string refused = refusal(options, given, standard_input); !refused.empty()) {
    err << quartets_message::bad_command_line(refused) << std::flush;
    return {std::nullopt, 2};
  }
  return {options, 0};
}

}  // namespace vesk2
