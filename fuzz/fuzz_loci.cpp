// The input is a partition file, its first byte the number of sites. Loci the
// reader accepts must give every site one of their names.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vesk2/alignment/loci.h"
#include "vesk2/common/input_error.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "fuzz_loci: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint64_t sites = 1 + data[0] % 64;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  vesk2::Loci loci;
  try {
    loci = vesk2::parse_loci(text, "fuzz.txt", sites);
  } catch (const vesk2::InputError& error) {
    if (error.message().empty() || error.message().back() != '\n') fail("a message without its line feed");
    return 0;
  }
  if (loci.locus_of_site.size() != sites) fail("not a locus for every site");
  for (const std::uint32_t locus : loci.locus_of_site) {
    if (locus >= loci.names.size()) fail("a site of no locus accepted");
  }
  return 0;
}
