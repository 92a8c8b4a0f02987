#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk2/alignment/vcf_reader.h"
#include "vesk2/quartets/simplex_plot.h"
#include "vesk2/tree/newick.h"
#include "vesk2/tree/quartet_search.h"

// The texts of vesk2-quartets' own layer: the command line, the outputs, the
// progress line and the failures main reports.
namespace vesk2::quartets_message {

std::string bad_command_line(const std::string& what);
// An option no one has; `nearest` the one probably meant, empty for none.
std::string unknown_option(const std::string& option, const std::string& nearest);
std::string table_withheld();
// `percent` of the work, whole, saved by the run interrupted.
std::string resumed(unsigned percent);
std::string interrupted();
// The shares of an alignment's cells that hold N, ?, . (unknown), a gap, or
// an IUPAC code of two or three bases.
struct CellShares {
  double unknown = 0.0;
  double gaps = 0.0;
  double ambiguous = 0.0;
};
std::string read_summary(const std::string& path, std::size_t sequences, std::uint64_t sites, const CellShares& shares);
std::string species_summary(std::size_t sequences, std::size_t species, const std::string& source);
// What a VCF's records were; `one_a_locus` when one SNP a locus was kept.
std::string variants_summary(const VariantCounts& counts, bool one_a_locus);
std::string loci_summary(std::size_t loci, std::uint64_t fewest_sites, std::uint64_t most_sites,
                         const std::string& source);
std::string quartets_summary(std::uint64_t quartets, const std::string& source, std::uint64_t replicates);
// `path` "-" for standard output.
std::string written(const std::string& what, const std::string& path);
// The picture's regions and their quartets, of `total`.
std::string picture_regions(const std::string& path, const std::vector<SimplexRegionCount>& regions,
                            std::uint64_t total);
std::string bad_quartets(const std::string& choice);
std::string every_quartet_sampled(std::uint64_t wanted, std::uint64_t total);
// random:`wanted` for a tree of `taxa`, below the `recommended` of
// `total` quartets.
std::string few_random_quartets(std::uint64_t wanted, std::size_t taxa, std::uint64_t recommended, std::uint64_t total);
std::string bad_memory_size(const std::string& text);
std::string bad_seed(const std::string& text);
std::string ambiguous_without_dna();
std::string locus_bootstrap_without_loci();
// --locus-length or --one-snp-per-locus without --loci chromosome.
std::string vcf_loci_option_without_chromosome(const std::string& option);
std::string no_alignment_given();
std::string alignment_and_alignments();
std::string loci_of_alignments(const std::string& option);
std::string taxpartition_of_alignments();
std::string haplotypes_of_alignments();
std::string score_without_dna(const std::string& score);
std::string rank_without_svd(const std::string& score);
// --rank at or above the side of a flattening, which every one reaches.
std::string rank_of_every_flattening(int rank, int side);
// --tree names standard output, a descriptor or a device, yet `output` goes
// to a file named after it.
std::string derived_output_needs_file(const std::string& tree, const std::string& output, const std::string& derived);
// Two inputs given as -, which one stream cannot feed.
std::string inputs_share_standard_input(const std::string& first, const std::string& second);
std::string version(const std::string& number);
std::string same_output_twice(const std::string& path);
// Of files as a message names them: "--tree t.nwk", "standard output".
std::string two_outputs_in_one_file(const std::string& first, const std::string& second);
std::string output_over_input(const std::string& output, const std::string& input);
std::string part_of_checkpoint(const std::string& file, const std::string& checkpoint);
std::string too_many_taxa_for_tree(std::uint64_t taxa, std::uint64_t most);
// Said when pairs of taxa without a distance are left out of the branch lengths'
// fit, and how many branches it left without a length.
std::string pairs_without_distance(std::size_t pairs, std::size_t branches);
std::string uncovered_taxa(const std::vector<std::string>& names);
std::string local_support_with_bootstrap();
std::string support_tree_with_quartet_file();
std::string search_with(const std::string& option, const std::string& why);
std::string branch_quartets_without_search();
std::string search_quartets_summary(std::uint64_t branch_quartets);
std::string search_summary(const SearchResult& result, std::size_t taxa);
std::string search_stopped_at_cap(int rounds);
std::string search_table_note(std::uint64_t scored, std::uint64_t every);
std::string not_one_support_tree(const std::string& path, std::size_t trees);
// What is wrong at a line of a Newick file: `what` as newick_fault words it.
std::string bad_support_tree(const std::string& path, std::size_t line, const std::string& what);
// `name` the name concerned, `found` the byte where the text went wrong.
std::string newick_fault(NewickError::Fault fault, const std::string& name, char found);
// The weight is summed over `quartets` quartets: every quartet of the taxa,
// or, when `seed` is given, those drawn with it.
std::string tree_weight(const std::string& path, double weight, std::uint64_t quartets,
                        std::optional<std::uint64_t> seed);
std::string not_a_file_for_every_rank(const std::string& path);
// A name that holds a tab, LF or CR (`character`): the record's, numbered
// from 1, or the species'.
std::string name_breaks_table(const std::string& path, std::uint64_t record, char character);
std::string species_breaks_table(const std::string& map_path, const std::string& species, char character);
std::string cannot_write(const std::string& path, const std::string& reason);
std::string cannot_spill_scores(const std::string& directory, const std::string& reason);
std::string out_of_memory(const std::string& path);
std::string failure(const std::string& reason);
std::string memory_size(std::uint64_t bytes);
std::string too_much_memory(std::uint64_t estimate, std::uint64_t limit);
std::string expected_run(std::uint64_t bytes, double seconds, std::uint64_t quartets, std::uint64_t replicates,
                         unsigned threads);
std::string progress(std::uint64_t done, std::uint64_t total, double per_second, double seconds_left);
// The assembly's steps done of all, and the time it has taken.
// What the assemblies are expected to take; nothing without a tree.
std::string expected_assembly(double seconds, std::uint64_t taxa, std::uint64_t replicates);
std::string assembly_progress(std::uint64_t done, std::uint64_t total, double seconds);

}  // namespace vesk2::quartets_message
