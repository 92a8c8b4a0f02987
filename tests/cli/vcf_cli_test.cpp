// Runs the built vesk2-quartets on VCF and BCF files, each against a FASTA
// twin written from the same calls by hand.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "plain_reader.h"
#include "quartets_cli.h"
#include "run_program.h"
#include "vcf_files.h"
#include "vesk2/common/random.h"

namespace {

using namespace vesk2_test;

const std::string kTwelve = std::string(VESK2_EXAMPLES) + "/twelve_taxa.fa";
constexpr std::size_t kChromLength = 500;  // of the twelve taxa's 2000 sites, four CHROMs

// IUPAC codes of two bases, as a table of their own.
char iupac_of(char a, char b) {
  if (a == b) return a;
  static const std::map<std::string, char> kCodes = {{"AG", 'R'}, {"CT", 'Y'}, {"CG", 'S'},
                                                     {"AT", 'W'}, {"GT", 'K'}, {"AC", 'M'}};
  const std::string pair = a < b ? std::string{a, b} : std::string{b, a};
  return kCodes.at(pair);
}

// The twelve taxa as six diploid samples, A1 and A2 the two haplotypes of
// sample A and so on: one record a variable column, CHROM c0 to c3 of 500
// sites each.
struct DiploidTwin {
  std::vector<std::size_t> columns;  // the variable columns, the VCF's records
  std::string vcf;
  std::string iupac_fasta;      // a sample a sequence, its hets as IUPAC codes
  std::string haplotype_fasta;  // A_1, A_2, ...
};

DiploidTwin diploid_twin(const vesk2::Plain& taxa, char phase) {
  DiploidTwin twin;
  const std::size_t samples = taxa.names.size() / 2;
  twin.vcf = "##fileformat=VCFv4.2\n##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
  for (int c = 0; c < 4; ++c) twin.vcf += "##contig=<ID=c" + std::to_string(c) + ">\n";
  twin.vcf += "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (std::size_t s = 0; s < samples; ++s) twin.vcf += "\t" + taxa.names[2 * s].substr(0, 1);
  twin.vcf += "\n";
  std::vector<std::string> iupac(samples), haplotypes(2 * samples);
  for (std::size_t column = 0; column < taxa.sequences[0].size(); ++column) {
    std::string alleles;
    for (const std::string& sequence : taxa.sequences) {
      if (alleles.find(sequence[column]) == std::string::npos) alleles += sequence[column];
    }
    if (alleles.size() == 1) continue;
    twin.columns.push_back(column);
    std::string alt;
    for (std::size_t a = 1; a < alleles.size(); ++a) alt += (a == 1 ? "" : ",") + std::string(1, alleles[a]);
    twin.vcf += "c" + std::to_string(column / kChromLength) + "\t" + std::to_string(column % kChromLength + 1) +
                "\t.\t" + alleles[0] + "\t" + alt + "\t.\tPASS\t.\tGT";
    for (std::size_t s = 0; s < samples; ++s) {
      const char first = taxa.sequences[2 * s][column], second = taxa.sequences[2 * s + 1][column];
      twin.vcf += "\t" + std::to_string(alleles.find(first)) + phase + std::to_string(alleles.find(second));
      iupac[s] += iupac_of(first, second);
      haplotypes[2 * s] += first;
      haplotypes[2 * s + 1] += second;
    }
    twin.vcf += "\n";
  }
  for (std::size_t s = 0; s < samples; ++s) {
    const std::string name = taxa.names[2 * s].substr(0, 1);
    twin.iupac_fasta += ">" + name + "\n" + iupac[s] + "\n";
    twin.haplotype_fasta +=
        ">" + name + "_1\n" + haplotypes[2 * s] + "\n>" + name + "_2\n" + haplotypes[2 * s + 1] + "\n";
  }
  return twin;
}

class VcfRuns : public testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) {
    const std::string file = path(name);
    write_text(file, text);
    return file;
  }
  std::string path(const std::string& name) {
    paths_.push_back(scratch_path("vcf_" + name));
    return paths_.back();
  }
  // The file `vcf` as a BGZF BCF and as a bgzipped VCF.
  std::vector<std::string> twins_of(const std::string& vcf, const std::string& name) {
    const std::string bcf = path(name + ".bcf"), gz = path(name + ".vcf.gz");
    EXPECT_TRUE(convert_vcf(vcf, bcf, "wb"));
    EXPECT_TRUE(convert_vcf(vcf, gz, "wz"));
    return {vcf, bcf, gz};
  }
  void TearDown() override {
    for (const std::string& file : paths_) std::remove(file.c_str());
  }

 private:
  std::vector<std::string> paths_;
};

TEST_F(VcfRuns, TheTableOfAVcfIsTheTableOfItsFastaTwin) {
  const std::string fasta = write("five.fa", kFiveSamplesFasta);
  const std::string vcf = write("five.vcf", kFiveSamples);
  const DiploidTwin twin = diploid_twin(vesk2::read_plainly(slurp(kTwelve)), '/');
  const std::string twelve_fasta = write("six.fa", twin.iupac_fasta);
  const std::string twelve_vcf = write("six.vcf", twin.vcf);
  for (const char* options : {"", "--ambiguous distribute", "--score paralinear", "--score svd"}) {
    for (const auto& [vcf_file, fasta_file] : {std::pair{vcf, fasta}, std::pair{twelve_vcf, twelve_fasta}}) {
      const Outcome expected = run_quartets(std::string(options) + " " + quoted(fasta_file));
      ASSERT_EQ(expected.status, 0) << expected.err;
      for (const std::string& input : twins_of(vcf_file, vcf_file.substr(vcf_file.rfind('/') + 1))) {
        const Outcome got = run_quartets(std::string(options) + " " + quoted(input));
        EXPECT_EQ(got.status, 0) << input << ": " << got.err;
        EXPECT_EQ(got.out, expected.out) << options << " " << input;
        EXPECT_EQ(got.err, "");
      }
    }
  }
  EXPECT_GT(twin.columns.size(), 100u);
}

TEST_F(VcfRuns, PhasedCallsGiveTheHaplotypesAsSequences) {
  const DiploidTwin twin = diploid_twin(vesk2::read_plainly(slurp(kTwelve)), '|');
  const std::string fasta = write("haplotypes.fa", twin.haplotype_fasta);
  const std::string vcf = write("phased.vcf", twin.vcf);
  const std::string fasta_tree = path("fa.nwk"), vcf_tree = path("vcf.nwk");
  const Outcome expected = run_quartets("--tree " + quoted(fasta_tree) + " -o - " + quoted(fasta));
  ASSERT_EQ(expected.status, 0) << expected.err;
  for (const std::string& input : twins_of(vcf, "phased")) {
    const Outcome got = run_quartets("--genotypes haplotypes --tree " + quoted(vcf_tree) + " -o - " + quoted(input));
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.out) << input;
    EXPECT_EQ(slurp(vcf_tree), slurp(fasta_tree)) << input;
  }
}

// The loci of a partition file that names each SNP of the twin's records
// by its index: each CHROM, or each run of `length` bases of it.
std::string partition_of(const DiploidTwin& twin, std::size_t length) {
  std::map<std::pair<std::size_t, std::size_t>, std::string> sites;
  for (std::size_t snp = 0; snp < twin.columns.size(); ++snp) {
    const std::size_t chrom = twin.columns[snp] / kChromLength, within = twin.columns[snp] % kChromLength;
    std::string& list = sites[{chrom, length == 0 ? 0 : within / length}];
    list += (list.empty() ? "" : ", ") + std::to_string(snp + 1);
  }
  std::string text;
  for (const auto& [locus, list] : sites) {
    text += "DNA, c" + std::to_string(locus.first) + "_" + std::to_string(locus.second) + " = " + list + "\n";
  }
  return text;
}

TEST_F(VcfRuns, LociByChromOrWindowDrawAsAPartitionFileOfTheSameSnps) {
  const DiploidTwin twin = diploid_twin(vesk2::read_plainly(slurp(kTwelve)), '/');
  const std::string fasta = write("six.fa", twin.iupac_fasta);
  const std::string vcf = write("six.vcf", twin.vcf);
  const std::string fasta_tree = path("fa.nwk"), vcf_tree = path("vcf.nwk");
  for (const std::size_t length : {std::size_t{0}, std::size_t{100}}) {
    const std::string loci = write("loci.txt", partition_of(twin, length));
    const std::string draw = " -b 20 --bootstrap-by locus -o - ";
    const Outcome expected =
        run_quartets("--loci " + quoted(loci) + " --tree " + quoted(fasta_tree) + draw + quoted(fasta));
    ASSERT_EQ(expected.status, 0) << expected.err;
    const std::string window = length == 0 ? "" : " --locus-length " + std::to_string(length);
    for (const char* keyword : {"chromosome", "contig"}) {
      const Outcome got =
          run_quartets(std::string("--loci ") + keyword + window + " --tree " + quoted(vcf_tree) + draw + quoted(vcf));
      EXPECT_EQ(got.status, 0) << got.err;
      EXPECT_EQ(got.out, expected.out) << keyword << window;
      EXPECT_EQ(slurp(vcf_tree), slurp(fasta_tree)) << keyword << window;
      EXPECT_EQ(slurp(vcf_tree + ".boot"), slurp(fasta_tree + ".boot")) << keyword << window;
    }
  }
}

TEST_F(VcfRuns, OneSnpALocusIsTheFastaOfTheSnpsDrawn) {
  const DiploidTwin twin = diploid_twin(vesk2::read_plainly(slurp(kTwelve)), '/');
  const vesk2::Plain all = vesk2::read_plainly(twin.iupac_fasta);
  const std::string vcf = write("six.vcf", twin.vcf);
  for (const std::uint64_t seed : {1u, 5u}) {
    std::vector<std::vector<std::size_t>> loci(4);
    for (std::size_t snp = 0; snp < twin.columns.size(); ++snp) loci[twin.columns[snp] / kChromLength].push_back(snp);
    vesk2::Xoshiro256 random(seed);
    std::string drawn;
    for (std::size_t s = 0; s < all.names.size(); ++s) drawn += ">" + all.names[s] + "\n";
    std::vector<std::string> sequences(all.names.size());
    for (const std::vector<std::size_t>& locus : loci) {
      const std::size_t snp = locus[random.next() % locus.size()];
      for (std::size_t s = 0; s < all.names.size(); ++s) sequences[s] += all.sequences[s][snp];
    }
    std::string fasta_text;
    for (std::size_t s = 0; s < all.names.size(); ++s) fasta_text += ">" + all.names[s] + "\n" + sequences[s] + "\n";
    const Outcome expected = run_quartets(quoted(write("drawn.fa", fasta_text)));
    const Outcome got =
        run_quartets("--loci chromosome --one-snp-per-locus -s " + std::to_string(seed) + " " + quoted(vcf));
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.out) << seed;
  }
}

TEST_F(VcfRuns, TheSummaryCountsTheSnpsReadAndTheIndelsSkipped) {
  const std::string vcf = write("five.vcf", kFiveSamples);
  const Outcome plain = run_shell(quoted(VESK2_QUARTETS_BINARY) + " --no-progress -o /dev/null " + quoted(vcf));
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err.substr(0, plain.err.find("quartets:")),
            "read " + vcf +
                ": 5 sequences of 3 sites; of the cells 6.7 % are N or unknown, 0.0 % gaps, 33.3 % ambiguity codes\n"
                "variants: 3 SNPs read (1 multiallelic); skipped 1 indel and 1 other record (no ALT, several bases, "
                "symbolic alleles)\n");
  const Outcome drawn =
      run_shell(quoted(VESK2_QUARTETS_BINARY) +
                " --no-progress --loci chromosome --one-snp-per-locus -s 3 -o /dev/null " + quoted(vcf));
  EXPECT_EQ(drawn.status, 0);
  EXPECT_NE(drawn.err.find("variants: 3 SNPs read (1 multiallelic), 2 kept, one a locus; skipped 1 indel"),
            std::string::npos)
      << drawn.err;
  EXPECT_NE(
      drawn.err.find("loci: 2 of 1 sites each, from each CHROM of " + vcf + ", one SNP of each drawn with seed 3\n"),
      std::string::npos)
      << drawn.err;
}

TEST_F(VcfRuns, FaultsAndMisplacedOptionsAreRefusedWithoutOutput) {
  const std::string fasta = write("five.fa", kFiveSamplesFasta);
  std::string unsorted = kFiveSamples;
  unsorted += "chr1\t30\t.\tA\tG\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t0/0\t0|1\n";
  const std::string vcf = write("unsorted.vcf", unsorted);
  const std::string gz = path("unsorted.vcf.gz");
  ASSERT_TRUE(write_bgzipped(gz, unsorted));
  const std::string broken = write("broken.vcf", kFiveSamples + "chr2\t9\t.\tA\n");
  struct Case {
    std::string arguments;
    int status;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"--loci chromosome " + quoted(fasta), 1,
       "error: " + fasta + " is not a VCF or BCF file, and --loci chromosome is for VCF input only"},
      {"--genotypes haplotypes " + quoted(fasta), 1,
       "error: " + fasta + " is not a VCF or BCF file, and --genotypes haplotypes is for VCF input only"},
      {"--locus-length 100 " + quoted(vcf), 2, "--locus-length works on the loci of a VCF's CHROM"},
      {"--one-snp-per-locus " + quoted(vcf), 2, "--one-snp-per-locus works on the loci of a VCF's CHROM"},
      {"--genotypes diploid " + quoted(vcf), 2, "--genotypes"},
      {"--loci chromosome " + quoted(vcf), 1, "error: " + vcf + ", line 12: CHROM chr1 comes again after chr2"},
      {"--loci chromosome " + quoted(gz), 1, "error: " + gz + ", line 12: CHROM chr1 comes again after chr2"},
      {quoted(broken), 1, "error: " + broken + ", line 12: a malformed record"},
  };
  const std::string table = path("table.tsv");
  for (const Case& c : cases) {
    const Outcome got = run_quartets("-o " + quoted(table) + " " + c.arguments);
    EXPECT_EQ(got.status, c.status) << c.arguments;
    EXPECT_NE(got.err.find(c.message), std::string::npos) << c.arguments << ": " << got.err;
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(slurp(table), "") << c.arguments;
  }
  // Unsorted CHROMs matter only for loci.
  EXPECT_EQ(run_quartets(quoted(vcf)).status, 0);
}

TEST_F(VcfRuns, MaxMemoryCountsTheVcfHeldAndHtslibsCopyOfIt) {
  std::string text = kFiveSamples.substr(0, kFiveSamples.find("chr1\t10"));
  for (int pos = 1; pos <= 150000; ++pos) {
    text += "chr2\t" + std::to_string(pos) + "\t.\tA\tG\t.\t.\t.\tGT\t0/1\t0/0\t1/1\t0/0\t1|1\n";
  }
  const std::string vcf = write("held.vcf", text);
  // The program's base of 8 MiB, the text, and htslib's copy of it with the sequences.
  char held[32];
  std::snprintf(held, sizeof held, "%.1f MiB", (8.0 * 1024 * 1024 + 3.0 * static_cast<double>(text.size())) / 1048576);
  const Outcome refused = run_quartets("--max-memory 20M " + quoted(vcf));
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err.rfind(
                "error: the run would need about " + std::string(held) + " of memory, more than the 20.0 MiB", 0),
            0u)
      << refused.err;
  EXPECT_EQ(run_quartets("--max-memory 40M -o /dev/null " + quoted(vcf)).status, 0);
}

}  // namespace
