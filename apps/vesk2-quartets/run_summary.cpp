#include "run_summary.h"

#include <algorithm>

#include "quartets_messages.h"
#include "vesk2/counting/dna_states.h"

namespace vesk2 {
namespace {

// A set of files is told by how many were read.
std::string read_source(const QuartetsOptions& options, const TaxonAlignment& alignment) {
  if (options.alignments.empty()) return alignment.path();
  const std::size_t files = alignment.loci()->names.size();
  return std::to_string(files) + (files == 1 ? " alignment file of " : " alignment files of ") + alignment.path();
}

std::string read_line(const QuartetsOptions& options, const TaxonAlignment& alignment) {
  const SiteMatrix& matrix = alignment.matrix();
  const std::vector<std::uint64_t> cells = matrix.cells_of_each_code();
  quartets_message::CellShares shares;
  const double all = static_cast<double>(matrix.taxa()) * static_cast<double>(matrix.sites());
  for (std::size_t code = 0; code < cells.size(); ++code) {
    const unsigned char byte = matrix.alphabet()[code];
    const std::uint8_t bases = dna_bases_of(byte);
    const double share = all > 0 ? static_cast<double>(cells[code]) / all : 0.0;
    if (byte == '-') {
      shares.gaps += share;
    } else if (bases == 0) {
      shares.unknown += share;
    } else if (bases != kNotDna && (bases & (bases - 1)) != 0) {
      shares.ambiguous += share;
    }
  }
  return quartets_message::read_summary(read_source(options, alignment), matrix.taxa(), matrix.sites(), shares);
}

std::string species_line(const QuartetsOptions& options, const TaxonAlignment& alignment, const Taxa& taxa) {
  if (taxa.sequences.empty()) return "";
  std::size_t sequences = 0;
  for (const std::vector<std::size_t>& group : taxa.sequences) sequences += group.size();
  const std::string source =
      options.species.empty() ? "TAXPARTITION " + options.taxpartition + " of " + alignment.path() : options.species;
  return quartets_message::species_summary(sequences, taxa.names.size(), source);
}

std::string loci_source(const QuartetsOptions& options, const TaxonAlignment& alignment) {
  if (!options.loci.file.empty()) return options.loci.file;
  if (!options.alignments.empty()) return "the files of " + alignment.path();
  if (!options.vcf.loci_by_chromosome) return "CHARPARTITION " + options.loci.charpartition + " of " + alignment.path();
  const std::string runs = options.vcf.locus_length == 0
                               ? "each CHROM"
                               : "runs of " + std::to_string(options.vcf.locus_length) + " bases of each CHROM";
  const std::string draw =
      options.vcf.one_snp_seed ? ", one SNP of each drawn with seed " + std::to_string(*options.vcf.one_snp_seed) : "";
  return runs + " of " + alignment.path() + draw;
}

std::string loci_line(const QuartetsOptions& options, const TaxonAlignment& alignment) {
  if (!alignment.loci()) return "";
  const Loci& loci = *alignment.loci();
  std::vector<std::uint64_t> sites(loci.names.size());
  for (const std::uint32_t locus : loci.locus_of_site) ++sites[locus];
  const auto [fewest, most] = std::minmax_element(sites.begin(), sites.end());
  return quartets_message::loci_summary(loci.names.size(), *fewest, *most, loci_source(options, alignment));
}

std::string variants_line(const QuartetsOptions& options, const TaxonAlignment& alignment) {
  if (!alignment.variants()) return "";
  return quartets_message::variants_summary(*alignment.variants(), options.vcf.one_snp_seed.has_value());
}

std::string quartets_line(const QuartetsOptions& options, std::uint64_t quartets) {
  if (searches(options)) {
    return quartets_message::search_quartets_summary(options.branch_quartets.value_or(kDefaultBranchQuartets));
  }
  std::string source;
  if (!options.support_tree.empty()) {
    source = "on the branches of " + options.support_tree;
  } else if (options.quartets.kind == QuartetSet::Kind::kListed) {
    source = "listed in " + options.quartets.file;
  } else if (options.quartets.kind == QuartetSet::Kind::kRandom) {
    source = "drawn with seed " + std::to_string(options.seed);
  } else {
    source = "every one";
  }
  return quartets_message::quartets_summary(quartets, source, options.bootstrap);
}

}  // namespace

std::string reading_summary(const QuartetsOptions& options, const TaxonAlignment& alignment, const Taxa& taxa,
                            std::uint64_t quartets) {
  return read_line(options, alignment) + variants_line(options, alignment) + species_line(options, alignment, taxa) +
         loci_line(options, alignment) + quartets_line(options, quartets);
}

std::string written_summary(const QuartetsOptions& options) {
  std::string text;
  if (!options.support_tree.empty()) {
    text += quartets_message::written("the tree of " + options.support_tree + " with its support", options.tree);
    text += quartets_message::written("its branches", branches_path(options.tree));
  } else if (!options.tree.empty()) {
    text += quartets_message::written("the tree", options.tree);
    if (options.bootstrap > 0) text += quartets_message::written("its replicate trees", replicates_path(options.tree));
    if (searches(options)) text += quartets_message::written("its branches", branches_path(options.tree));
  }
  if (!options.plot.empty()) text += quartets_message::written("the picture", options.plot);
  if (writes_plot_table(options)) {
    text += quartets_message::written("its regions' shares", plot_table_path(options.plot));
  }
  if (!options.quartet_file.empty()) text += quartets_message::written("the quartet file", options.quartet_file);
  if (!options.output.empty()) text += quartets_message::written("the quartet table", options.output);
  return text;
}

}  // namespace vesk2
