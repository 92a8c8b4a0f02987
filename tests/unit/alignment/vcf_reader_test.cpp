#include "vesk2/alignment/vcf_reader.h"

#include <gtest/gtest.h>

#include "scratch_files.h"
#include "vcf_files.h"
#include "vesk2/alignment/alignment_format.h"
#include "vesk2/common/input_error.h"
#include "vesk2/common/random.h"

namespace vesk2 {
namespace {

using vesk2_test::kFiveSamples;

const std::string kHeader =
    "##fileformat=VCFv4.2\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\tc\td\n";

std::string record(const std::string& chrom, int pos, const std::string& calls, const std::string& alt = "G") {
  return chrom + "\t" + std::to_string(pos) + "\t.\tA\t" + alt + "\t.\t.\t.\tGT\t" + calls + "\n";
}

std::string failure_of(const std::string& text, const VcfReading& reading = {}) {
  try {
    read_vcf(text, "x.vcf", reading);
  } catch (const InputError& error) {
    return error.message();
  }
  return "accepted";
}

VcfReading by_chromosome(std::uint64_t length = 0) {
  VcfReading reading;
  reading.loci_by_chromosome = true;
  reading.locus_length = length;
  return reading;
}

TEST(VcfReader, SamplesBecomeSequencesOfTheirSnpsOnly) {
  const VcfAlignment alignment = read_vcf(kFiveSamples, "five.vcf", {});
  EXPECT_EQ(alignment.names, (std::vector<std::string>{"s1", "s2", "s3", "s4", "s5"}));
  // By hand: 0/1 of A and G is R, 0/2 of C and G is S, 1|2 of T and G is K, ./. is N.
  EXPECT_EQ(alignment.sequences, (std::vector<std::string>{"ASC", "RTG", "GCS", "NGG", "RKC"}));
  EXPECT_EQ(alignment.counts.snps, 3u);
  EXPECT_EQ(alignment.counts.multiallelic, 1u);
  EXPECT_EQ(alignment.counts.kept, 3u);
  EXPECT_EQ(alignment.counts.indels, 1u);
  EXPECT_EQ(alignment.counts.others, 1u);
  EXPECT_FALSE(alignment.loci);
}

TEST(VcfReader, HaplotypesOfPhasedCallsAndHaploidSamples) {
  VcfReading reading;
  reading.genotypes = GenotypeReading::kHaplotypes;
  const std::string text = kHeader + record("1", 1, "0|1\t1|1\t0\t.|.") + record("1", 2, "1|0\t./.\t1\t0|1") +
                           record("1", 3, "0|.\t0/0\t.\t1|1", "C,T");
  const VcfAlignment alignment = read_vcf(text, "x.vcf", reading);
  EXPECT_EQ(alignment.names, (std::vector<std::string>{"a_1", "a_2", "b_1", "b_2", "c", "d_1", "d_2"}));
  EXPECT_EQ(alignment.sequences, (std::vector<std::string>{"AGA", "GAN", "GNA", "GNA", "AGN", "NAC", "NGC"}));
}

TEST(VcfReader, LociAreTheRunsOfEachChromOrOfItsWindows) {
  const std::string text = kHeader + record("c1", 10, "0/1\t0/0\t1/1\t0/0") + record("c1", 20, "0/1\t0/0\t1/1\t0/0") +
                           record("c1", 31, "0/1\t0/0\t1/1\t0/0") + record("c2", 4, "0/1\t0/0\t1/1\t0/0");
  const Loci whole = *read_vcf(text, "x.vcf", by_chromosome()).loci;
  EXPECT_EQ(whole.names, (std::vector<std::string>{"c1", "c2"}));
  EXPECT_EQ(whole.locus_of_site, (std::vector<std::uint32_t>{0, 0, 0, 1}));
  const Loci windows = *read_vcf(text, "x.vcf", by_chromosome(15)).loci;
  EXPECT_EQ(windows.names, (std::vector<std::string>{"c1:1-15", "c1:16-30", "c1:31-45", "c2:1-15"}));
  EXPECT_EQ(windows.locus_of_site, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

TEST(VcfReader, OneSnpALocusIsDrawnWithTheSeed) {
  std::string text = kHeader;
  const char* const calls[] = {"0/0\t0/1\t1/1\t0/0", "0/1\t0/0\t1/1\t0/0", "1/1\t0/0\t0/0\t0/1", "0/0\t1/1\t0/0\t0/1",
                               "0/0\t0/0\t0/1\t1/1"};
  for (int site = 0; site < 5; ++site) text += record(site < 3 ? "c1" : "c2", 10 + site, calls[site]);
  for (const std::uint64_t seed : {1u, 2u, 7u}) {
    VcfReading reading = by_chromosome();
    reading.one_snp_seed = seed;
    const VcfAlignment drawn = read_vcf(text, "x.vcf", reading);
    const VcfAlignment all = read_vcf(text, "x.vcf", by_chromosome());
    Xoshiro256 random(seed);
    const std::size_t first = random.next() % 3;
    const std::size_t second = 3 + random.next() % 2;
    for (std::size_t s = 0; s < 4; ++s) {
      const std::string expected{all.sequences[s][first], all.sequences[s][second]};
      EXPECT_EQ(drawn.sequences[s], expected) << seed;
    }
    EXPECT_EQ(drawn.loci->locus_of_site, (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(drawn.counts.snps, 5u);
    EXPECT_EQ(drawn.counts.kept, 2u);
  }
}

TEST(VcfReader, EachFaultIsToldWithTheFileAndLine) {
  VcfReading haplotypes;
  haplotypes.genotypes = GenotypeReading::kHaplotypes;
  const std::string good = record("1", 1, "0/0\t0/1\t1/1\t0/0");
  struct Case {
    const char* label;
    std::string text;
    VcfReading reading;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"too few columns", kHeader + good + "1\t5\n", {}, "error: x.vcf, line 5: a malformed record"},
      {"a sample too few", kHeader + "1\t5\t.\tA\tG\t.\t.\t.\tGT\t0/0\t0/1\t1/1\n", {}, "line 4: a malformed record"},
      {"a blank line", kHeader + good + "\n" + good, {}, "line 5: a malformed record"},
      {"POS not a number", kHeader + "1\tx\t.\tA\tG\t.\t.\t.\tGT\t0\t0\t0\t0\n", {}, "line 4: a malformed record"},
      {"no GT", kHeader + "1\t5\t.\tA\tG\t.\t.\t.\t.\t.\t.\t.\t.\n", {}, "line 4: the record has no FORMAT/GT"},
      {"sites only",
       "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\n1\t5\t.\tA\tG\t.\t.\t.\n",
       {},
       "accepted"},
      {"an allele past ALT",
       kHeader + good + record("1", 2, "0/0\t0/2\t1/1\t0/0"),
       {},
       "line 5: sample b calls allele 2, but the record has 1 ALT allele\n"},
      {"a sample named twice",
       "##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ta\tb\ta\tc\n",
       {},
       "error: x.vcf, line 2: the sample a is named twice"},
      {"a CHROM again, for loci",
       kHeader + record("1", 1, "0/1\t0\t0\t0") + record("2", 1, "0/1\t0\t0\t0") + record("1", 9, "0/1\t0\t0\t0"),
       by_chromosome(), "line 6: CHROM 1 comes again after 2"},
      {"a CHROM again, without loci",
       kHeader + record("1", 1, "0/1\t0\t0\t0") + record("2", 1, "0/1\t0\t0\t0") + record("1", 9, "0/1\t0\t0\t0"),
       {},
       "accepted"},
      {"POS backwards, for windows", kHeader + record("1", 9, "0/1\t0\t0\t0") + record("1", 3, "0/1\t0\t0\t0"),
       by_chromosome(10), "line 5: POS 3 of 1 comes after POS 9"},
      {"an unphased heterozygote", kHeader + record("1", 1, "0|1\t0/1\t0|0\t1|1"), haplotypes,
       "line 4: sample b is an unphased heterozygote"},
      {"an unphased homozygote", kHeader + record("1", 1, "0|1\t1/1\t0|0\t1|1"), haplotypes, "accepted"},
      {"a ploidy that changes", kHeader + record("1", 1, "0|1\t0\t0|0\t1|1") + record("1", 2, "0|1\t0|1\t0|0\t1|1"),
       haplotypes, "line 5: sample b has 2 alleles here and 1 in its first SNP"},
      {"not VCF at all", "##fileformat=VCFv4.2\nrubbish\n", {}, "error: x.vcf: its VCF header is malformed"},
  };
  for (const Case& c : cases) {
    const std::string message = failure_of(c.text, c.reading);
    if (c.message == "accepted") {
      EXPECT_EQ(message, "accepted") << c.label;
    } else {
      EXPECT_NE(message.find(c.message), std::string::npos) << c.label << ": " << message;
      EXPECT_EQ(message.back(), '\n') << c.label;
    }
  }
}

class VcfTwins : public ScratchFiles {};

TEST_F(VcfTwins, ABcfReadsAsItsVcf) {
  const std::string vcf = write("five.vcf", kFiveSamples);
  const std::string bcf = path("five.bcf");
  ASSERT_TRUE(vesk2_test::convert_vcf(vcf, bcf, "wbu"));
  std::ifstream in(bcf, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(looks_like_bcf(bytes));
  EXPECT_EQ(alignment_format(bytes, true, bcf), AlignmentFormat::kBcf);
  EXPECT_EQ(alignment_format(kFiveSamples, true, vcf), AlignmentFormat::kVcf);
  const VcfAlignment from_vcf = read_vcf(kFiveSamples, vcf, by_chromosome());
  const VcfAlignment from_bcf = read_vcf(bytes, bcf, by_chromosome());
  EXPECT_EQ(from_bcf.names, from_vcf.names);
  EXPECT_EQ(from_bcf.sequences, from_vcf.sequences);
  EXPECT_EQ(from_bcf.loci->names, from_vcf.loci->names);
  EXPECT_EQ(from_bcf.counts.indels, 1u);
  // A record that says it is longer than the file, which htslib would
  // allocate before reading it.
  std::string too_long = bytes;
  std::uint32_t header_length = 0;
  for (int i = 3; i >= 0; --i) header_length = (header_length << 8) | static_cast<unsigned char>(bytes[5 + i]);
  const std::size_t second_record = 9 + header_length + 8 + static_cast<unsigned char>(bytes[9 + header_length]) +
                                    static_cast<unsigned char>(bytes[9 + header_length + 4]);
  too_long.replace(second_record, 4, "\xf0\xff\xff\x7f");
  EXPECT_EQ(failure_of(too_long),
            "error: x.vcf, record 2: a malformed record: fewer than eight columns, a sample too "
            "many or too few, a POS that is no whole number from 1, or a field that does not "
            "follow its FORMAT\n");
  // A BCF cut short is told as such, with its record where one is cut.
  for (const std::size_t keep : {std::size_t{3}, std::size_t{12}, bytes.size() / 2, bytes.size() - 3}) {
    const std::string message = failure_of(bytes.substr(0, keep));
    EXPECT_EQ(message.rfind("error: x.vcf", 0), 0u) << keep << ": " << message;
  }
}

}  // namespace
}  // namespace vesk2
