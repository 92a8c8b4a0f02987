// quartets_floor FILE: the floor for scoring every quartet of a FASTA file
// (one line a sequence, A C G T only): the sequences held in memory as
// 4-bit codes, and for each quartet its four rows streamed into a
// 65,536-entry count table, whose counts are then taken out again. Prints the sum
// of the distinct patterns seen, so the work cannot be optimised away.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quartets_floor FILE\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  std::vector<std::vector<std::uint8_t>> rows;
  std::array<std::uint8_t, 256> code{};
  code['A'] = 0, code['C'] = 1, code['G'] = 2, code['T'] = 3;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '>') continue;
    std::vector<std::uint8_t> row(line.size());
    for (std::size_t i = 0; i < line.size(); ++i) row[i] = code[static_cast<unsigned char>(line[i])];
    rows.push_back(std::move(row));
  }
  const std::size_t n = rows.size();
  std::vector<std::uint32_t> table(65536);
  std::uint64_t distinct = 0;
  for (std::size_t a = 0; a < n; ++a)
    for (std::size_t b = a + 1; b < n; ++b)
      for (std::size_t c = b + 1; c < n; ++c)
        for (std::size_t d = c + 1; d < n; ++d) {
          const std::uint8_t *p = rows[a].data(), *q = rows[b].data(), *r = rows[c].data(), *s = rows[d].data();
          const std::size_t m = rows[a].size();
          for (std::size_t i = 0; i < m; ++i) ++table[p[i] << 12 | q[i] << 8 | r[i] << 4 | s[i]];
          // Taking each pattern's count out again, by the same walk, leaves the table clear.
          for (std::size_t i = 0; i < m; ++i) {
            std::uint32_t& count = table[p[i] << 12 | q[i] << 8 | r[i] << 4 | s[i]];
            distinct += count != 0;
            count = 0;
          }
        }
  std::printf("%llu\n", static_cast<unsigned long long>(distinct));
  return 0;
}
