#include "counting/weight_classes.h"

#include <algorithm>
#include <numeric>

namespace vesk2 {

WeightClasses weight_classes(const std::vector<std::uint64_t>& weights, std::size_t min_columns) {
  std::vector<std::size_t> order(weights.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t i, std::size_t j) { return weights[i] < weights[j]; });
  WeightClasses result;
  for (std::size_t begin = 0, end = 0; begin < order.size(); begin = end) {
    const std::uint64_t weight = weights[order[begin]];
    for (end = begin; end < order.size() && weights[order[end]] == weight; ++end) {
    }
    if (weight == 0) continue;
    if (end - begin >= min_columns) {
      result.classes.push_back({weight, {order.begin() + begin, order.begin() + end}});
      continue;
    }
    for (std::size_t i = begin; i < end; ++i) {
      result.single_columns.push_back(order[i]);
      result.single_weights.push_back(weight);
    }
  }
  return result;
}

}  // namespace vesk2
