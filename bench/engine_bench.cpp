// In-process throughput of the conversions as a share of memcpy of the same bytes, on every
// instruction-set path (public, sse2, avx2, avx512: the ones this CPU runs). Each iteration copies
// the text with memcpy and then converts it into the same output buffer, timing both, so the
// ratio compares neighbours in time and drift in the machine's speed cancels; each figure is
// taken over several repetitions and printed as median, min and max, with the cycles (time-stamp
// counter ticks) spent per 64-byte step and per stop: per tab, per run of two spaces or more and
// per word of double-byte characters, counted once per text whatever the conversion. The final
// tables put each figure beside its target.
//   engine_bench [--benchmark_filter=REGEX]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if defined(__x86_64__) || defined(_M_X64)
#include <x86intrin.h>
#endif

#include "engine/convert.h"
#include "engine/dispatch.h"
#include "textgen.h"

namespace {

using kvfilter::detail::Isa;

// Pairs each conversion with each text kind and registers a benchmark for the public function and,
// where the conversion has them, for the call given the length and for the supported
// instruction-set paths. Measure times the copy and the conversion, and RatioReporter condenses
// the repetitions into spreads stored under the benchmark's name. Once the library has run
// everything, main looks the spreads up by that name to print the tables, so registration and
// lookup must build it alike. Texts and their stop counts are made on first use and kept until
// exit.
constexpr std::size_t TEXT_SIZE = 64U << 20;
constexpr int REPETITIONS = 5;
constexpr double MIN_TIME = 0.3;  // seconds of conversion per repetition
// A double, so that dividing by it keeps the fraction.
constexpr double MIB = 1048576.0;

// The name becomes part of the benchmark's name and is compared with the kind in the target
// tables, so a renamed text needs its target rows renamed too.
struct Kind {
  const char* name;
  kvbench::TextKind kind;
  std::int32_t tabWidth;
};

// A row's index identifies the text in Job and in the caches of Text and Stops; the order is also
// that of the printed rows.
constexpr Kind KINDS[] = {{"source", kvbench::TextKind::Source, 4},
                          {"prose", kvbench::TextKind::Prose, 4},
                          {"tsv", kvbench::TextKind::Tsv, 8},
                          {"sjis", kvbench::TextKind::Sjis, 4},
                          {"dense-tsv", kvbench::TextKind::DenseTsv, 8},
                          {"spaced-prose", kvbench::TextKind::SpacedProse, 4},
                          // Of the same classes, written differently: texts the kernels were
                          // not tuned on.
                          {"aligned-source", kvbench::TextKind::AlignedSource, 4},
                          {"log-tsv", kvbench::TextKind::LogTsv, 8},
                          {"novel", kvbench::TextKind::Novel, 4}};

// ToTab and ToTabStrict call the same function and differ only in the two strict flags Run passes.
enum class Op { ExpandTabs, ToTab, ToTabStrict, ExpandedSize };

struct OpInfo {
  Op op;
  const char* name;
  bool perPath;  // measured on each path as well as through the public function
};

// A conversion with perPath false is registered once per text, under "public" alone.
constexpr OpInfo OPS[] = {{Op::ExpandTabs, "ExpandTabs", true},
                          {Op::ToTab, "CompressSpaces.ToTab", true},
                          {Op::ToTabStrict, "CompressSpaces.ToTabStrict", true},
                          {Op::ExpandedSize, "ExpandedSize", false}};

// The targets for the conversions' ratio to memcpy; text kinds without one print "-".
struct Target {
  Op op;
  const char* kind;
  double ratio;
};

// By class: source-like text (source, aligned-source), dense tab-separated data (dense-tsv,
// log-tsv), prose (prose, spaced-prose, novel; compression where sentences end in two spaces).
constexpr Target TARGETS[] = {
    {Op::ExpandTabs, "source", 0.35},
    {Op::ExpandTabs, "aligned-source", 0.35},
    {Op::ExpandTabs, "dense-tsv", 0.2},
    {Op::ExpandTabs, "log-tsv", 0.2},
    {Op::ExpandTabs, "prose", 0.95},
    {Op::ExpandTabs, "spaced-prose", 0.95},
    {Op::ExpandTabs, "novel", 0.95},
    {Op::ExpandTabs, "tsv", 0.25},
    {Op::ToTab, "source", 0.3},
    {Op::ToTab, "aligned-source", 0.3},
    {Op::ToTab, "dense-tsv", 0.4},
    {Op::ToTab, "log-tsv", 0.4},
    {Op::ToTab, "spaced-prose", 0.45},
    {Op::ToTab, "novel", 0.45},
    {Op::ToTab, "prose", 0.6},
    {Op::ToTab, "tsv", 0.2},
    {Op::ToTabStrict, "source", 0.25},
    {Op::ToTabStrict, "aligned-source", 0.25},
    {Op::ToTabStrict, "dense-tsv", 0.35},
    {Op::ToTabStrict, "log-tsv", 0.35},
    {Op::ToTabStrict, "spaced-prose", 0.4},
    {Op::ToTabStrict, "novel", 0.4},
    {Op::ToTabStrict, "prose", 0.6},
    {Op::ToTabStrict, "tsv", 0.2},
};

// Targets of one path held by name, whatever the dispatcher chooses.
struct PathTarget {
  Op op;
  const char* kind;
  // Where this path is not supported it has no benchmark, and main leaves the row out.
  Isa isa;
  double ratio;
};

constexpr PathTarget PATH_TARGETS[] = {
    {Op::ExpandTabs, "source", Isa::Avx2, 0.25},
    {Op::ExpandTabs, "aligned-source", Isa::Avx2, 0.25},
    {Op::ToTab, "source", Isa::Avx2, 0.22},
    {Op::ToTab, "aligned-source", Isa::Avx2, 0.22},
};

// The most cycles a stop may cost, by conversion.
double CyclesTarget(Op op) { return op == Op::ExpandTabs ? 7 : 10; }

// Time-stamp counter ticks: cycles at the processor's nominal clock.
std::uint64_t Ticks() {
#if defined(__x86_64__) || defined(_M_X64)
  return __rdtsc();
#else
  // Without the counter the tick differences are zero, and so are the cycles per step.
  return 0;
#endif
}

// Generates the text at the first request, an empty string meaning not made yet. Measure asks for
// it before its loop, so generation is not timed. The static array keeps the returned reference
// valid for the rest of the run, at the price of holding about 64 MiB for each kind used.
const std::string& Text(std::size_t kind) {
  static std::string texts[std::size(KINDS)];
  if (texts[kind].empty()) {
    // The fixed seed gives the conversions and paths the same bytes to work on.
    texts[kind] = kvbench::GenerateText(KINDS[kind].kind, TEXT_SIZE, 1);
  }
  return texts[kind];
}

// The stops of a text, the same count for every conversion: tabs, runs of two spaces or more
// and words of double-byte characters (code page 932), escapes skipped whole.
std::size_t Stops(std::size_t kind) {
  // Zero stands for not counted yet, so a text with no stops is counted again on each call;
  // Measure calls this after its timed loop.
  static std::size_t counts[std::size(KINDS)];
  if (counts[kind] != 0) {
    return counts[kind];
  }
  const std::string& text = Text(kind);
  const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
  std::size_t stops = 0;
  bool inWord = false;
  while (*p != 0) {
    // The tests run left to right and each needs a nonzero byte before the next is read, so an
    // escape cut short by the terminator is not read past. A complete one takes four bytes and
    // ends the word.
    if (p[0] == 0x1A && (p[1] & 0x80) != 0 && (p[2] & 0x80) != 0 && p[3] != 0) {
      p += 4;
      inWord = false;
    } else if (kvfilter::IsLeadBytePortable(932, *p) && p[1] != 0) {
      // Only the first character of a word counts: three double-byte characters in a row are one
      // stop, and after a space the next one starts another.
      stops += inWord ? 0 : 1;
      inWord = true;
      p += 2;
    } else {
      inWord = false;
      // A run counts at its first space, the one with a space after it and none before: three
      // spaces add one, a single space nothing. The comparison with the text's start keeps p[-1]
      // from reading before it.
      stops += *p == '\t' ||
                       (*p == ' ' && p[1] == ' ' &&
                        (p == reinterpret_cast<const unsigned char*>(text.c_str()) || p[-1] != ' '))
                   ? 1
                   : 0;
      ++p;
    }
  }
  counts[kind] = stops;
  return stops;
}

// What one benchmark measures: an operation on a text kind, through the public function (the
// path the dispatcher chose), through it told the text's length (as the library calls it), or
// on a named path.
struct Job {
  Op op;
  std::size_t kind;
  bool viaPublic;
  // Read only when both viaPublic and ofLength are false; for the other jobs it is just filled in.
  Isa isa;
  bool ofLength = false;
};

// Turns a job into one library call. The result goes back to Measure so that the compiler cannot
// treat the call as unused.
std::size_t Run(const Job& job, const std::string& whole, std::int32_t width, char* out) {
  // The same code page and lead-byte test are passed for plain ASCII texts as for sjis, so the
  // kinds are measured under equal conditions.
  constexpr std::uint16_t CODE_PAGE = 932;
  const auto lead = kvfilter::IsLeadBytePortable;
  const bool strict = job.op == Op::ToTabStrict;
  const char* text = whole.c_str();
  // Tested before the operation, and takes whatever is not ExpandTabs for a compression. That
  // holds because main sets ofLength only for conversions with perPath, which ExpandedSize lacks.
  if (job.ofLength) {
    return job.op == Op::ExpandTabs
               ? kvfilter::ExpandTabsOfLength(text, whole.size(), width, 0, CODE_PAGE, lead, out)
               : kvfilter::CompressSpacesOfLength(text, whole.size(), width, 0, CODE_PAGE, lead,
                                                  strict, strict, out);
  }
  switch (job.op) {
    case Op::ExpandTabs:
      return job.viaPublic
                 ? kvfilter::ExpandTabs(text, width, 0, CODE_PAGE, lead, out)
                 : kvfilter::detail::ExpandTabsWith(job.isa, text, width, 0, CODE_PAGE, lead, out);
    case Op::ToTab:
    case Op::ToTabStrict:
      return job.viaPublic
                 ? kvfilter::CompressSpaces(text, width, 0, CODE_PAGE, lead, strict, strict, out)
                 : kvfilter::detail::CompressSpacesWith(job.isa, text, width, 0, CODE_PAGE, lead,
                                                        strict, strict, out);
    case Op::ExpandedSize:
      return static_cast<std::size_t>(kvfilter::ExpandedSizeWide(text, width));
  }
  return 0;
}

// Times both halves by hand, since the library's own timer would take the copy and the conversion
// together.
void Measure(benchmark::State& state, Job job) {
  using Clock = std::chrono::steady_clock;
  const std::string& text = Text(job.kind);
  const std::int32_t width = KINDS[job.kind].tabWidth;
  // Must hold the copy with its terminator as well as the converted text; expansion can outgrow
  // the input, so its size is computed first. The vector zeroes its storage, which touches the
  // pages before the first timed copy.
  std::vector<char> out(job.op == Op::ExpandTabs ? kvfilter::ExpandedSizeWide(text.c_str(), width)
                                                 : text.size() + 1);
  const double steps = static_cast<double>(text.size()) / 64;
  double copySeconds = 0;
  double convertSeconds = 0;
  std::uint64_t convertTicks = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    std::memcpy(out.data(), text.c_str(), text.size() + 1);
    // Makes the compiler treat the copied bytes as read; otherwise it could drop a memcpy whose
    // output the conversion overwrites.
    benchmark::ClobberMemory();
    const auto t1 = Clock::now();
    // Read after t1 and again before t2, so the ticks cover the conversion without the clock
    // calls.
    const std::uint64_t ticks = Ticks();
    benchmark::DoNotOptimize(Run(job, text, width, out.data()));
    benchmark::ClobberMemory();
    convertTicks += Ticks() - ticks;
    const auto t2 = Clock::now();
    const double convert = std::chrono::duration<double>(t2 - t1).count();
    copySeconds += std::chrono::duration<double>(t1 - t0).count();
    convertSeconds += convert;
    // Only the conversion counts towards MIN_TIME, so a repetition lasts longer on the wall clock
    // than the time it reports.
    state.SetIterationTime(convert);
  }
  const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(text.size());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  // A ratio of totals, not a mean of ratios: 4 s of copying against 10 s of converting gives 0.4,
  // the conversion running at 0.4 of memcpy's speed. Higher is better.
  state.counters["x_memcpy"] = copySeconds / convertSeconds;
  state.counters["memcpy_MiBps"] = bytes / copySeconds / MIB;
  // A text without stops divides by zero, giving a value that is not finite; the reporter and main
  // test for that and print "no stops".
  state.counters["cycles_per_stop"] =
      static_cast<double>(convertTicks) /
      (static_cast<double>(state.iterations()) * static_cast<double>(Stops(job.kind)));
  state.counters["cycles_per_step"] =
      static_cast<double>(convertTicks) / (static_cast<double>(state.iterations()) * steps);
}

struct Spread {
  double min;
  double median;
  double max;
};

// Works on its own copy and needs at least one value. The values 3, 1, 2, 4 give 1, 2.5 and 4;
// with five repetitions the median is the third.
Spread SpreadOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {values.front(), median, values.back()};
}

// Prints one line per benchmark, its repetitions' spread, and keeps the ratios for the table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_None) {}
  // Within this class Run names the library's result type, not the function above. The library
  // calls this as results arrive, and the output here replaces its usual table.
  void ReportRuns(const std::vector<Run>& runs) override {
    // The pointers refer to the caller's vector and are used only during this call; what is kept
    // afterwards are copied spreads.
    std::map<std::string, std::vector<const Run*>> byName;
    for (const Run& run : runs) {
      // Leaves out the library's own aggregates, such as mean and median, which would otherwise be
      // taken for further repetitions.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        // function_name is the registered name without the suffixes the library adds for
        // repetitions or minimum time, so it equals what Name builds.
        byName[run.run_name.function_name].push_back(&run);
      }
    }
    for (const auto& [name, reps] : byName) {
      std::vector<double> ratios;
      std::vector<double> rates;
      std::vector<double> copies;
      std::vector<double> cycles;
      std::vector<double> stepCycles;
      for (const Run* run : reps) {
        ratios.push_back(run->counters.at("x_memcpy").value);
        cycles.push_back(run->counters.at("cycles_per_stop").value);
        stepCycles.push_back(run->counters.at("cycles_per_step").value);
        rates.push_back(run->counters.at("bytes_per_second").value / MIB);
        copies.push_back(run->counters.at("memcpy_MiBps").value);
      }
      const Spread ratio = SpreadOf(ratios);
      const Spread cycle = SpreadOf(cycles);
      const Spread perStep = SpreadOf(stepCycles);
      // The three maps are filled together, so a name found in one is in the others; main relies
      // on this when it dereferences the cycle spreads.
      ratios_[name] = ratio;
      cycles_[name] = cycle;
      stepCycles_[name] = perStep;
      char perStop[64] = "  (no stops)";
      if (std::isfinite(cycle.median)) {
        std::snprintf(perStop, sizeof perStop, "%5.1f cycles/stop (%.1f-%.1f)", cycle.median,
                      cycle.min, cycle.max);
      }
      std::printf(
          "%-42s %7.0f MiB/s  memcpy %6.0f MiB/s  %6.3f x memcpy (min %.3f, max %.3f)  %6.1f "
          "cycles/step (%.1f-%.1f) %s\n",
          name.c_str(), SpreadOf(rates).median, SpreadOf(copies).median, ratio.median, ratio.min,
          ratio.max, perStep.median, perStep.min, perStep.max, perStop);
      // Shows each line as its benchmark ends, even when the output is a pipe.
      std::fflush(stdout);
    }
  }
  // Null means no result under that name, as when the filter left the benchmark out. The pointer
  // stays valid while the reporter lives, since map entries do not move.
  const Spread* Find(const std::string& name) const {
    const auto it = ratios_.find(name);
    return it == ratios_.end() ? nullptr : &it->second;
  }
  const Spread* Cycles(const std::string& name) const {
    const auto it = cycles_.find(name);
    return it == cycles_.end() ? nullptr : &it->second;
  }
  const Spread* StepCycles(const std::string& name) const {
    const auto it = stepCycles_.find(name);
    return it == stepCycles_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Spread> ratios_;
  std::map<std::string, Spread> cycles_;
  std::map<std::string, Spread> stepCycles_;
};

// Gives, for example, "ExpandTabs/source/public".
std::string Name(const OpInfo& op, const Kind& kind, const char* path) {
  return std::string(op.name) + "/" + kind.name + "/" + path;
}

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  // Holds the supported paths in the order that later gives both the table's columns and their
  // headings.
  std::vector<Isa> paths;
  for (const Isa isa : kvfilter::detail::ALL_ISAS) {
    if (kvfilter::detail::IsaSupported(isa)) {
      paths.push_back(isa);
    }
  }
  for (const OpInfo& op : OPS) {
    for (std::size_t k = 0; k < std::size(KINDS); ++k) {
      std::vector<Job> jobs = {{op.op, k, true, kvfilter::detail::BestIsa()}};
      if (op.perPath) {
        jobs.push_back({op.op, k, true, kvfilter::detail::BestIsa(), true});
        for (const Isa isa : paths) {
          jobs.push_back({op.op, k, false, isa});
        }
      }
      for (const Job& job : jobs) {
        // ofLength has to be tested first: those jobs have viaPublic set too and would otherwise
        // be registered a second time as "public".
        const char* path = job.ofLength    ? "length"
                           : job.viaPublic ? "public"
                                           : kvfilter::detail::IsaName(job.isa);
        const std::string name = Name(op, KINDS[k], path);
        // The job is stored by value with the benchmark, so it outlives this loop's vector.
        // UseManualTime makes the library take the time Measure sets.
        benchmark::RegisterBenchmark(name.c_str(), Measure, job)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->MinTime(MIN_TIME)
            ->Repetitions(REPETITIONS);
      }
    }
  }
  // Handles the library's own flags, the filter among them, so it must come before the benchmarks
  // run.
  benchmark::Initialize(&argc, argv);
  std::printf(
      "Each line: median over %d repetitions of at least %.1f s of conversion each; every "
      "iteration copies the same %zu MiB with memcpy just before converting them. "
      "Public is the path the dispatcher chose (%s); length is the same told the text's "
      "length, as the library calls it.\n",
      REPETITIONS, MIN_TIME, TEXT_SIZE >> 20,
      kvfilter::detail::IsaName(kvfilter::detail::BestIsa()));
  for (const Isa isa : kvfilter::detail::ALL_ISAS) {
    if (!kvfilter::detail::IsaSupported(isa)) {
      std::printf("The %s path is not measured: this CPU or system does not run it.\n",
                  kvfilter::detail::IsaName(isa));
    }
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf(
      "\nRatio to memcpy of the same bytes (%zu MiB, one core): median (min) over %d "
      "repetitions; cycles per step and per stop of the public path, median\n",
      TEXT_SIZE >> 20, REPETITIONS);
  std::printf("%-27s %-14s %-5s %-13s %-13s", "conversion", "text", "width", "public", "length");
  for (const Isa isa : paths) {
    std::printf(" %-13s", kvfilter::detail::IsaName(isa));
  }
  std::printf(" %-17s step  cycles/stop\n", "target");
  for (const OpInfo& op : OPS) {
    for (const Kind& kind : KINDS) {
      const std::string publicName = Name(op, kind, "public");
      const Spread* best = reporter.Find(publicName);
      // The target and the cycles are judged on the public figure, so without it the whole row is
      // dropped, even if other paths were measured.
      if (best == nullptr) {
        continue;
      }
      std::printf("%-27s %-14s %-5d %5.3f (%5.3f)", op.name, kind.name, kind.tabWidth, best->median,
                  best->min);
      if (const Spread* s = reporter.Find(Name(op, kind, "length")); s != nullptr) {
        std::printf(" %5.3f (%5.3f)", s->median, s->min);
      } else {
        std::printf(" %-13s", "-");
      }
      for (const Isa isa : paths) {
        const Spread* s = reporter.Find(Name(op, kind, kvfilter::detail::IsaName(isa)));
        if (s != nullptr) {
          std::printf(" %5.3f (%5.3f)", s->median, s->min);
        } else {
          std::printf(" %-13s", "-");
        }
      }
      const Target* target = std::find_if(
          std::begin(TARGETS), std::end(TARGETS),
          [&](const Target& t) { return t.op == op.op && std::strcmp(t.kind, kind.name) == 0; });
      char shown[32] = "-";
      if (target != std::end(TARGETS)) {
        // With a target of 0.35, a median of 0.40 shows ">= 0.35" and one of 0.30 shows ">= 0.35
        // (below)".
        std::snprintf(shown, sizeof shown, ">= %.2f%s", target->ratio,
                      best->median >= target->ratio ? "" : " (below)");
      }
      std::printf(" %-17s", shown);
      // No cycle figures are shown for the size computation, so the row ends here.
      if (op.op == Op::ExpandedSize) {
        std::printf(" -\n");
        continue;
      }
      std::printf(" %5.1f", reporter.StepCycles(publicName)->median);
      const double cycles = reporter.Cycles(publicName)->median;
      if (!std::isfinite(cycles)) {
        std::printf("     - (no stops)\n");
        continue;
      }
      // Here lower is better: for ExpandTabs 6.2 passes the limit of 7, while 8.0 is marked
      // "(above)".
      std::printf(" %5.1f <= %.0f%s\n", cycles, CyclesTarget(op.op),
                  cycles <= CyclesTarget(op.op) ? "" : " (above)");
    }
  }
  std::printf("\nPaths held by name: ratio to memcpy, median (min)\n");
  for (const PathTarget& t : PATH_TARGETS) {
    // The operation and the kind are both dereferenced below, so each row of PATH_TARGETS must
    // name entries that exist in OPS and KINDS.
    const OpInfo* op =
        std::find_if(std::begin(OPS), std::end(OPS), [&](const OpInfo& o) { return o.op == t.op; });
    const Kind* kind = std::find_if(std::begin(KINDS), std::end(KINDS), [&](const Kind& k) {
      return std::strcmp(k.name, t.kind) == 0;
    });
    const Spread* s = reporter.Find(Name(*op, *kind, kvfilter::detail::IsaName(t.isa)));
    if (s == nullptr) {
      continue;
    }
    std::printf("%-27s %-14s %-6s %5.3f (%5.3f) >= %.2f%s\n", op->name, kind->name,
                kvfilter::detail::IsaName(t.isa), s->median, s->min, t.ratio,
                s->median >= t.ratio ? "" : " (below)");
  }
  // Includes generating the texts and counting their stops, not just the measured time.
  std::printf("\nWhole run: %.0f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  benchmark::Shutdown();
  return 0;
}
