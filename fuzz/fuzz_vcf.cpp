// The input is a VCF or BCF file (inflated), read through htslib. Whatever
// the reader accepts must give one sequence a name, all of one length, of
// DNA and IUPAC characters only, and loci that place each column once; read
// a second way (haplotypes, loci by windows, one SNP a locus) it must count
// the same records.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vesk2/alignment/vcf_reader.h"
#include "vesk2/common/input_error.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_vcf: %s\n", what);
  std::abort();
}

void check(const vesk2::VcfAlignment& alignment) {
  if (alignment.names.size() != alignment.sequences.size()) fail("names and sequences differ in number");
  for (const std::string& sequence : alignment.sequences) {
    if (sequence.size() != alignment.counts.kept) fail("a sequence of another length than the columns kept");
    if (sequence.find_first_not_of("ACGTMRWSYKVHDBN") != std::string::npos) fail("a character of no base");
  }
  if (alignment.counts.kept > alignment.counts.snps || alignment.counts.multiallelic > alignment.counts.snps) {
    fail("more columns than SNPs");
  }
  if (!alignment.loci) return;
  if (alignment.loci->locus_of_site.size() != alignment.counts.kept) fail("loci of another number of columns");
  for (const std::uint32_t locus : alignment.loci->locus_of_site) {
    if (locus >= alignment.loci->names.size()) fail("a column in a locus past the last");
  }
}

// Nothing but InputError, every message whole.
template <typename Read>
bool read_or_refuse(const Read& read) {
  try {
    read();
  } catch (const vesk2::InputError& error) {
    if (error.message().rfind("error: fuzz.vcf", 0) != 0 || error.message().back() != '\n') {
      fail("a message without the file or its line feed");
    }
    return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  if (!vesk2::looks_like_vcf(bytes) && !vesk2::looks_like_bcf(bytes)) return 0;
  vesk2::VcfAlignment plain;
  if (!read_or_refuse([&] { plain = vesk2::read_vcf(bytes, "fuzz.vcf", {}); })) return 0;
  check(plain);
  if (plain.counts.kept != plain.counts.snps) fail("a SNP left out without a draw");
  vesk2::VcfReading other;
  other.genotypes = vesk2::GenotypeReading::kHaplotypes;
  other.loci_by_chromosome = true;
  other.locus_length = 1 + size % 50;
  other.one_snp_seed = size;
  vesk2::VcfAlignment drawn;
  if (!read_or_refuse([&] { drawn = vesk2::read_vcf(bytes, "fuzz.vcf", other); })) return 0;
  check(drawn);
  if (drawn.counts.snps != plain.counts.snps || drawn.counts.indels != plain.counts.indels ||
      drawn.counts.others != plain.counts.others) {
    fail("another reading counts other records");
  }
  if (drawn.loci && drawn.counts.kept != drawn.loci->names.size()) fail("not one SNP a locus");
  return 0;
}
