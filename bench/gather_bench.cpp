// What rank 0 pays for each quartet another rank scores, against what
// scoring one costs, in the same run: the ratio is the number of ranks at
// which rank 0's gathering and writing alone would keep up with them.
//
//   gather_bench ALIGNMENT [SCORED] [GATHERED]
//
// Rank 0's part: a chunk's message unpacked (scores, sites and the rows'
// text, which the scoring rank wrote out), its quartets taken from a random
// set, the weights computed and the rows' bytes written (to /dev/null). The
// scoring: the same quartets as vesk2-quartets scores them by default, one
// thread, each row also written out as text.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "output_file.h"
#include "run/packing.h"
#include "table_writer.h"
#include "vesk2/counting/taxon_alignment.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/quartets/taxa.h"
#include "vesk2/run/distributed_run.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gather_bench ALIGNMENT [SCORED] [GATHERED]\n");
    return 2;
  }
  const std::uint64_t scored = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2000;
  const std::uint64_t gathered = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 2000000;
  const vesk2::TaxonAlignment alignment = vesk2::read_taxon_alignment(argv[1], 1, nullptr, vesk2::StateReading::kDna);
  const std::size_t taxa = alignment.names().size();
  const vesk2::Taxa as_taxa = vesk2::sequences_as_taxa(alignment, {});
  const auto scoring = as_taxa.scoring(alignment.matrix().weights());
  const vesk2::TableLine lines(alignment.names());
  const vesk2::RowText row_text = [&](const vesk2::ScoredQuartet& row, std::string& text) {
    lines.append_line(row, text);
  };

  const vesk2::QuartetSet scoring_set = vesk2::QuartetSet::random(taxa, scored, 1);
  vesk2::ScoreRows chunk;
  Clock::time_point start = Clock::now();
  vesk2::score_quartets(scoring_set, *scoring, {nullptr, nullptr, &row_text}, [&](const vesk2::ScoredQuartet& row) {
    if (chunk.size() < vesk2::kQuartetsPerChunk) chunk.add(row);
  });
  const double per_scored = seconds_since(start) / static_cast<double>(scored);
  const vesk2::ScoreRows first = chunk;
  for (std::size_t i = 0; chunk.size() < vesk2::kQuartetsPerChunk; ++i) {
    chunk.add(first.row(i % first.size(), {0, 1, 2, 3}));
  }

  const vesk2::QuartetSet set = vesk2::QuartetSet::random(taxa, gathered, 2);
  vesk2::OutputFile out("/dev/null");
  vesk2::TableWriter table(out, alignment.names(), 0);
  vesk2::Packer message;
  message.put_all(chunk.scores);
  message.put_all(chunk.sites);
  message.put_all(std::vector<char>(chunk.text.begin(), chunk.text.end()));
  message.put_all(chunk.text_ends);
  std::vector<vesk2::Quartet> quartets;
  start = Clock::now();
  for (std::uint64_t first_row = 0; first_row < set.size(); first_row += vesk2::kQuartetsPerChunk) {
    const std::vector<unsigned char> received = message.bytes();
    vesk2::Unpacker in(received);
    vesk2::ScoreRows rows;
    rows.scores = in.get_all<vesk2::SplitValues>();
    rows.sites = in.get_all<double>();
    const std::vector<char> text = in.get_all<char>();
    rows.text.assign(text.begin(), text.end());
    rows.text_ends = in.get_all<std::uint64_t>();
    set.take(first_row, rows.size(), quartets);
    for (std::size_t i = 0; i < quartets.size(); ++i) table.add(rows.row(i, quartets[i]));
  }
  out.finish();
  const double per_gathered = seconds_since(start) / static_cast<double>(set.size());
  std::printf("%zu taxa, %zu unique columns: scoring %.3g s a quartet, rank 0 %.3g s a quartet, ratio %.0f\n", taxa,
              alignment.matrix().unique_columns(), per_scored, per_gathered, per_scored / per_gathered);
  return 0;
}
