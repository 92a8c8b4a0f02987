#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vesk2/common/random.h"

namespace {

using vesk2::splitmix64;
using vesk2::Xoshiro256;

// Sites skipped before the next event of a per-site Bernoulli process; one draw per
// event instead of one per site keeps sparse events cheap.
std::size_t skip(Xoshiro256& rng, double inv_log_miss) {
  const double u = static_cast<double>((rng.next() >> 11) + 1) * 0x1.0p-53;
  return static_cast<std::size_t>(std::log(u) * inv_log_miss);
}

struct Process {
  explicit Process(double rate) : inv_log_miss(1.0 / std::log1p(-rate)) {}
  double inv_log_miss;
};

constexpr std::size_t kBlockColumns = std::size_t{1} << 22;
constexpr int kTaxa = 4;

// Tree ((t1,t2),(t3,t4)): per-site substitution probability of each branch.
const Process kCherryBranch[2] = {Process(0.03), Process(0.03)};
const Process kTipBranch[kTaxa] = {Process(0.02), Process(0.035), Process(0.025), Process(0.045)};
const Process kUnknown(0.001);
const Process kGapStart(0.0015);  // runs average 3.5 sites, so about 0.5 % gaps
constexpr std::uint64_t kMaxGapRun = 6;

enum Stream : std::uint64_t { kRootStream = 0, kCherryStream = 1, kTipStream = 3 };

std::uint64_t block_seed(std::uint64_t seed, std::uint64_t block, std::uint64_t stream) {
  std::uint64_t s = seed;
  std::uint64_t mixed = splitmix64(s);
  mixed ^= block * 0xD1B54A32D192ED03ULL;
  mixed = splitmix64(mixed);
  mixed ^= stream * 0x8CB92BA72F3D8DD7ULL;
  return splitmix64(mixed);
}

void fill_root(char* seq, std::size_t n, Xoshiro256& rng) {
  static const std::array<std::uint32_t, 256> quads = [] {
    std::array<std::uint32_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
      char four[4];
      for (unsigned k = 0; k < 4; ++k) four[k] = "ACGT"[(b >> (2 * k)) & 3];
      std::memcpy(&table[b], four, 4);
    }
    return table;
  }();
  std::size_t i = 0;
  while (i + 32 <= n) {
    std::uint64_t bits = rng.next();
    for (int byte = 0; byte < 8; ++byte, bits >>= 8, i += 4) {
      std::memcpy(seq + i, &quads[bits & 0xFF], 4);
    }
  }
  for (std::uint64_t bits = rng.next(); i < n; ++i, bits >>= 2) seq[i] = "ACGT"[bits & 3];
}

char substitute(char base, std::uint64_t draw) {
  // (c >> 1) & 3 maps A,C,T,G to 0,1,2,3, so adding 1..3 always lands on another base.
  static const char kByCode[] = "ACTG";
  const unsigned code = (static_cast<unsigned>(base) >> 1) & 3;
  return kByCode[(code + 1 + draw % 3) & 3];
}

void mutate(char* seq, std::size_t n, const Process& branch, Xoshiro256& rng) {
  for (std::size_t i = skip(rng, branch.inv_log_miss); i < n; i += 1 + skip(rng, branch.inv_log_miss)) {
    seq[i] = substitute(seq[i], rng.next());
  }
}

void sprinkle_unknown(char* seq, std::size_t n, Xoshiro256& rng) {
  for (std::size_t i = skip(rng, kUnknown.inv_log_miss); i < n; i += 1 + skip(rng, kUnknown.inv_log_miss)) {
    seq[i] = 'N';
  }
}

void sprinkle_gaps(char* seq, std::size_t n, Xoshiro256& rng) {
  std::size_t i = skip(rng, kGapStart.inv_log_miss);
  while (i < n) {
    const std::size_t run = 1 + rng.next() % kMaxGapRun;
    const std::size_t end = i + run < n ? i + run : n;
    std::memset(seq + i, '-', end - i);
    i = end + skip(rng, kGapStart.inv_log_miss);
  }
}

// Every taxon rebuilds the shared root and cherry ancestor from the same block seeds, so
// only one block of one sequence is ever held in memory.
void fill_tip(char* seq, std::size_t n, int taxon, std::uint64_t seed, std::uint64_t block) {
  const int cherry = taxon / 2;
  Xoshiro256 root_rng(block_seed(seed, block, kRootStream));
  fill_root(seq, n, root_rng);
  Xoshiro256 cherry_rng(block_seed(seed, block, kCherryStream + cherry));
  mutate(seq, n, kCherryBranch[cherry], cherry_rng);
  Xoshiro256 tip_rng(block_seed(seed, block, kTipStream + taxon));
  mutate(seq, n, kTipBranch[taxon], tip_rng);
  sprinkle_unknown(seq, n, tip_rng);
  sprinkle_gaps(seq, n, tip_rng);
}

class WrappingWriter {
 public:
  explicit WrappingWriter(std::size_t width) : width_(width), buffer_(std::size_t{16} << 20) {}

  void text(const char* s, std::size_t n) {
    while (n > 0) {
      const std::size_t take = n < buffer_.size() - used_ ? n : buffer_.size() - used_;
      std::memcpy(buffer_.data() + used_, s, take);
      used_ += take;
      s += take;
      n -= take;
      if (used_ == buffer_.size()) flush();
    }
  }

  void sequence(const char* s, std::size_t n) {
    if (width_ == 0) {
      text(s, n);
      return;
    }
    while (n > 0) {
      const std::size_t take = n < width_ - line_pos_ ? n : width_ - line_pos_;
      text(s, take);
      s += take;
      n -= take;
      line_pos_ += take;
      if (line_pos_ == width_) {
        text("\n", 1);
        line_pos_ = 0;
      }
    }
  }

  void end_record() {
    if (width_ == 0 || line_pos_ != 0) text("\n", 1);
    line_pos_ = 0;
  }

  void flush() {
    if (used_ > 0 && std::fwrite(buffer_.data(), 1, used_, stdout) != used_) {
      std::perror("write");
      std::exit(1);
    }
    used_ = 0;
  }

 private:
  std::size_t width_;
  std::size_t line_pos_ = 0;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

bool parse_count(const char* text, std::uint64_t& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t columns = 0;
  std::uint64_t width = 0;
  std::uint64_t seed = 0;
  if (argc != 4 || !parse_count(argv[1], columns) || !parse_count(argv[2], width) || !parse_count(argv[3], seed)) {
    std::fprintf(stderr, "usage: %s COLUMNS LINE_WIDTH SEED   (LINE_WIDTH 0 = no wrapping)\n", argv[0]);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  WrappingWriter out(width);
  std::vector<char> block(kBlockColumns);
  for (int taxon = 0; taxon < kTaxa; ++taxon) {
    const char header[] = {'>', 't', static_cast<char>('1' + taxon), '\n'};
    out.text(header, sizeof header);
    for (std::uint64_t start = 0, index = 0; start < columns; start += kBlockColumns, ++index) {
      const std::size_t n = columns - start < kBlockColumns ? columns - start : kBlockColumns;
      fill_tip(block.data(), n, taxon, seed, index);
      out.sequence(block.data(), n);
    }
    out.end_record();
  }
  out.flush();
  return 0;
}
