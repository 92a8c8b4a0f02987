#pragma once

#include <cstdint>
#include <vector>

#include "vesk2/common/quartet_weighting.h"
#include "vesk2/quartets/quartet_scorers.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/tree/replicates.h"

namespace vesk2 {

// What a quartet run holds and does, as far as its memory and time go.
struct RunShape {
  std::uint64_t taxa = 0;            // of the table: sequences, or species
  std::uint64_t sequences = 0;       // rows of the site matrix
  std::uint64_t unique_columns = 0;  // its columns
  // With loci (a partition, or the files of a set): the sites, each held
  // with its locus, and whether each unique column keeps its own locus, as
  // a draw by locus wants.
  std::uint64_t sites_with_loci = 0;
  bool columns_by_locus = false;
  std::uint64_t codes = 4;  // the alphabet's size
  // DNA states whose columns are counted by bit planes or per-species base
  // counts, built for the run.
  bool prepared_counts = false;
  // Scored by the fixed-size kernel rather than the general decomposition.
  bool fixed_size_kernel = false;
  // What a quartet's prepared counts are scored by; each score has its own cost.
  ScoreKind score = ScoreKind::kVesk2;
  std::uint64_t quartets = 0;
  // Quartets of sequences scored for one row: 1, or with species the mean
  // product of the four species' sizes.
  double pooled = 1.0;
  QuartetSet::Kind set = QuartetSet::Kind::kAll;
  bool tree = false;
  bool local_support = false;  // each quartet's log supports held for the assembled tree's labels
  QuartetWeighting weighting = QuartetWeighting::kAll;
  std::uint64_t replicates = 0;
  unsigned threads = 1;
  // Branches of a support tree (none without one), each held with its split
  // of the taxa; and the bytes of the taxa's names, up to half of which a
  // row of its branch table lists as it is written.
  std::uint64_t support_branches = 0;
  std::uint64_t name_bytes = 0;
  // A tree search, whose cache then holds `quartets`.
  bool search = false;
};

struct RunEstimate {
  std::uint64_t bytes = 0;        // peak memory
  double seconds = 0.0;           // wall time of the scoring passes
  double assembly_seconds = 0.0;  // of the trees' assemblies, one thread each
};

// The model's constants, measured on vesk2-quartets (bench/quartets_memory.sh).
namespace estimate {
// The program, its libraries, the names and the reading of the alignment.
constexpr std::uint64_t kBaseBytes = 8u << 20;
// A row of a scoring batch on each thread, and the rows of a batch.
constexpr std::uint64_t kBatchRowBytes = 40;
constexpr std::uint64_t kBatchRows = 64 * 32;
// A pattern count held while one quartet is scored (a map node and its key).
constexpr std::uint64_t kPatternBytes = 96;
// Flattening, its two normalised forms and the decomposition's factors.
constexpr std::uint64_t kFlatteningCopies = 6;
// The rank of each quartet of a random set, and the sampling's table of
// taken ranks while the set is drawn.
constexpr std::uint64_t kRankBytes = 8;
constexpr std::uint64_t kSamplingBytes = 24;
// A quartet of a listed set.
constexpr std::uint64_t kListedBytes = 32;
// A split of a quartet held for the assembly.
constexpr std::uint64_t kSplitBytes = 12;
// Per quartet with the local support of an assembled tree: the log support
// of each of its three splits.
constexpr std::uint64_t kLocalSupportBytes = 12;
// Per quartet with a tree or replicates: its best split, which decides the
// branches kept and what the replicates agree with.
constexpr std::uint64_t kBestSplitBytes = 1;
// Per quartet with bootstrap replicates: how many replicates chose each of
// its splits, three counts of 16 bits up to
// SplitChoices::kMostNarrowReplicates replicates and of 32 past them; and
// the replicate at hand's best split with its copy as a message from another
// rank or packed in two bits for the checkpoint (a byte, rounded up).
constexpr std::uint64_t kNarrowChoiceBytes = 3 * 2;
constexpr std::uint64_t kWideChoiceBytes = 3 * 4;
constexpr std::uint64_t kReplicateBestBytes = 1 + 1;
// A branch of a support tree: copies of its split (in the tree read, its
// placer and the rows of its quartets) and, besides them, its place, its
// counts and its share of the replicates (a caterpillar of 3000 and 6000
// taxa, bench/quartets_memory.sh).
constexpr std::uint64_t kSupportSplitCopies = 6;
constexpr std::uint64_t kSupportBranchBytes = 160;
// The assembly's two square matrices of weights between taxa.
constexpr std::uint64_t kAssemblyCellBytes = 16;
// A quartet a search caches: its map node (96 bytes in a 112-byte block)
// and bucket, then its two copies in order, one for the tree's measure and
// one handed back, with the keys they are sorted by (80 + 80 + 16).
constexpr std::uint64_t kSearchQuartetBytes = 112 + 8 + 80 + 80 + 16;
// The search's distances between taxa and neighbour joining's copy of them.
constexpr std::uint64_t kSearchCellBytes = 16;
// The quartets a search is expected to score, as a multiple of those that
// first judge its branches: undecided branches double theirs, and each
// interchange brings new quartets around the branches beside it.
constexpr std::uint64_t kSearchGrowth = 4;
// Seconds an assembly of a tree takes, as the square and the cube of its
// taxa (vesk2-quartets --tree on random alignments of 500 and 1000 taxa,
// three quartets a taxon: 3.9 s and 19.3 s).
constexpr double kAssemblySquareSeconds = 1.2e-5;
constexpr double kAssemblyCubeSeconds = 8e-9;
// Seconds a quartet of sequences on one core: a fixed part (filling and
// decomposing DNA's six 16 x 16 flattenings, in proportion to the patterns
// seen, a tenth at least, and growing as the side cubed for wider
// alphabets) and a part a unique column (streaming four rows).
constexpr double kQuartetSeconds = 370e-6;
constexpr double kLeastPatternShare = 0.1;
constexpr double kColumnSeconds = 1.4e-9;
// The same for DNA quartets counted by bit planes and scored by the
// fixed-size kernel (bench/quartets_run.sh: 30 taxa, 10^4 and 10^5 sites).
constexpr double kKernelQuartetSeconds = 21e-6;
constexpr double kPlaneColumnSeconds = 0.38e-9;
// The other scores of prepared counts, fitted to their times against the
// kernel's measured in one run each (random DNA; 30 taxa at 10^3 sites, one
// thread, and 50 taxa at 2 x 10^4 sites, two threads): paralinear 0.27 and
// 0.61 of the kernel's time, svd 1.5 and 1.54.
constexpr double kParalinearQuartetSeconds = 5.7e-6;
constexpr double kParalinearColumnSeconds = 0.6e-9;
constexpr double kSvdQuartetSeconds = 32e-6;
constexpr double kSvdColumnSeconds = 0.6e-9;
}  // namespace estimate

// Peak memory is the larger of two phases: drawing a random set, and
// scoring with the assembly's splits, the support counts and the threads'
// buffers; the site matrix and the set's own quartets are held throughout.
RunEstimate estimate_run(const RunShape& shape);

// The quartets a search of `taxa` is expected to cache, each of its branches
// first judged on `branch_quartets`; every quartet at most.
std::uint64_t expected_search_quartets(std::uint64_t taxa, std::uint64_t branch_quartets);

}  // namespace vesk2
