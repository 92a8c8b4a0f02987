// held_quartets TAXA QUARTETS HOLDING: what vesk2-quartets holds per quartet
// between scoring and writing, without the scoring. QUARTETS is `all` or a
// number drawn at random; synthetic scored rows go through
//   table      nothing held (the table streams)
//   tree       the assembly's splits, reserved for the set
//   bootstrap  those, the best splits, the scores spilled to disk and the
//              counts of the splits the replicates chose (room for 100)
//   old-tree, old-bootstrap   the same as before: the splits grown without
//              reserving, and with replicates every 40-byte row in memory
// Peak RSS is read from outside (/usr/bin/time -f %M).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "spilled_scores.h"
#include "vesk2/common/random.h"
#include "vesk2/quartets/quartet_set.h"
#include "vesk2/quartets/scoring_threads.h"
#include "vesk2/tree/replicates.h"

namespace {

vesk2::SplitValues synthetic_scores(std::uint64_t& state) {
  vesk2::SplitValues scores;
  for (float& score : scores) score = static_cast<float>(vesk2::unit_interval(vesk2::splitmix64(state)));
  return scores;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: held_quartets TAXA QUARTETS|all table|tree|bootstrap|old-tree|old-bootstrap\n");
    return 2;
  }
  const std::size_t taxa = std::strtoull(argv[1], nullptr, 10);
  const std::string wanted = argv[2];
  const std::string holding = argv[3];
  const bool old = holding.rfind("old-", 0) == 0;
  const bool tree = holding != "table";
  const bool bootstrap = holding == "bootstrap" || holding == "old-bootstrap";
  const vesk2::QuartetSet set = wanted == "all"
                                    ? vesk2::QuartetSet::all(taxa)
                                    : vesk2::QuartetSet::random(taxa, std::strtoull(wanted.c_str(), nullptr, 10), 1);
  vesk2::AssemblyQuartets assembly(vesk2::QuartetWeighting::kAll, {});
  if (tree && !old) assembly.reserve(set.size());
  std::vector<std::int8_t> best;
  if (bootstrap && !old) best.reserve(set.size());
  std::vector<vesk2::ScoredQuartet> old_rows;
  std::optional<vesk2::SpilledScores> spilled;
  if (bootstrap && !old) spilled.emplace();
  std::uint64_t state = 1;
  std::vector<vesk2::Quartet> block;
  for (std::uint64_t first = 0; first < set.size(); first += 4096) {
    set.take(first, 4096, block);
    for (const vesk2::Quartet& quartet : block) {
      const vesk2::SplitValues scores = synthetic_scores(state);
      const vesk2::ScoredQuartet row{quartet, scores, vesk2::split_weights(scores), 1000.0, {}};
      if (tree) assembly.add(row);
      if (!bootstrap) continue;
      best.push_back(static_cast<std::int8_t>(vesk2::best_split(scores)));
      if (old) old_rows.push_back(row);
      if (spilled) spilled->add(row);
    }
  }
  // The tree is assembled before the replicates, which count the splits chosen per quartet.
  std::vector<vesk2::WeightedQuartet> splits = assembly.release();
  vesk2::SplitChoices choices(bootstrap && !old ? set.size() : 0, 100);
  if (bootstrap && !old) choices.add(best);
  std::vector<std::uint32_t> old_agreeing(bootstrap && old ? set.size() : 0, 1);
  double checksum = 0;
  for (const auto& split : splits) checksum += split.weight;
  for (std::uint64_t q = 0; q < choices.quartets(); ++q) checksum += static_cast<double>(choices.chose(q, best[q]));
  for (const std::uint32_t count : old_agreeing) checksum += count;
  for (const auto& row : old_rows) checksum += row.scores[0];
  if (spilled) {
    spilled->read_back([&](std::uint64_t, const vesk2::ScoreRows& rows) {
      for (const auto& s : rows.scores) checksum += s[0];
    });
  }
  std::printf("%zu taxa, %llu quartets, %s: checksum %.6g\n", taxa, static_cast<unsigned long long>(set.size()),
              holding.c_str(), checksum);
  return 0;
}
