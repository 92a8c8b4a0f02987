#include "vesk2/alignment/vcf_reader.h"

#include <htslib/hfile.h>
#include <htslib/hts.h>
#include <htslib/vcf.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_set>

#include "vesk2/common/input_error.h"
#include "vesk2/common/messages.h"
#include "vesk2/common/random.h"

namespace vesk2 {
namespace {

constexpr std::string_view kVcfMagic = "##fileformat=VCF";
constexpr std::string_view kBcfMagic{"BCF\2", 4};
// The BCF magic, a minor version byte and the header text's length.
constexpr std::size_t kBcfHeaderStart = 9;
// The #CHROM line's columns before the first sample's.
constexpr std::size_t kColumnsBeforeSamples = 9;

struct HtsCloser {
  void operator()(htsFile* file) const { static_cast<void>(hts_close(file)); }
  void operator()(bcf_hdr_t* header) const { bcf_hdr_destroy(header); }
  void operator()(bcf1_t* record) const { bcf_destroy(record); }
};

// The base of an allele of one of A, C, G and T, in either case, as a bit of
// A 1, C 2, G 4, T 8; 0 for any other allele.
std::uint8_t base_bit(const char* allele) {
  if (allele[0] == '\0' || allele[1] != '\0') return 0;
  switch (allele[0]) {
    case 'A':
    case 'a':
      return 1;
    case 'C':
    case 'c':
      return 2;
    case 'G':
    case 'g':
      return 4;
    case 'T':
    case 't':
      return 8;
    default:
      return 0;
  }
}

// The IUPAC code of each set of base bits.
constexpr std::string_view kIupacOfBases = "NACMGRSVTWYHKDBN";

enum class RecordKind { kSnp, kIndel, kOther };

RecordKind kind_of(bcf1_t* record) {
  if (record->n_allele < 2) return RecordKind::kOther;
  bool snp = true;
  for (int a = 0; a < record->n_allele; ++a) snp = snp && base_bit(record->d.allele[a]) != 0;
  if (snp) return RecordKind::kSnp;
  return (bcf_get_variant_types(record) & VCF_INDEL) != 0 ? RecordKind::kIndel : RecordKind::kOther;
}

std::uint32_t little_endian_word(std::string_view bytes, std::size_t at) {
  std::uint32_t word = 0;
  for (std::size_t i = 4; i-- > 0;) word = (word << 8) | static_cast<unsigned char>(bytes[at + i]);
  return word;
}

// The header's text: a VCF's lines up to its first record, a BCF's text after its magic.
std::string_view header_text(std::string_view bytes, bool binary) {
  if (binary) {
    if (bytes.size() < kBcfHeaderStart) return {};
    return bytes.substr(kBcfHeaderStart, little_endian_word(bytes, 5));
  }
  std::size_t end = 0;
  while (end < bytes.size() && bytes[end] == '#') {
    const std::size_t line_end = bytes.find('\n', end);
    end = line_end == std::string_view::npos ? bytes.size() : line_end + 1;
  }
  return bytes.substr(0, end);
}

// htslib takes the lengths of a BCF's header and records on trust and
// allocates them before it reads a byte; one that says it is longer than
// what is left of the file is refused first.
void check_bcf_lengths(std::string_view bytes, const std::string& path) {
  constexpr std::size_t kLengthsBytes = 8;
  if (bytes.size() < kBcfHeaderStart) throw InputError(message::vcf_unreadable(path));
  if (little_endian_word(bytes, 5) > bytes.size() - kBcfHeaderStart) throw InputError(message::vcf_bad_header(path));
  std::size_t at = kBcfHeaderStart + header_text(bytes, true).size();
  for (std::uint64_t record = 1; at < bytes.size(); ++record) {
    const std::uint64_t length =
        bytes.size() - at < kLengthsBytes
            ? bytes.size()
            : kLengthsBytes + std::uint64_t{little_endian_word(bytes, at)} + little_endian_word(bytes, at + 4);
    if (length > bytes.size() - at) {
      throw InputError(message::vcf_malformed_record(message::vcf_place(path, record, true)));
    }
    at += static_cast<std::size_t>(length);
  }
}

// htslib refuses a sample named twice without saying which; the #CHROM line tells.
void check_samples_unique(std::string_view header, const std::string& path, bool binary) {
  std::uint64_t line = 1;
  for (std::size_t at = 0; at < header.size(); ++line) {
    std::size_t end = header.find('\n', at);
    if (end == std::string_view::npos) end = header.size();
    std::string_view text = header.substr(at, end - at);
    at = end + 1;
    if (text.rfind("#CHROM", 0) != 0) continue;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::unordered_set<std::string_view> seen;
    std::size_t column = 0;
    for (std::size_t start = 0; start <= text.size(); ++column) {
      std::size_t tab = text.find('\t', start);
      if (tab == std::string_view::npos) tab = text.size();
      const std::string_view sample = text.substr(start, tab - start);
      start = tab + 1;
      if (column < kColumnsBeforeSamples || seen.insert(sample).second) continue;
      const std::string place = binary ? "error: " + path + ": " : message::vcf_place(path, line, false);
      throw InputError(message::vcf_sample_twice(place, std::string(sample)));
    }
    return;
  }
}

// The loci of the SNPs as they are read, each CHROM or each window of it of
// `length` bases; checks the order that makes them runs of records.
class LocusRuns {
 public:
  explicit LocusRuns(std::uint64_t length) : length_(length) {}

  template <typename Place>
  void add(const bcf_hdr_t* header, const bcf1_t* record, const Place& place) {
    const std::uint64_t window = length_ == 0 ? 0 : static_cast<std::uint64_t>(record->pos) / length_;
    if (record->rid != rid_) {
      if (!finished_.insert(record->rid).second) {
        throw InputError(
            message::vcf_chrom_again(place(), bcf_hdr_id2name(header, record->rid), bcf_hdr_id2name(header, rid_)));
      }
      start(header, record->rid, window);
    } else if (length_ != 0 && record->pos < position_) {
      throw InputError(
          message::vcf_position_before(place(), bcf_hdr_id2name(header, rid_), record->pos + 1, position_ + 1));
    } else if (window != window_) {
      start(header, rid_, window);
    }
    position_ = record->pos;
    loci_.locus_of_site.push_back(static_cast<std::uint32_t>(loci_.names.size() - 1));
  }

  Loci take() { return std::move(loci_); }

 private:
  void start(const bcf_hdr_t* header, int rid, std::uint64_t window) {
    rid_ = rid;
    window_ = window;
    std::string name = bcf_hdr_id2name(header, rid);
    if (length_ != 0) {
      name += ":" + std::to_string(window * length_ + 1) + "-" + std::to_string((window + 1) * length_);
    }
    loci_.names.push_back(std::move(name));
  }

  std::uint64_t length_;
  Loci loci_;
  std::unordered_set<int> finished_;
  int rid_ = -1;
  std::uint64_t window_ = 0;
  std::int64_t position_ = 0;
};

// One SNP of each locus, drawn with `seed`, in the order of the loci.
void keep_one_snp_a_locus(VcfAlignment& alignment, std::uint64_t seed) {
  Loci& loci = *alignment.loci;
  std::vector<std::vector<std::size_t>> sites(loci.names.size());
  for (std::size_t site = 0; site < loci.locus_of_site.size(); ++site) sites[loci.locus_of_site[site]].push_back(site);
  Xoshiro256 random(seed);
  std::vector<std::size_t> kept;
  for (const std::vector<std::size_t>& locus : sites) kept.push_back(locus[random.next() % locus.size()]);
  for (std::string& sequence : alignment.sequences) {
    std::string picked;
    for (const std::size_t site : kept) picked += sequence[site];
    sequence = std::move(picked);
  }
  loci.locus_of_site.resize(kept.size());
  for (std::size_t locus = 0; locus < kept.size(); ++locus) {
    loci.locus_of_site[locus] = static_cast<std::uint32_t>(locus);
  }
}

class VcfRecords {
 public:
  VcfRecords(std::string bytes, const std::string& path, const VcfReading& reading)
      : path_(path), reading_(reading), binary_(looks_like_bcf(bytes)), runs_(reading.locus_length) {
    check_samples_unique(header_text(bytes, binary_), path, binary_);
    if (binary_) check_bcf_lengths(bytes, path);
    hts_set_log_level(HTS_LOG_OFF);  // each fault gets a message of our own
    // hFILE's memory backend frees its buffer with free(); so it gets one from malloc.
    char* buffer = static_cast<char*>(std::malloc(std::max<std::size_t>(bytes.size(), 1)));
    if (buffer == nullptr) throw std::bad_alloc();
    std::memcpy(buffer, bytes.data(), bytes.size());
    const std::size_t size = bytes.size();
    bytes = std::string();  // only htslib's copy is held from here
    hFILE* memory = hopen("mem:", "r:", buffer, size);
    if (memory == nullptr) {
      std::free(buffer);
      throw InputError(message::vcf_unreadable(path));
    }
    file_.reset(hts_hopen(memory, path.c_str(), "r"));
    if (!file_) {
      hclose_abruptly(memory);
      throw InputError(message::vcf_unreadable(path));
    }
    const htsExactFormat format = hts_get_format(file_.get())->format;
    if (format != vcf && format != bcf) throw InputError(message::vcf_unreadable(path));
    header_.reset(bcf_hdr_read(file_.get()));
    if (!header_) throw InputError(message::vcf_bad_header(path));
    record_.reset(bcf_init());
    if (!record_) throw std::bad_alloc();
    for (int s = 0; s < bcf_hdr_nsamples(header_.get()); ++s) samples_.emplace_back(header_->samples[s]);
  }

  VcfAlignment read() {
    while (next()) {
      switch (kind_of(record_.get())) {
        case RecordKind::kSnp:
          add_snp();
          break;
        case RecordKind::kIndel:
          ++alignment_.counts.indels;
          break;
        case RecordKind::kOther:
          ++alignment_.counts.others;
          break;
      }
    }
    if (alignment_.names.empty()) name_sequences({});
    if (reading_.loci_by_chromosome) alignment_.loci = runs_.take();
    if (reading_.one_snp_seed && alignment_.loci) keep_one_snp_a_locus(alignment_, *reading_.one_snp_seed);
    alignment_.counts.kept =
        reading_.one_snp_seed && alignment_.loci ? alignment_.loci->names.size() : alignment_.counts.snps;
    return std::move(alignment_);
  }

 private:
  std::string place() const {
    return message::vcf_place(path_, binary_ ? records_ : static_cast<std::uint64_t>(file_->lineno), binary_);
  }

  // The next record, unpacked and checked; false at the end.
  bool next() {
    const int status = bcf_read(file_.get(), header_.get(), record_.get());
    if (status == -1) return false;
    ++records_;
    constexpr int kFaults = BCF_ERR_NCOLS | BCF_ERR_LIMITS | BCF_ERR_CHAR | BCF_ERR_CTG_INVALID | BCF_ERR_TAG_INVALID;
    bcf1_t* record = record_.get();
    if (status < -1 || (record->errcode & kFaults) != 0 || bcf_unpack(record, BCF_UN_ALL) != 0 ||
        record->n_allele == 0 || record->pos < 0 || record->rid < 0 || record->rid >= header_->n[BCF_DT_CTG] ||
        static_cast<std::size_t>(record->n_sample) != samples_.size()) {
      throw InputError(message::vcf_malformed_record(place()));
    }
    return true;
  }

  // The values of each sample's GT, `per_sample` a sample.
  const std::int32_t* genotypes(std::size_t& per_sample) {
    // htslib exits the process on GT values of a type other than integers,
    // which only a damaged BCF holds.
    const bcf_fmt_t* gt = bcf_get_fmt(header_.get(), record_.get(), "GT");
    if (gt != nullptr && gt->type != BCF_BT_INT8 && gt->type != BCF_BT_INT16 && gt->type != BCF_BT_INT32) {
      throw InputError(message::vcf_malformed_record(place()));
    }
    const int values = bcf_get_genotypes(header_.get(), record_.get(), &genotypes_.data, &genotypes_.capacity);
    if (values < 0 && !samples_.empty()) throw InputError(message::vcf_without_genotypes(place()));
    per_sample = samples_.empty() ? 0 : static_cast<std::size_t>(values) / samples_.size();
    return genotypes_.data;
  }

  // The alleles of one sample's call, its length cut at the vector's end;
  // each checked against the record's alleles.
  std::size_t called_alleles(const std::int32_t* call, std::size_t per_sample, std::size_t sample) {
    std::size_t n = 0;
    while (n < per_sample && call[n] != bcf_int32_vector_end) {
      const int allele = bcf_gt_allele(call[n]);
      // Only a damaged BCF gives an allele below 0.
      if (!bcf_gt_is_missing(call[n]) && allele < 0) throw InputError(message::vcf_malformed_record(place()));
      if (!bcf_gt_is_missing(call[n]) && allele >= record_->n_allele) {
        throw InputError(message::vcf_allele_past_alt(place(), samples_[sample], allele, record_->n_allele));
      }
      ++n;
    }
    return n;
  }

  char base_of(std::int32_t value) const {
    if (bcf_gt_is_missing(value)) return 'N';
    return kIupacOfBases[base_bit(record_->d.allele[bcf_gt_allele(value)])];
  }

  char iupac_of(const std::int32_t* call, std::size_t n) const {
    unsigned bases = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (bcf_gt_is_missing(call[i])) return 'N';
      bases |= base_bit(record_->d.allele[bcf_gt_allele(call[i])]);
    }
    return kIupacOfBases[bases];
  }

  // The sequences' names, once the first SNP tells each sample's ploidy.
  void name_sequences(const std::vector<std::size_t>& ploidies) {
    for (std::size_t s = 0; s < samples_.size(); ++s) {
      const std::size_t haplotypes = ploidies.empty() ? 1 : ploidies[s];
      if (reading_.genotypes == GenotypeReading::kIupac || haplotypes == 1) {
        alignment_.names.push_back(samples_[s]);
        continue;
      }
      for (std::size_t h = 1; h <= haplotypes; ++h) alignment_.names.push_back(samples_[s] + "_" + std::to_string(h));
    }
    alignment_.sequences.resize(alignment_.names.size());
  }

  void add_haplotypes(const std::int32_t* call, std::size_t n, std::size_t sample, std::size_t& row) {
    const std::size_t ploidy = ploidies_[sample];
    bool missing = true;
    bool unphased_het = false;
    for (std::size_t i = 0; i < n; ++i) {
      missing = missing && bcf_gt_is_missing(call[i]);
      unphased_het = unphased_het || (i > 0 && !bcf_gt_is_phased(call[i]) && !bcf_gt_is_missing(call[i]) &&
                                      !bcf_gt_is_missing(call[0]) && bcf_gt_allele(call[i]) != bcf_gt_allele(call[0]));
    }
    if (missing) {
      for (std::size_t h = 0; h < ploidy; ++h) alignment_.sequences[row++] += 'N';
      return;
    }
    if (n != ploidy) throw InputError(message::vcf_ploidy_changed(place(), samples_[sample], n, ploidy));
    if (unphased_het) throw InputError(message::vcf_unphased_heterozygote(place(), samples_[sample]));
    for (std::size_t h = 0; h < ploidy; ++h) alignment_.sequences[row++] += base_of(call[h]);
  }

  void add_snp() {
    ++alignment_.counts.snps;
    if (record_->n_allele > 2) ++alignment_.counts.multiallelic;
    std::size_t per_sample = 0;
    const std::int32_t* values = genotypes(per_sample);
    if (alignment_.names.empty()) {
      for (std::size_t s = 0; s < samples_.size(); ++s) {
        ploidies_.push_back(std::max<std::size_t>(1, called_alleles(values + s * per_sample, per_sample, s)));
      }
      name_sequences(ploidies_);
    }
    if (reading_.loci_by_chromosome) runs_.add(header_.get(), record_.get(), [this] { return place(); });
    std::size_t row = 0;
    for (std::size_t s = 0; s < samples_.size(); ++s) {
      const std::int32_t* call = values + s * per_sample;
      const std::size_t n = called_alleles(call, per_sample, s);
      if (reading_.genotypes == GenotypeReading::kIupac) {
        alignment_.sequences[row++] += iupac_of(call, n);
      } else {
        add_haplotypes(call, n, s, row);
      }
    }
  }

  struct GenotypeBuffer {
    std::int32_t* data = nullptr;
    int capacity = 0;
    ~GenotypeBuffer() { std::free(data); }
  };

  const std::string& path_;
  const VcfReading& reading_;
  bool binary_;
  std::unique_ptr<htsFile, HtsCloser> file_;
  std::unique_ptr<bcf_hdr_t, HtsCloser> header_;
  std::unique_ptr<bcf1_t, HtsCloser> record_;
  GenotypeBuffer genotypes_;
  std::vector<std::string> samples_;
  std::vector<std::size_t> ploidies_;
  std::uint64_t records_ = 0;
  LocusRuns runs_;
  VcfAlignment alignment_;
};

}  // namespace

bool looks_like_vcf(std::string_view start) { return start.rfind(kVcfMagic, 0) == 0; }
bool looks_like_bcf(std::string_view start) { return start.rfind(kBcfMagic, 0) == 0; }

VcfAlignment read_vcf(std::string bytes, const std::string& path, const VcfReading& reading) {
  return VcfRecords(std::move(bytes), path, reading).read();
}

}  // namespace vesk2
