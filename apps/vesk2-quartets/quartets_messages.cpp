#include "quartets_messages.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "vesk2/common/messages.h"
#include "vesk2/quartets/quartet_set.h"

namespace vesk2::quartets_message {
namespace {

std::string clock_time(double seconds) {
  const auto whole = static_cast<std::uint64_t>(std::llround(std::max(0.0, seconds)));
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(whole / 3600),
                static_cast<unsigned long long>(whole / 60 % 60), static_cast<unsigned long long>(whole % 60));
  return text;
}

std::string character_name(char character) {
  return character == '\t' ? "a tab" : character == '\n' ? "a line feed" : "a carriage return";
}

std::string breaks_table(char character) {
  return " holds " + character_name(character) + ", which would break the rows of the table\n";
}

}  // namespace

std::string ambiguous_without_dna() {
  return "--ambiguous tells how IUPAC codes among DNA states count; with --states bytes every byte is a state of its "
         "own";
}

std::string locus_bootstrap_without_loci() {
  return "--bootstrap-by locus draws loci, so it needs them from --loci FILE, --loci chromosome or --charpartition "
         "NAME";
}

std::string vcf_loci_option_without_chromosome(const std::string& option) {
  return option + " works on the loci of a VCF's CHROM, so it needs --loci chromosome (or contig)";
}

std::string no_alignment_given() {
  return "no alignment given: name one file, ALIGNMENT, or a list or folder of them with --alignments";
}

std::string alignment_and_alignments() { return "ALIGNMENT and --alignments both name the input; give one of them"; }

std::string loci_of_alignments(const std::string& option) {
  return option + " gives the loci of one alignment's sites; with --alignments each file is a locus";
}

std::string haplotypes_of_alignments() {
  return "--genotypes haplotypes reads the samples of one VCF or BCF file; the files of --alignments are read as they "
         "are, a heterozygote as its IUPAC code";
}

std::string taxpartition_of_alignments() {
  return "--taxpartition reads the SETS block of one NEXUS alignment; with --alignments give the species with "
         "--species";
}

std::string score_without_dna(const std::string& score) {
  return "--score " + score + " scores DNA states; with --states bytes every quartet is scored by vesk2";
}

std::string rank_without_svd(const std::string& score) {
  return "--rank is the rank of --score svd's flattenings; --score " + score + " has none";
}

std::string rank_of_every_flattening(int rank, int side) {
  return "--rank " + std::to_string(rank) + " is within reach of every " + std::to_string(side) + " x " +
         std::to_string(side) + " flattening, so every score would be 0; --rank is 1 to " + std::to_string(side - 1);
}

std::string derived_output_needs_file(const std::string& tree, const std::string& output, const std::string& derived) {
  return "--tree " + tree + " is no file, yet " + derived + ", " + output + ", is named after --tree FILE: give " +
         "--tree a file name";
}

std::string inputs_share_standard_input(const std::string& first, const std::string& second) {
  return first + " and " + second + " are both - (standard input), which holds one input only: give one of them a " +
         "file";
}

std::string bad_command_line(const std::string& what) {
  std::string line;
  for (const char c : what) line += c == '\n' ? ' ' : c;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return "vesk2-quartets: " + line + "; see vesk2-quartets --help\n";
}

std::string unknown_option(const std::string& option, const std::string& nearest) {
  return "unknown option " + option + (nearest.empty() ? "" : " (did you mean " + nearest + "?)");
}

std::string table_withheld() {
  return "note: standard output is a terminal, so the quartet table is not written; -o FILE writes it, -o - here\n";
}

std::string read_summary(const std::string& path, std::size_t sequences, std::uint64_t sites,
                         const CellShares& shares) {
  char text[160];
  std::snprintf(text, sizeof text, "; of the cells %.1f %% are N or unknown, %.1f %% gaps, %.1f %% ambiguity codes\n",
                100.0 * shares.unknown, 100.0 * shares.gaps, 100.0 * shares.ambiguous);
  return "read " + path + ": " + std::to_string(sequences) + " sequences of " + std::to_string(sites) + " sites" + text;
}

std::string species_summary(std::size_t sequences, std::size_t species, const std::string& source) {
  return "species: " + std::to_string(sequences) + " sequences \u2192 " + std::to_string(species) + " species, from " +
         source + "\n";
}

std::string variants_summary(const VariantCounts& counts, bool one_a_locus) {
  const auto counted = [](std::uint64_t n, const std::string& one, const std::string& many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  const std::string kept = one_a_locus ? ", " + std::to_string(counts.kept) + " kept, one a locus" : "";
  return "variants: " + counted(counts.snps, "SNP", "SNPs") + " read (" + std::to_string(counts.multiallelic) +
         " multiallelic)" + kept + "; skipped " + counted(counts.indels, "indel", "indels") + " and " +
         counted(counts.others, "other record", "other records") + " (no ALT, several bases, symbolic alleles)\n";
}

std::string loci_summary(std::size_t loci, std::uint64_t fewest_sites, std::uint64_t most_sites,
                         const std::string& source) {
  const std::string sizes = fewest_sites == most_sites
                                ? std::to_string(fewest_sites)
                                : std::to_string(fewest_sites) + " to " + std::to_string(most_sites);
  return "loci: " + std::to_string(loci) + " of " + sizes + " sites each, from " + source + "\n";
}

std::string quartets_summary(std::uint64_t quartets, const std::string& source, std::uint64_t replicates) {
  const std::string again =
      replicates == 0 ? "" : ", and again in each of " + std::to_string(replicates) + " bootstrap replicates";
  return "quartets: " + std::to_string(quartets) + " to score, " + source + again + "\n";
}

std::string written(const std::string& what, const std::string& path) {
  return "wrote " + what + " to " + (path == "-" ? std::string("standard output") : path) + "\n";
}

std::string picture_regions(const std::string& path, const std::vector<SimplexRegionCount>& regions,
                            std::uint64_t total) {
  std::string text = "the picture " + (path == "-" ? std::string("on standard output") : path) + ", " +
                     std::to_string(total) + " quartets:\n";
  for (const SimplexRegionCount& region : regions) {
    text += "  " + region.name + ": " + share_percent(region.quartets, total) + " (" + std::to_string(region.quartets) +
            ")\n";
  }
  return text;
}

std::string resumed(unsigned percent) { return "resumed: " + std::to_string(percent) + " % done\n"; }

std::string interrupted() { return "interrupted; rerun the same command to resume\n"; }

std::string bad_quartets(const std::string& choice) {
  return "random:N needs a whole number N of at least 1, not " + choice;
}

std::string bad_seed(const std::string& text) {
  return "the seed must be a whole number from 0 to 18446744073709551615, not " + text;
}

std::string every_quartet_sampled(std::uint64_t wanted, std::uint64_t total) {
  return "note: random:" + std::to_string(wanted) + " asks for all " + std::to_string(total) +
         " quartets or more; every one is scored\n";
}

std::string few_random_quartets(std::uint64_t wanted, std::size_t taxa, std::uint64_t recommended,
                                std::uint64_t total) {
  const std::uint64_t per_branch = wanted / (taxa - 3);
  const std::string advice = recommended == total ? "-q all (" + std::to_string(total) + " quartets)"
                                                  : "-q random:" + std::to_string(recommended);
  return "warning: random:" + std::to_string(wanted) + " gives " + std::to_string(per_branch) +
         (per_branch == 1 ? " quartet" : " quartets") + " per internal branch of the " + std::to_string(taxa) +
         "-taxon tree; " + std::to_string(kRandomQuartetsPerBranch) +
         " per branch come close to the tree of all quartets: use " + advice + "\n";
}

std::string bad_memory_size(const std::string& text) {
  return "a size is a number of bytes, or a number followed by K, M, G or T (500M, 16G, 2T), not " + text;
}

std::string version(const std::string& number) { return "vesk2-quartets " + number; }

std::string same_output_twice(const std::string& path) {
  return (path == "-" ? std::string("standard output") : path) + " is given for two outputs";
}

std::string two_outputs_in_one_file(const std::string& first, const std::string& second) {
  return first + " and " + second + " are one file, given for two outputs";
}

std::string output_over_input(const std::string& output, const std::string& input) {
  return output + " and " + input + " are one file: an output may not replace an input";
}

std::string part_of_checkpoint(const std::string& file, const std::string& checkpoint) {
  return file + " is a file that " + checkpoint + " saves its work in";
}

std::string too_many_taxa_for_tree(std::uint64_t taxa, std::uint64_t most) {
  return "error: a tree of " + std::to_string(taxa) + " taxa is more than the " + std::to_string(most) +
         " that can be assembled\n";
}

std::string pairs_without_distance(std::size_t pairs, std::size_t branches) {
  std::string text = "note: the branch lengths leave out " + std::to_string(pairs) + (pairs == 1 ? " pair" : " pairs") +
                     " of taxa without a paralinear distance (a base unseen in their common sites, or a singular "
                     "table)";
  if (branches > 0) {
    text += "; " + std::to_string(branches) + (branches == 1 ? " branch" : " branches") + " without a length";
  }
  return text + "\n";
}

std::string uncovered_taxa(const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return "error: no quartet scored holds " + list + ", so the tree cannot place " +
         (names.size() == 1 ? "it" : "them") + "; give a quartet set that holds every taxon\n";
}

std::string search_with(const std::string& option, const std::string& why) {
  return "--assembly search " + why + ", so it does not go with " + option;
}

std::string branch_quartets_without_search() { return "--branch-quartets is for --assembly search"; }

std::string search_quartets_summary(std::uint64_t branch_quartets) {
  return "quartets: chosen by the search, around each branch: the " + std::to_string(branch_quartets) +
         " of the nearest taxa first, more where its choice is within noise\n";
}

std::string search_summary(const SearchResult& result, std::size_t taxa) {
  char weights[96];
  std::snprintf(weights, sizeof weights, "%.9g against %.9g", result.end_weight, result.start_weight);
  std::string text = "search: from neighbour joining on paralinear distances, " + std::to_string(result.rounds) +
                     (result.rounds == 1 ? " round, " : " rounds, ") + std::to_string(result.interchanges) +
                     (result.interchanges == 1 ? " interchange" : " interchanges") + ", " +
                     std::to_string(result.scored.size()) + " quartets scored of " +
                     std::to_string(quartet_count(taxa)) + "\n";
  text += std::string(result.kept_start ? "the search kept its start: it weighs " : "the search's tree weighs ") +
          weights + " for the start, over the quartets scored\n";
  return text;
}

std::string search_stopped_at_cap(int rounds) {
  return "warning: the search stopped at its cap of " + std::to_string(rounds) +
         " rounds with interchanges still to make\n";
}

std::string search_table_note(std::uint64_t scored, std::uint64_t every) {
  return "note: the table holds the " + std::to_string(scored) + " quartets the search scored, not every quartet (" +
         std::to_string(every) + ")\n";
}

std::string local_support_with_bootstrap() {
  return "--support local needs no replicates: give -b for bootstrap support, or --support local, not both";
}

std::string support_tree_with_quartet_file() {
  return "--support-tree scores every quartet, or up to N that decide each branch and a sample of N a branch: "
         "--quartets may be all or random:N, not a file";
}

std::string not_one_support_tree(const std::string& path, std::size_t trees) {
  return "error: " + path + " holds " + (trees == 0 ? std::string("no tree") : std::to_string(trees) + " trees") +
         "; --support-tree takes one\n";
}

std::string bad_support_tree(const std::string& path, std::size_t line, const std::string& what) {
  return "error: " + path + ": line " + std::to_string(line) + ": " + what + "\n";
}

std::string newick_fault(NewickError::Fault fault, const std::string& name, char found) {
  using Fault = NewickError::Fault;
  const std::string named = "'" + message::listed_name(name) + "'";
  switch (fault) {
    case Fault::kUnexpectedEnd:
      return "the text ends inside the tree (a ')' or the closing ';' missing)";
    case Fault::kUnexpectedCharacter:
      return "unexpected '" + message::listed_name(std::string(1, found)) + "' in the tree";
    case Fault::kUnterminatedQuote:
      return "a quoted name that is not closed";
    case Fault::kUnterminatedComment:
      return "a [comment] that is not closed";
    case Fault::kUnknownName:
      return named + " is no taxon of the run";
    case Fault::kRepeatedName:
      return named + " is named a second time";
    case Fault::kMissingName:
      return "the tree does not name " + named;
    case Fault::kBadSupport:
      return "the label " + named + " of an inner node is not a number";
    case Fault::kBadLength:
      return "the branch length " + named + " is not a number";
  }
  return "malformed tree";
}

std::string tree_weight(const std::string& path, double weight, std::uint64_t quartets,
                        std::optional<std::uint64_t> seed) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9g", weight);
  const std::string over = seed ? std::to_string(quartets) + " quartets drawn with seed " + std::to_string(*seed) +
                                      ", the same for any tree of these taxa"
                                : "all " + std::to_string(quartets) + " quartets of its taxa";
  return "the quartet weight of the tree of " + path + ": " + text + ", summed over " + over + "\n";
}

std::string not_a_file_for_every_rank(const std::string& path) {
  return "error: under mpirun every rank reads " + path +
         " itself, so it must be a file that every rank can open, not a pipe or standard input\n";
}

std::string name_breaks_table(const std::string& path, std::uint64_t record, char character) {
  return "error: " + path + ": the name of record " + std::to_string(record) + breaks_table(character);
}

std::string species_breaks_table(const std::string& map_path, const std::string& species, char character) {
  return "error: " + map_path + ": species " + message::listed_name(species) + breaks_table(character);
}

std::string cannot_write(const std::string& path, const std::string& reason) {
  return "error: cannot write " + (path == "-" ? std::string("standard output") : path) + ": " + reason + "\n";
}

std::string cannot_spill_scores(const std::string& directory, const std::string& reason) {
  return "error: cannot keep the scores that wait for their support in " + directory + ": " + reason + "\n";
}

std::string out_of_memory(const std::string& path) {
  return "error: not enough memory to score the quartets of " + path + "\n";
}

std::string failure(const std::string& reason) { return "error: " + reason + "\n"; }

std::string memory_size(std::uint64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  while (value >= 1024.0 && unit + 1 < std::size(kUnits)) value /= 1024.0, ++unit;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string too_much_memory(std::uint64_t estimate, std::uint64_t limit) {
  return "error: the run would need about " + memory_size(estimate) + " of memory, more than the " +
         memory_size(limit) + " that --max-memory allows (by default the machine's memory); score fewer quartets " +
         "or give a larger --max-memory\n";
}

std::string expected_run(std::uint64_t bytes, double seconds, std::uint64_t quartets, std::uint64_t replicates,
                         unsigned threads) {
  return "expected: about " + memory_size(bytes) + " of memory and " + clock_time(seconds) + " to score " +
         std::to_string(quartets) + " quartets " + (replicates > 0 ? std::to_string(replicates + 1) + " times " : "") +
         "on " + std::to_string(threads) + (threads == 1 ? " thread\n" : " threads\n");
}

std::string progress(std::uint64_t done, std::uint64_t total, double per_second, double seconds_left) {
  char text[160];
  std::snprintf(text, sizeof text, "scored %llu of %llu quartets (%.0f%%), %.0f a second, %s left",
                static_cast<unsigned long long>(done), static_cast<unsigned long long>(total),
                total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total), per_second,
                clock_time(seconds_left).c_str());
  return text;
}

std::string expected_assembly(double seconds, std::uint64_t taxa, std::uint64_t replicates) {
  if (seconds == 0.0) return "";
  return "expected: about " + clock_time(seconds) + " to assemble the tree of " + std::to_string(taxa) + " taxa" +
         (replicates > 0 ? " and those of the replicates\n" : "\n");
}

std::string assembly_progress(std::uint64_t done, std::uint64_t total, double seconds) {
  return "assembling the tree: step " + std::to_string(done) + " of " + std::to_string(total) +
         " (the first, of the most taxa, take the longest), " + clock_time(seconds) + " so far";
}

}  // namespace vesk2::quartets_message
