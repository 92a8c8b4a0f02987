// The input is a quartet file over five fixed names. Every accepted quartet
// must hold four distinct taxa in ascending order.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vesk2/common/input_error.h"
#include "vesk2/quartets/quartet_set.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::unordered_map<std::string, std::size_t> index{{"t0", 0}, {"t1", 1}, {"t2", 2}, {"t3", 3}, {"t4", 4}};
  try {
    const auto quartets =
        vesk2::parse_quartet_file(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.txt", index);
    if (quartets.empty()) std::abort();
    for (const vesk2::Quartet& q : quartets) {
      if (!(q[0] < q[1] && q[1] < q[2] && q[2] < q[3] && q[3] < 5)) std::abort();
    }
  } catch (const vesk2::InputError& error) {
    if (error.message().empty() || error.message().back() != '\n') std::abort();
  }
  return 0;
}
