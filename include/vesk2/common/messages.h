#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Every text the core shows a user, one function each. Messages end in a line
// feed, warnings too, since each is written whole in one go.
namespace vesk2::message {

std::string cannot_open(const std::string& path);
std::string cannot_read(const std::string& path, const std::string& reason);
std::string cannot_read(const std::string& path, int error_number);
std::string gzip_ends_early(const std::string& path);
std::string gzip_corrupt(const std::string& path, const std::string& reason);
std::string changed_while_read(const std::string& path);

std::string not_fasta();
std::string looks_like(const std::string& path, const std::string& kind);
std::string looks_binary(const std::string& path);
std::string binary_byte_in_sequence(const std::string& path, const std::string& name, unsigned byte);
// Records are numbered from 1 in file order.
std::string binary_byte_in_name(const std::string& path, std::uint64_t record, unsigned byte);
std::string carriage_return_in_line(const std::string& path);
std::string carriage_return_in_sequence(const std::string& path, const std::string& name);
std::string too_many_characters(const std::string& path, std::uint64_t found, std::uint64_t most);
std::string unequal_length(const std::string& name);
// The same fault in vesk2-quartets' words, naming the file.
std::string sequence_length_differs(const std::string& path, const std::string& name, std::uint64_t length,
                                    std::uint64_t earlier_length);

// `column` counts from 1; `line` is 0 where the format does not tell it.
std::string not_a_dna_character(const std::string& path, std::uint64_t line, std::uint64_t record,
                                const std::string& name, std::uint64_t column, unsigned char byte);

// `trimmed` when the names end at a header's first blank.
std::string repeated_fasta_name(const std::string& path, std::uint64_t line, const std::string& name, bool trimmed);
std::string descriptions_dropped(const std::string& path, std::uint64_t headers);
std::string descriptions_dropped_in_files(const std::string& path, std::uint64_t headers, std::uint64_t files);
std::string repeated_name_warning(const std::string& name);
std::string gzip_trailing_bytes_warning(const std::string& path);

std::string unknown_simd_kernel(const std::string& setting);
std::string simd_kernel_cannot_run(const std::string& kernel);

// A name from a list file as messages show it: its control bytes escaped
// and, where it is long, cut short with its length given.
std::string listed_name(const std::string& name);

// Texts of the n-taxon stages: the alignment as a whole, PHYLIP, the species
// map and the quartet file. Names read from a user's file are shown with
// their control bytes escaped.
std::string too_few_sequences_for_quartets(const std::string& path, std::uint64_t found);
std::string repeated_sequence_name(const std::string& path, const std::string& name);
std::string empty_name(const std::string& path, std::uint64_t line);
std::string no_sequences(const std::string& path);
std::string alignment_list_two_names(const std::string& path, std::uint64_t line);
std::string alignment_list_empty_name(const std::string& path, std::uint64_t line);
std::string alignment_listed_twice(const std::string& path, std::uint64_t line, const std::string& file,
                                   std::uint64_t first_line);
std::string alignment_list_empty(const std::string& path);
std::string alignment_folder_empty(const std::string& path);
std::string listed_alignment_missing(const std::string& path, std::uint64_t line, const std::string& file,
                                     const std::string& reason);
std::string blank_line_before_fasta_header(const std::string& path);
// `line`: where the file's first line that is not blank is.
std::string neither_fasta_nor_phylip(const std::string& path, std::uint64_t line);
// `bytes`: the size of a file that holds nothing but white space.
std::string alignment_empty(const std::string& path, std::uint64_t bytes);
// `count` is "sequences" or "sites"; `word` is the header's word for it.
std::string phylip_header_lacks(const std::string& path, std::uint64_t line, const std::string& count);
std::string phylip_header_not_whole(const std::string& path, std::uint64_t line, const std::string& count,
                                    const std::string& word);
std::string phylip_header_too_large(const std::string& path, std::uint64_t line, const std::string& count,
                                    const std::string& word);
std::string phylip_header_extra(const std::string& path, std::uint64_t line, const std::string& word);
std::string phylip_binary_byte(const std::string& path, std::uint64_t line, unsigned byte);
std::string phylip_carriage_return(const std::string& path, std::uint64_t line);
std::string phylip_sequence_too_long(const std::string& path, std::uint64_t line, const std::string& name,
                                     std::uint64_t sites);
// A sequence whose name line holds `found` sites and whose next lines,
// read as more of it, still leave it short: they more likely hold the next
// sequences, and the header's count exceeds every one.
std::string phylip_line_too_short(const std::string& path, std::uint64_t line, const std::string& name,
                                  std::uint64_t found, std::uint64_t sites);
std::string phylip_sequence_too_short(const std::string& path, std::uint64_t line, const std::string& name,
                                      std::uint64_t found, std::uint64_t sites);
std::string phylip_too_few_records(const std::string& path, std::uint64_t line, std::uint64_t found,
                                   std::uint64_t expected);
std::string phylip_extra_line(const std::string& path, std::uint64_t line, std::uint64_t expected);
// A block of an interleaved file: its first line, and the lines it holds.
std::string phylip_block_lines(const std::string& path, std::uint64_t line, std::uint64_t first_line,
                               std::uint64_t found, std::uint64_t sequences);
// Rows of a block are numbered from 1; `name` is the first block's.
std::string phylip_row_renamed(const std::string& path, std::uint64_t line, std::uint64_t row, const std::string& found,
                               const std::string& name);
std::string list_binary_byte(const std::string& path, std::uint64_t line, unsigned byte);
std::string list_quote_not_closed(const std::string& path, std::uint64_t line);
std::string list_text_after_quote(const std::string& path, std::uint64_t line);
// `comma` for a map of comma-separated values.
std::string species_line_fields(const std::string& path, std::uint64_t line, bool comma);
std::string astral_species_line(const std::string& path, std::uint64_t line);
std::string species_mapped_twice(const std::string& path, std::uint64_t line, const std::string& sequence);
std::string sequence_without_species(const std::string& map_path, const std::string& alignment_path,
                                     const std::string& sequence);
// The map's sequences that the alignment lacks, and the species left with none.
std::string sequences_not_in_alignment(const std::string& map_path, const std::string& alignment_path,
                                       const std::vector<std::string>& sequences,
                                       const std::vector<std::string>& species);
std::string too_few_species(const std::string& map_path, std::uint64_t found);
std::string quartet_line_fields(const std::string& path, std::uint64_t line, std::uint64_t found);
std::string quartet_unknown_name(const std::string& path, std::uint64_t line, const std::string& name);
std::string quartet_repeated_name(const std::string& path, std::uint64_t line, const std::string& name);
std::string quartet_name_of_two_taxa(const std::string& path, std::uint64_t line, const std::string& name);
std::string quartet_file_empty(const std::string& path);
std::string too_many_sampled(std::uint64_t requested, std::uint64_t available);
std::string too_many_taxa_for_quartets(std::uint64_t taxa);

// Texts of NEXUS files and of partition files.
std::string nexus_comment_not_closed(const std::string& path, std::uint64_t line);
std::string nexus_quote_not_closed(const std::string& path, std::uint64_t line);
// `expected` says what should come there; `found` is what does, empty at the end of the file.
std::string nexus_expected(const std::string& path, std::uint64_t line, const std::string& expected,
                           const std::string& found);
std::string nexus_block_not_ended(const std::string& path, std::uint64_t line, const std::string& block);
std::string nexus_no_characters(const std::string& path);
std::string nexus_second_characters(const std::string& path, std::uint64_t line);
std::string nexus_not_dna(const std::string& path, std::uint64_t line, const std::string& datatype);
std::string nexus_not_read(const std::string& path, std::uint64_t line, const std::string& what);
std::string nexus_no_dimensions(const std::string& path, std::uint64_t line);
std::string nexus_no_matrix(const std::string& path, std::uint64_t line, const std::string& block);
std::string nexus_ntax_differs(const std::string& path, std::uint64_t line, std::uint64_t found,
                               std::uint64_t taxa_block);
std::string nexus_label_count(const std::string& path, std::uint64_t line, std::uint64_t found, std::uint64_t ntax);
std::string nexus_row_count(const std::string& path, std::uint64_t line, std::uint64_t found, std::uint64_t ntax);
std::string nexus_extra_row(const std::string& path, std::uint64_t line, const std::string& name, std::uint64_t ntax);
std::string nexus_row_not_a_taxon(const std::string& path, std::uint64_t line, const std::string& name);
std::string nexus_row_too_long(const std::string& path, std::uint64_t line, const std::string& name,
                               std::uint64_t nchar);
std::string nexus_line_too_short(const std::string& path, std::uint64_t line, const std::string& name,
                                 std::uint64_t found, std::uint64_t nchar);
std::string nexus_row_too_short(const std::string& path, std::uint64_t line, const std::string& name,
                                std::uint64_t found, std::uint64_t nchar);
std::string nexus_repeated_name(const std::string& path, std::uint64_t line, const std::string& name);
std::string nexus_matchchar_in_first_row(const std::string& path, std::uint64_t line, char matchchar);
std::string nexus_undeclared_dot(const std::string& path, std::uint64_t line, const std::string& name);
// `kind` is "taxon" or "site"; `sets` is "TAXSET" or "CHARSET".
std::string nexus_unknown_set_member(const std::string& path, std::uint64_t line, const std::string& name,
                                     const std::string& kind, const std::string& sets);
std::string nexus_set_defined_twice(const std::string& path, std::uint64_t line, const std::string& command,
                                    const std::string& name);
std::string nexus_dot_without_nchar(const std::string& path, std::uint64_t line);
// `range` as written; `kind` is "site" or "taxon"; `last` is the last one there is.
std::string range_starts_at_zero(const std::string& path, std::uint64_t line, const std::string& range,
                                 const std::string& kind);
std::string range_backwards(const std::string& path, std::uint64_t line, const std::string& range);
std::string range_stride_zero(const std::string& path, std::uint64_t line, const std::string& range);
std::string range_past_end(const std::string& path, std::uint64_t line, const std::string& range,
                           const std::string& kind, std::uint64_t last);
// `command` is TAXPARTITION or CHARPARTITION; `names` those the file has.
std::string unknown_partition(const std::string& path, const std::string& command, const std::string& name,
                              const std::vector<std::string>& names);
// A partition asked of an alignment in another format.
std::string partition_outside_nexus(const std::string& path, const std::string& command);
// Faults of a VCF or BCF file; `place` is vcf_place's.
std::string vcf_place(const std::string& path, std::uint64_t number, bool binary);
std::string vcf_unreadable(const std::string& path);
std::string vcf_bad_header(const std::string& path);
std::string vcf_sample_twice(const std::string& place, const std::string& name);
std::string vcf_malformed_record(const std::string& place);
std::string vcf_without_genotypes(const std::string& place);
std::string vcf_allele_past_alt(const std::string& place, const std::string& sample, int allele, int alleles);
std::string vcf_unphased_heterozygote(const std::string& place, const std::string& sample);
std::string vcf_ploidy_changed(const std::string& place, const std::string& sample, std::size_t ploidy,
                               std::size_t first);
std::string vcf_chrom_again(const std::string& place, const std::string& chrom, const std::string& after);
std::string vcf_position_before(const std::string& place, const std::string& chrom, std::int64_t position,
                                std::int64_t previous);
// `option` asked of an alignment that is not VCF or BCF.
std::string vcf_option_outside_vcf(const std::string& path, const std::string& option);
// The species of a TAXPARTITION `partition`, its groups, at the line of their faults.
std::string taxpartition_group_empty(const std::string& path, std::uint64_t line, const std::string& partition,
                                     const std::string& group);
std::string taxpartition_sequence_twice(const std::string& path, std::uint64_t line, const std::string& partition,
                                        const std::string& sequence, const std::string& first,
                                        const std::string& second);
std::string taxpartition_sequence_left_out(const std::string& path, std::uint64_t line, const std::string& partition,
                                           const std::string& sequence);
std::string taxpartition_too_few_species(const std::string& path, std::uint64_t line, const std::string& partition,
                                         std::uint64_t found);
std::string loci_line_fields(const std::string& path, std::uint64_t line);
std::string loci_none(const std::string& path);
// `first` holds the first of the sites in no locus, numbered from 1.
std::string sites_in_no_locus(const std::string& path, std::uint64_t count, const std::vector<std::uint64_t>& first);
std::string loci_overlap(const std::string& path, std::uint64_t line, const std::string& locus,
                         const std::string& other, std::uint64_t other_line, std::uint64_t site);

std::string not_a_checkpoint(const std::string& path);
std::string checkpoint_of_another_run(const std::string& path);
std::string checkpoint_of_another_version(const std::string& path);
// `file` is the list itself or one of the files beside it.
std::string damaged_checkpoint(const std::string& path, const std::string& file);
std::string cannot_write_checkpoint(const std::string& path, const std::string& reason);
std::string built_without_mpi(std::uint64_t processes);
// A cluster file of --plot-clusters; `line` where the command at fault starts.
std::string cluster_command_unended(const std::string& path, std::uint64_t line);
std::string cluster_comment_unended(const std::string& path, std::uint64_t line);
std::string cluster_quote_unended(const std::string& path, std::uint64_t line);
std::string cluster_taxset_form(const std::string& path, std::uint64_t line);
std::string cluster_without_taxa(const std::string& path, std::uint64_t line, const std::string& name);
std::string cluster_named_twice(const std::string& path, std::uint64_t line, const std::string& name);
std::string too_many_clusters(const std::string& path, std::uint64_t line);
std::string too_few_clusters(const std::string& path, std::size_t clusters);
std::string cluster_taxon_unknown(const std::string& path, std::uint64_t line, const std::string& cluster,
                                  const std::string& taxon);
std::string taxon_in_two_clusters(const std::string& path, std::uint64_t line, const std::string& taxon,
                                  const std::string& first, const std::string& second);
std::string no_sets_block(const std::string& path);

}  // namespace vesk2::message
