#include "tree/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "rewrite/in_place.h"
#include "rewrite/replace.h"
#include "settings/files.h"
#include "stream/check.h"
#include "stream/input.h"
#include "tree/exclude.h"
#include "tree/file_fix.h"
#include "tree/list.h"
#include "tree/pool.h"

namespace kvconvert {
namespace {

struct Job {
  std::string name;
  bool walked = false;     // met in a directory walk
  bool listError = false;  // not a file: a directory that could not be listed, said as `reason`
  std::string reason;
};

Job FileJob(std::string name, bool walked) { return {std::move(name), walked, false, ""}; }
Job ErrorJob(std::string name, std::string reason) {
  return {std::move(name), false, true, std::move(reason)};
}

using Result = FileResult;

// Items by index, added at the end by one thread while others use the ones before, which never
// move: in blocks each twice the size of the one before (but the first two), so that no item is
// found through memory that an addition changes, and finding one takes no lock.
template <typename T>
class Stable {
 public:
  T& operator[](std::size_t index) {
    return blocks_[BlockOf(index)][index - StartOf(BlockOf(index))];
  }
  const T& operator[](std::size_t index) const {
    return blocks_[BlockOf(index)][index - StartOf(BlockOf(index))];
  }
  // By the thread that adds, or once the adding is over.
  std::size_t size() const { return size_; }
  void push_back(T item) {
    const std::size_t block = BlockOf(size_);
    if (size_ == StartOf(block)) {
      blocks_[block] = std::make_unique<T[]>(block == 0 ? FIRST : StartOf(block));
    }
    (*this)[size_++] = std::move(item);
  }

 private:
  static constexpr std::size_t FIRST = 1024;
  // Block 0 holds items 0 to FIRST - 1; block b after it, the FIRST << (b - 1) from there.
  static std::size_t BlockOf(std::size_t index) {
    return index < FIRST ? 0 : std::bit_width(index) - std::bit_width(FIRST) + 1;
  }
  static std::size_t StartOf(std::size_t block) { return block == 0 ? 0 : FIRST << (block - 1); }

  std::array<std::unique_ptr<T[]>, std::numeric_limits<std::size_t>::digits> blocks_;
  std::size_t size_ = 0;
};

// Every operand's files in order, with what could not be listed where it belongs: made as the
// jobs run, whole once they have.
struct Plan {
  Stable<Job> jobs;
  bool directory = false;  // an operand was a directory: a summary follows
  std::size_t symlinksSkipped = 0;
};

// Whether a walked file is left out by --exclude: its path from the operand's root matches one of
// `patterns`.
bool Left(const std::vector<std::string>& patterns, const std::string& operand,
          const std::string& file) {
  if (patterns.empty()) {
    return false;
  }
  std::size_t root = 0;
  if (file.compare(0, operand.size(), operand) == 0 && operand != "." && operand != "./") {
    root = operand.size();
    if (root < file.size() && (file[root] == '/' || file[root] == '\\') && operand.back() != '/' &&
        operand.back() != '\\') {
      ++root;
    }
  }
  std::string path = file.substr(root);
  std::replace(path.begin(), path.end(), '\\', '/');
  return std::any_of(patterns.begin(), patterns.end(),
                     [&path](const std::string& pattern) { return Excluded(pattern, path); });
}

// Makes the plan operand by operand, each directory's files as its listing finds them, a
// batch at a time: each batch ends at a directory read, so that the files found before it are
// handled while it is read.
class Planner {
 public:
  Planner(const std::vector<std::string>& operands, const std::vector<std::string>& excludes)
      : operands_(operands), excludes_(excludes) {
    for (const std::string& operand : operands) {
      directories_.push_back(operand != "-" && IsDirectory(operand));
    }
  }

  // Whether an operand is a directory: otherwise each operand is one job.
  bool Directories() const {
    return std::find(directories_.begin(), directories_.end(), true) != directories_.end();
  }

  // Appends the next jobs to `jobs`, at most `room` (at least 1), and says in `plan` what is
  // found of the whole; none once there are no more.
  void Next(std::size_t room, std::vector<Job>& jobs, Plan& plan) {
    while (jobs.size() < room && next_ < operands_.size()) {
      const std::string& operand = operands_[next_];
      if (!started_) {
        if (!directories_[next_]) {
          jobs.push_back(FileJob(operand, false));
          ++next_;
          continue;
        }
        // git may take a while to list a directory: the jobs before it run meanwhile.
        if (!jobs.empty()) {
          return;
        }
        plan.directory = true;
        std::string error;
        if (!lister_.Start(operand, error)) {
          jobs.push_back(ErrorJob(operand, error));
          ++next_;
          continue;
        }
        started_ = true;
      }
      found_.clear();
      const bool more = lister_.Next(room - jobs.size(), found_);
      for (Listed& listed : found_) {
        if (listed.error) {
          jobs.push_back(ErrorJob(std::move(listed.name), std::move(listed.reason)));
        } else if (!Left(excludes_, operand, listed.name)) {
          jobs.push_back(FileJob(std::move(listed.name), true));
        }
      }
      if (!more) {
        plan.symlinksSkipped += lister_.SymlinksSkipped();
        started_ = false;
        ++next_;
      } else if (!jobs.empty()) {
        return;
      }
    }
  }

 private:
  const std::vector<std::string>& operands_;
  const std::vector<std::string>& excludes_;
  std::vector<bool> directories_;
  std::size_t next_ = 0;  // the operand being listed
  bool started_ = false;  // its listing is under way in lister_
  FileLister lister_;
  std::vector<Listed> found_;
};

// A FILE operand or walked file open for reading; standard input for "-".
struct Input {
  int fd = -1;
  bool isStdin = false;
  ~Input() {
    if (!isStdin && fd >= 0) {
      ::close(fd);
    }
  }
};

class TreeJobs final : public JobHandler {
 public:
  TreeJobs(const RunSettings& settings, const std::vector<std::string>& operands, Plan& plan)
      : settings_(settings),
        planner_(operands, settings.excludes),
        plan_(plan),
        most_(planner_.Directories() ? SIZE_MAX : operands.size()),
        resolver_(std::clamp(settings.jobs, 1U, MAX_JOBS)) {}

  bool Resolves() const { return settings_.indent || settings_.tidy; }

  std::size_t Most() const override { return most_; }

  std::size_t Add(std::size_t room) override {
    batch_.clear();
    planner_.Next(room, batch_, plan_);
    for (Job& job : batch_) {
      plan_.jobs.push_back(std::move(job));
      states_.push_back({});
    }
    return batch_.size();
  }

  void Run(std::size_t index, unsigned thread, Buffers& buffers, Report& report) override {
    State& state = states_[index];
    state.result = RunJob(plan_.jobs[index], state, thread, buffers, report);
  }

  // Each warning about a .editorconfig is said once, by the first file it concerns: the lanes
  // each say it at the first of their files it concerns, and the files print in order.
  void Printing(std::size_t index, Report& report) override {
    for (const std::string& warning : states_[index].warnings) {
      if (said_.insert(warning).second) {
        report.Fail(warning);
      }
    }
  }

  // Once the jobs have run: the rest of the plan made when they stopped early (the summary counts
  // what was found), and each job's result.
  void Finish() {
    for (bool more = true; more;) {
      batch_.clear();
      planner_.Next(SIZE_MAX, batch_, plan_);
      more = !batch_.empty();
      for (Job& job : batch_) {
        plan_.jobs.push_back(std::move(job));
        states_.push_back({});
      }
    }
    results_.clear();
    for (std::size_t i = 0; i < states_.size(); ++i) {
      results_.push_back(states_[i].result);
    }
  }

  const std::vector<Result>& Results() const { return results_; }
  const SettingsResolver& Resolver() const { return resolver_; }
  const RunTotals& Totals() const { return totals_; }

 private:
  // What a job comes to, beside the plan's part of it.
  struct State {
    Result result = Result::NotRun;
    std::vector<std::string> warnings;  // its .editorconfig warnings, said when it prints
  };

  // Takes the warnings a lane says, for the job to say when it prints.
  class Warnings final : public Report {
   public:
    explicit Warnings(std::vector<std::string>& into) : into_(into) {}
    using Report::Out;
    bool Out(const char* /*data*/, std::size_t /*size*/) override { return true; }
    void Fail(const std::string& message) override { into_.push_back(message); }

   private:
    std::vector<std::string>& into_;
  };

  Result RunJob(const Job& job, State& state, unsigned thread, Buffers& buffers, Report& report);
  Result Read(const Options& options, const Job& job, Buffers& buffers, Report& report);

  const RunSettings& settings_;
  Planner planner_;  // used by one thread at a time: the one adding jobs
  std::vector<Job> batch_;
  Plan& plan_;
  const std::size_t most_;
  Stable<State> states_;        // each job's, written by its own thread
  std::set<std::string> said_;  // by the thread whose turn it is to print
  std::vector<Result> results_;
  SettingsResolver resolver_;
  RunTotals totals_;
};

Result TreeJobs::RunJob(const Job& job, State& state, unsigned thread, Buffers& buffers,
                        Report& report) {
  if (job.listError) {
    report.Fail(job.name + ": " + job.reason);
    return Result::Trouble;
  }
  const Options& options = settings_.options;
  if (Resolves()) {
    Warnings warnings(state.warnings);
    const FileSettings file = resolver_.For(thread, job.name, warnings);
    return FixFile(settings_, file, job.name, job.walked, totals_, report);
  }
  if (settings_.action != Action::InPlace) {
    return Read(options, job, buffers, report);
  }
  switch (RewriteInPlace(options, job.name.c_str(), job.walked, buffers, report)) {
    case RewriteResult::Same:
      return Result::Same;
    case RewriteResult::Changed:
      return Result::Changed;
    case RewriteResult::Binary:
      return Result::Binary;
    case RewriteResult::Failed:
      break;
  }
  return Result::Trouble;
}

// Checks, diffs or prints a file.
Result TreeJobs::Read(const Options& options, const Job& job, Buffers& buffers, Report& report) {
  Input in;
  in.isStdin = job.name == "-";
  const std::string name = in.isStdin ? "standard input" : job.name;
  in.fd = in.isStdin ? STDIN_FILENO : OpenForReading(job.name.c_str(), job.walked);
  if (in.fd < 0) {
    report.Fail(name + ": " + std::strerror(errno));
    return Result::Trouble;
  }
  if (job.walked) {
    bool binary = false;
    const int error = TestBinary(in.fd, binary);
    if (error != 0) {
      report.Fail(name + ": " + std::strerror(error));
      return Result::Trouble;
    }
    if (binary) {
      return Result::Binary;
    }
  }
  switch (settings_.action) {
    case Action::Check:
      switch (CheckFile(options, in.fd, name, buffers, report)) {
        case CheckResult::Same:
          return Result::Same;
        case CheckResult::Differs:
          return Result::Changed;
        case CheckResult::Trouble:
          return Result::Trouble;
      }
      break;
    case Action::Diff: {
      struct stat info {};
      if (::fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        report.Fail(name + ": not a regular file: --diff reads the text twice, so it takes files");
        return Result::Trouble;
      }
      switch (DiffFile(options, in.fd, job.name, settings_.diffStyle, buffers, report)) {
        case DiffResult::Same:
          return Result::Same;
        case DiffResult::Differs:
          return Result::Changed;
        case DiffResult::Trouble:
          return Result::Trouble;
      }
      break;
    }
    case Action::Print:
      return ConvertFile(options, in.fd, name, buffers, report) == Outcome::Done ? Result::Same
                                                                                 : Result::Trouble;
    case Action::InPlace:
      break;
  }
  return Result::Trouble;
}

// "kvconvert: 10234 files, 12 would change, 3 binary skipped, 57 without indent_style": the
// files and the changes always, the rest when there are any.
std::string Summary(const RunSettings& settings, const Plan& plan,
                    const std::vector<Result>& results, std::uint64_t remaining) {
  std::size_t files = 0;
  std::size_t counts[8] = {};
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (!plan.jobs[i].listError && results[i] != Result::NotRun) {
      ++files;
      ++counts[static_cast<std::size_t>(results[i])];
    }
  }
  std::string text = std::to_string(files) + " files, " +
                     std::to_string(counts[static_cast<std::size_t>(Result::Changed)]) +
                     (settings.action == Action::InPlace ? " changed" : " would change");
  const auto part = [&text](std::size_t count, const char* what) {
    if (count != 0) {
      text += ", " + std::to_string(count) + what;
    }
  };
  part(counts[static_cast<std::size_t>(Result::Trouble)], " failed");
  part(counts[static_cast<std::size_t>(Result::Binary)], " binary skipped");
  part(plan.symlinksSkipped, " symbolic links skipped");
  part(counts[static_cast<std::size_t>(Result::NoIndentStyle)],
       settings.tidy ? " with no property set" : " without indent_style");
  part(remaining, " to fix by hand");
  return text;
}

}  // namespace

int RunOperands(const RunSettings& settings, const std::vector<std::string>& operands) {
  Plan plan;
  if (settings.action == Action::InPlace) {
    PrepareReplacing();
  }
  TreeJobs jobs(settings, operands, plan);
  const PoolEnd end = RunJobs(settings.jobs, settings.options, jobs);
  jobs.Finish();
  bool changed = false;
  bool trouble = end != PoolEnd::Done || jobs.Resolver().Warned();
  for (const Result result : jobs.Results()) {
    changed = changed || result == Result::Changed || result == Result::ByHand;
    trouble = trouble || result == Result::Trouble;
  }
  // The repository modes sum up any run of more than one file, as formatters do.
  const bool repository = settings.indent || settings.tidy;
  if ((plan.directory || (repository && plan.jobs.size() > 1)) && !settings.quiet) {
    DirectReport().Fail(Summary(settings, plan, jobs.Results(), jobs.Totals().remaining.load()));
    for (const std::string& line : TotalsSummary(jobs.Totals())) {
      DirectReport().Fail(line);
    }
  }
  // tidy --in-place: a problem that no fix removes is a failure.
  trouble = trouble || (settings.action == Action::InPlace && jobs.Totals().remaining.load() != 0);
  if (settings.timeResolving && repository) {
    const auto spent =
        std::chrono::duration_cast<std::chrono::microseconds>(jobs.Resolver().Spent());
    DirectReport().Fail("resolving .editorconfig settings: " + std::to_string(spent.count()) +
                        " us for " + std::to_string(plan.jobs.size()) + " files");
  }
  switch (settings.action) {
    case Action::Check:
    case Action::Diff:
      return trouble ? EXIT_TROUBLE : changed ? EXIT_DIFFERS : 0;
    case Action::InPlace:
    case Action::Print:
      break;
  }
  return trouble ? EXIT_FAILED : 0;
}

}  // namespace kvconvert
