// In-process throughput of the conversions next to memcpy of the same bytes, in one run, with
// each conversion's ratio to memcpy printed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/convert.h"
#include "textgen.h"

namespace {

constexpr std::size_t TEXT_SIZE = 32U << 20;
constexpr std::int32_t TAB_WIDTH = 4;

const std::string& Text(kvbench::TextKind kind) {
  static const std::string source = kvbench::GenerateText(kvbench::TextKind::Source, TEXT_SIZE, 1);
  static const std::string prose = kvbench::GenerateText(kvbench::TextKind::Prose, TEXT_SIZE, 1);
  return kind == kvbench::TextKind::Source ? source : prose;
}

void Memcpy(benchmark::State& state, kvbench::TextKind kind) {
  const std::string& text = Text(kind);
  std::vector<char> out(text.size() + 1);
  for (auto _ : state) {
    std::memcpy(out.data(), text.c_str(), text.size() + 1);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ExpandTabs(benchmark::State& state, kvbench::TextKind kind) {
  const std::string& text = Text(kind);
  std::vector<char> out(kvfilter::ExpandedSizeWide(text.c_str(), TAB_WIDTH));
  for (auto _ : state) {
    kvfilter::ExpandTabs(text.c_str(), TAB_WIDTH, 0, 932, kvfilter::IsLeadBytePortable, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ExpandedSize(benchmark::State& state, kvbench::TextKind kind) {
  const std::string& text = Text(kind);
  for (auto _ : state) {
    benchmark::DoNotOptimize(kvfilter::ExpandedSizeWide(text.c_str(), TAB_WIDTH));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

template <bool Strict>
void CompressSpaces(benchmark::State& state, kvbench::TextKind kind) {
  const std::string& text = Text(kind);
  std::vector<char> out(text.size() + 1);
  for (auto _ : state) {
    kvfilter::CompressSpaces(text.c_str(), TAB_WIDTH, 0, 932, kvfilter::IsLeadBytePortable, Strict,
                             Strict, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Prints the usual table and keeps each benchmark's bytes per second for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration) {
        std::string name = run.benchmark_name();
        name = name.substr(0, name.find("/min_time"));
        rates[name] = it->second.value;
      }
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  using kvbench::TextKind;
  for (const auto& [kind, label] :
       {std::pair{TextKind::Source, "source"}, std::pair{TextKind::Prose, "prose"}}) {
    const std::string suffix = std::string("/") + label;
    benchmark::RegisterBenchmark(("Memcpy" + suffix).c_str(), Memcpy, kind)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(("ExpandTabs" + suffix).c_str(), ExpandTabs, kind)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(("ExpandedSize" + suffix).c_str(), ExpandedSize, kind)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(("CompressSpaces.ToTab" + suffix).c_str(), CompressSpaces<false>,
                                 kind)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
    benchmark::RegisterBenchmark(("CompressSpaces.ToTabStrict" + suffix).c_str(),
                                 CompressSpaces<true>, kind)
        ->Unit(benchmark::kMillisecond)
        ->MinTime(1.0);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nThroughput as a share of memcpy of the same bytes (32 MiB, tab width 4):\n");
  for (const char* label : {"source", "prose"}) {
    const auto base = reporter.rates.find(std::string("Memcpy/") + label);
    if (base == reporter.rates.end()) {
      continue;
    }
    for (const auto& [name, rate] : reporter.rates) {
      const std::string suffix = std::string("/") + label;
      if (name.size() > suffix.size() &&
          name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
          name.rfind("Memcpy", 0) != 0) {
        std::printf("  %-34s %7.0f MiB/s  %5.2f x memcpy\n", name.c_str(), rate / 1048576.0,
                    rate / base->second);
      }
    }
    std::printf("  %-34s %7.0f MiB/s\n", base->first.c_str(), base->second / 1048576.0);
  }
  benchmark::Shutdown();
  return 0;
}
