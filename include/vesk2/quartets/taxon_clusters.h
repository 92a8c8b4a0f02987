#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vesk2/common/quartet.h"
#include "vesk2/scoring/three_splits.h"

namespace vesk2 {

// Four clusters of taxa, as IQ-TREE's -lmclust takes them: a NEXUS sets
// block of taxsets,
//   #NEXUS
//   begin sets;
//     taxset Cluster1 = A B C;
//     taxset Cluster2 = D E;
//     taxset Cluster3 = F G;
//     taxset Cluster4 = H;
//     taxset IGNORED = X;
//   end;
// exactly four clusters besides one named IGNORED (in any case), whose
// taxa, like those of no taxset, belong to no cluster. Names may be quoted
// with '...'; an unquoted underscore reads as a blank, as in every NEXUS
// file; [comments] are skipped, and so are other blocks and commands.
struct TaxonClusters {
  std::array<std::string, 4> names;
  std::vector<int> cluster_of;  // of each taxon: 0 to 3, or -1 for none
};

// `index_of` gives the taxa by the names a quartet file may use; `taxa` is
// their number. Throws InputError naming `path` and the line at fault.
TaxonClusters parse_taxon_clusters(std::string_view text, const std::string& path,
                                   const std::unordered_map<std::string, std::size_t>& index_of, std::size_t taxa);
TaxonClusters read_taxon_clusters(const std::string& path, const std::unordered_map<std::string, std::size_t>& index_of,
                                  std::size_t taxa);

// The three splits of the clusters, in the picture's order: C1,C2|C3,C4,
// C1,C3|C2,C4 and C1,C4|C2,C3, by the clusters' names.
std::array<std::string, 3> cluster_split_labels(const TaxonClusters& clusters);

// A quartet's split values (in kSplits order of its taxa) as values of the
// clusters' three splits; none unless it holds one taxon of each cluster.
std::optional<SplitValues> cluster_split_values(const TaxonClusters& clusters, const Quartet& taxa,
                                                const SplitValues& values);

}  // namespace vesk2
