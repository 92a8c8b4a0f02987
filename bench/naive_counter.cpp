#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<std::string> records;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '>') {
      records.emplace_back();
    } else if (!records.empty()) {
      records.back() += line;
    }
  }
  if (records.size() != 4) {
    std::fprintf(stderr, "expected 4 records, found %zu\n", records.size());
    return 1;
  }
  for (const std::string& r : records) {
    if (r.size() != records[0].size()) {
      std::fprintf(stderr, "records differ in length\n");
      return 1;
    }
  }
  std::map<std::string, int> counts;
  for (std::size_t i = 0; i < records[0].size(); ++i) {
    std::string pattern;
    for (const std::string& r : records) pattern += r[i];
    ++counts[pattern];
  }
  long long total = 0;
  for (const auto& entry : counts) total += entry.second;
  std::printf("distinct %zu\ntotal %lld\n", counts.size(), total);
  return 0;
}
