#pragma once

// VCF fixtures and their BCF twins, written by htslib as bcftools writes them.
#include <htslib/bgzf.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <fstream>
#include <string>

namespace vesk2_test {

// A small VCF of five samples: heterozygotes, missing calls, a multiallelic
// site, an indel and a site without ALT, over two CHROMs.
inline const std::string kFiveSamples =
    "##fileformat=VCFv4.2\n"
    "##contig=<ID=chr1>\n"
    "##contig=<ID=chr2>\n"
    "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
    "##FORMAT=<ID=DP,Number=1,Type=Integer,Description=\"Depth\">\n"
    "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\ts1\ts2\ts3\ts4\ts5\n"
    "chr1\t10\t.\tA\tG\t.\tPASS\t.\tGT:DP\t0/0:3\t0/1:4\t1/1:2\t./.:0\t0|1:5\n"
    "chr1\t20\t.\tC\tT,G\t.\tPASS\t.\tGT\t0/2\t1/1\t0/0\t2/2\t1|2\n"
    "chr1\t25\t.\tAT\tA\t.\tPASS\t.\tGT\t0/0\t0/1\t1/1\t0/0\t0|1\n"
    "chr1\t26\t.\tT\t.\t.\tPASS\t.\tGT\t0/0\t0/0\t0/0\t0/0\t0|0\n"
    "chr2\t5\t.\tg\tc\t.\tPASS\t.\tGT\t1/1\t0/0\t0/1\t0/0\t1|1\n";

// The same sites, read by hand: a heterozygote is its IUPAC code, a missing call N.
inline const std::string kFiveSamplesFasta = ">s1\nASC\n>s2\nRTG\n>s3\nGCS\n>s4\nNGG\n>s5\nRKC\n";

inline void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Writes `text` to `path` in BGZF, as bgzip does.
inline bool write_bgzipped(const std::string& path, const std::string& text) {
  BGZF* file = bgzf_open(path.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = bgzf_write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return bgzf_close(file) == 0 && written;
}

// Writes the records of the VCF file `vcf` to `out` in htslib's `mode`:
// "wb" for BCF in BGZF, "wbu" for BCF uncompressed, "wz" for a bgzipped VCF.
// False where htslib cannot.
inline bool convert_vcf(const std::string& vcf, const std::string& out, const char* mode) {
  htsFile* in = hts_open(vcf.c_str(), "r");
  if (in == nullptr) return false;
  bcf_hdr_t* header = bcf_hdr_read(in);
  htsFile* written = hts_open(out.c_str(), mode);
  bool fine = header != nullptr && written != nullptr && bcf_hdr_write(written, header) == 0;
  bcf1_t* record = bcf_init();
  while (fine && bcf_read(in, header, record) == 0) fine = bcf_write(written, header, record) == 0;
  bcf_destroy(record);
  if (written != nullptr) fine = hts_close(written) == 0 && fine;
  if (header != nullptr) bcf_hdr_destroy(header);
  return hts_close(in) == 0 && fine;
}

}  // namespace vesk2_test
