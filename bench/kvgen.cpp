// kvgen: writes the benchmark text to standard output.
//   kvgen source|prose|tsv|sjis|dense-tsv|spaced-prose MIB [SEED]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textgen.h"

// Looks the kind up by name, checks the size, builds the whole text in memory and writes it out,
// returning 2 for bad arguments and 1 for a failed write.
int main(int argc, char** argv) {
  const kvbench::NamedKind* kind = nullptr;
  for (const kvbench::NamedKind& k : kvbench::TEXT_KINDS) {
    if (argc >= 3 && std::strcmp(argv[1], k.name) == 0) {
      kind = &k;
    }
  }
  // Also catches too few arguments, so argv[2] exists below.
  if (kind == nullptr) {
    std::fputs("Usage: kvgen source|prose|tsv|sjis|dense-tsv|spaced-prose MIB [SEED]\n", stderr);
    return 2;
  }
  char* end = nullptr;
  const unsigned long mib = std::strtoul(argv[2], &end, 10);
  // An empty argument parses as 0 and is refused here.
  if (*end != '\0' || mib == 0 || mib > 4096) {
    std::fputs("kvgen: MIB must be a whole number from 1 to 4096\n", stderr);
    return 2;
  }
  const unsigned long long seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1;
  const std::string text = kvbench::GenerateText(kind->kind, mib << 20, seed);
  // Buffered bytes may fail only when flushed, so both results are checked.
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0) {
    std::fputs("kvgen: cannot write the output\n", stderr);
    return 1;
  }
  return 0;
}
