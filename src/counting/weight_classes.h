#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vesk2 {

// The columns of nonzero weight, by weight: each weight that at least
// `min_columns` columns share as a class of its own, the columns of the
// others apart, to be counted one by one. Columns keep their order.
struct WeightClasses {
  struct Class {
    std::uint64_t weight;
    std::vector<std::size_t> columns;
  };
  std::vector<Class> classes;
  std::vector<std::size_t> single_columns;
  std::vector<std::uint64_t> single_weights;
};

WeightClasses weight_classes(const std::vector<std::uint64_t>& weights, std::size_t min_columns);

}  // namespace vesk2
