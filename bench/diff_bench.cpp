// kvconvert --diff's writer against the plain conversion of the same file (both written to
// /dev/null, the runs alternating), on generated source-like text whose lines are indented with
// spaces or not at all, and one line in ten with a tab, which to-space changes; and the diff of
// that file once converted, which finds nothing to change, as most files of a tree.
//   diff_bench [MIB] [RUNS]   (default 256 MiB, 7 runs of each)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "diff/diff.h"
#include "textgen.h"

namespace {

// Builds the generated text in an unlinked temporary file, converts it once into a second one,
// then times three things in turn per run: Stream on the text, DiffFile on the text and DiffFile
// on the converted copy. The class is the sink for both diffs: it passes their output to a
// borrowed /dev/null descriptor and counts it. One set of buffers serves the conversions and
// diffs, which therefore run strictly one after another.
class DevNull : public kvconvert::Report {
 public:
  explicit DevNull(int fd) : fd_(fd) {}
  bool Out(const char* data, std::size_t size) override {
    bytes += size;
    return kvconvert::WriteAll(fd_, data, size) == 0;
  }
  void Fail(const std::string& message) override { std::fprintf(stderr, "%s\n", message.c_str()); }
  // Grows for as long as the object lives, and counts a block before its write is known to have
  // succeeded.
  std::uint64_t bytes = 0;

 private:
  int fd_;
};

// A single draw picks the indent: 0 gives a tab, 1 to 5 four spaces, the rest none. Each word
// brings a trailing space and the last one is overwritten by the newline, which relies on there
// being at least two words.
std::string Line(kvbench::SplitMix64& random) {
  const std::size_t pick = random.Below(10);
  std::string line = pick == 0 ? "\t" : pick < 6 ? "    " : "";
  const std::size_t words = 2 + random.Below(8);
  for (std::size_t i = 0; i < words; ++i) {
    line += kvbench::detail::SOURCE_WORDS[random.Below(std::size(kvbench::detail::SOURCE_WORDS))];
    line += ' ';
  }
  line.back() = '\n';
  return line;
}

// Sorts its own copy, so the caller's values keep their run order. Needs at least one value; seven
// give the fourth smallest, an even count the upper of the middle two.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 7;
  char path[] = "/tmp/diff_bench.XXXXXX";
  // mkstemp writes the chosen name into path, hence the writable array. After the unlink the file
  // lives only as long as this descriptor.
  const int fd = ::mkstemp(path);
  if (fd < 0) {
    std::perror("diff_bench");
    return 1;
  }
  ::unlink(path);
  kvbench::SplitMix64 random{20};
  std::string block;
  std::uint64_t size = 0;
  while (size < (std::uint64_t{mib} << 20)) {
    block.clear();
    // A block ends with the line that reaches 1 MiB, so it is never cut inside a line and the file
    // may come out slightly larger than asked.
    while (block.size() < (std::size_t{1} << 20)) {
      block += Line(random);
    }
    kvconvert::WriteAll(fd, block.data(), block.size());
    size += block.size();
  }
  const int null = ::open("/dev/null", O_WRONLY);
  char convertedPath[] = "/tmp/diff_bench.XXXXXX";
  const int converted = ::mkstemp(convertedPath);
  kvconvert::Options options;
  kvconvert::Buffers buffers;
  if (null < 0 || converted < 0 || !buffers.Allocate(options)) {
    std::perror("diff_bench");
    return 1;
  }
  ::unlink(convertedPath);
  ::lseek(fd, 0, SEEK_SET);
  (void)kvconvert::Stream(options, fd, kvconvert::Sink{converted}, buffers);
  std::vector<double> convert;
  std::vector<double> diff;
  std::vector<double> same;
  std::uint64_t diffBytes = 0;
  for (int run = 0; run < runs; ++run) {
    ::lseek(fd, 0, SEEK_SET);
    auto start = std::chrono::steady_clock::now();
    (void)kvconvert::Stream(options, fd, kvconvert::Sink{null}, buffers);
    convert.push_back(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // A fresh report for each run starts the byte count at zero.
    DevNull report(null);
    start = std::chrono::steady_clock::now();
    kvconvert::DiffFile(options, fd, "text", {}, buffers, report);
    diff.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    // Read before the second diff, which adds its output to the same report.
    diffBytes = report.bytes;
    start = std::chrono::steady_clock::now();
    kvconvert::DiffFile(options, converted, "text", {}, buffers, report);
    same.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // The original text's size is the base for the three rates, in decimal megabytes: 256 MiB is
  // about 268 MB.
  const auto rate = [&](double seconds) { return static_cast<double>(size) / 1e6 / seconds; };
  // The longest time is the lowest rate, so the maximum is printed first to make the range read
  // upwards.
  const auto [convertMin, convertMax] = std::minmax_element(convert.begin(), convert.end());
  const auto [diffMin, diffMax] = std::minmax_element(diff.begin(), diff.end());
  std::printf("%.0f MB, 10%% of lines changed, to-space, %d runs each (median, range)\n",
              static_cast<double>(size) / 1e6, runs);
  std::printf("convert: %7.0f MB/s (%.0f-%.0f)\n", rate(Median(convert)), rate(*convertMax),
              rate(*convertMin));
  std::printf("diff:    %7.0f MB/s (%.0f-%.0f), %.0f MB of diff\n", rate(Median(diff)),
              rate(*diffMax), rate(*diffMin), static_cast<double>(diffBytes) / 1e6);
  const auto [sameMin, sameMax] = std::minmax_element(same.begin(), same.end());
  std::printf("diff, nothing to change: %7.0f MB/s (%.0f-%.0f)\n", rate(Median(same)),
              rate(*sameMax), rate(*sameMin));
  std::printf("diff / convert time: %.2f; nothing to change: %.2f\n",
              Median(diff) / Median(convert), Median(same) / Median(convert));
  ::close(fd);
  ::close(converted);
  return 0;
}
