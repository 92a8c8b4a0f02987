#pragma once

#include <cstddef>
#include <vector>

namespace vesk2 {

class SiteMatrix;

// The paralinear distance of every two taxa, n x n by rows, 0 on the
// diagonal and +inf where it is undefined. Each taxon is a group of the
// matrix's sequences (every sequence a taxon of its own for no groups), and
// the table of two taxa sums those of the pairs of their sequences, each
// counting the sites where both show exactly one base. The matrix's alphabet
// must be DNA.
std::vector<double> paralinear_distances(const SiteMatrix& matrix, const std::vector<std::vector<std::size_t>>& groups);

}  // namespace vesk2
