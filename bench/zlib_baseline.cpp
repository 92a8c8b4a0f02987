// Decompresses a gzip file with zlib and throws the bytes away: the limit for
// any program that has to read the file through the same library.
#include <zlib.h>

#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: zlib_baseline FILE.gz\n");
    return 2;
  }
  gzFile file = gzopen(argv[1], "rb");
  if (file == nullptr) {
    std::fprintf(stderr, "zlib_baseline: cannot open %s\n", argv[1]);
    return 1;
  }
  gzbuffer(file, 1 << 20);
  std::vector<char> block(1 << 20);
  unsigned long long total = 0;
  int got;
  while ((got = gzread(file, block.data(), static_cast<unsigned>(block.size()))) > 0)
    total += static_cast<unsigned>(got);
  const bool failed = got < 0;
  gzclose(file);
  if (failed) {
    std::fprintf(stderr, "zlib_baseline: cannot read %s\n", argv[1]);
    return 1;
  }
  std::printf("%llu\n", total);
  return 0;
}
