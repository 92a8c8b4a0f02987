#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk2/alignment/loci.h"

namespace vesk2 {

// What a sample's genotype call becomes.
enum class GenotypeReading {
  kIupac,       // one sequence a sample: the base of a homozygote, the IUPAC code of a heterozygote
  kHaplotypes,  // one sequence a haplotype of phased calls, NAME_1, NAME_2, ...; a haploid sample's is NAME
};

// How the records of a VCF or BCF file are read.
struct VcfReading {
  GenotypeReading genotypes = GenotypeReading::kIupac;
  bool loci_by_chromosome = false;  // each CHROM a locus, or each run of locus_length bases of it
  std::uint64_t locus_length = 0;   // 0: the whole CHROM
  // One SNP a locus, drawn with this seed.
  std::optional<std::uint64_t> one_snp_seed;
};

// What the records were.
struct VariantCounts {
  std::uint64_t snps = 0;          // read, before any draw of one a locus
  std::uint64_t multiallelic = 0;  // of them
  std::uint64_t kept = 0;          // columns of the alignment
  std::uint64_t indels = 0;        // skipped
  std::uint64_t others = 0;        // skipped: no ALT, several bases, symbolic or unknown alleles
};

struct VcfAlignment {
  std::vector<std::string> names;
  std::vector<std::string> sequences;  // parallel to names, one column a SNP kept
  std::optional<Loci> loci;            // with loci_by_chromosome
  VariantCounts counts;
};

// Whether a file's first (inflated) bytes start as a VCF's, ##fileformat=VCF,
// or as a BCF's, its magic BCF\2.
bool looks_like_vcf(std::string_view start);
bool looks_like_bcf(std::string_view start);

// Reads a VCF or BCF file whose bytes, inflated, are `bytes`. Only SNPs are
// read: records whose REF and ALT alleles are each one base of ACGT; indels
// and other records are counted and skipped. A missing call is N. Throws
// InputError naming `path` and the line of a VCF (the record of a BCF): for
// a malformed header or record, a sample named twice, a record without
// FORMAT/GT or with an allele past its ALT, an unphased heterozygote or a
// change of ploidy under kHaplotypes, and, where loci are asked for, a CHROM
// that comes back after another or a POS before the one above it.
VcfAlignment read_vcf(std::string bytes, const std::string& path, const VcfReading& reading);

}  // namespace vesk2
