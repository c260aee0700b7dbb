#include "tree/run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "rewrite/in_place.h"
#include "rewrite/replace.h"
#include "settings/indent.h"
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

// Every operand's files in order, with what could not be listed where it belongs.
struct Plan {
  std::vector<Job> jobs;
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

Plan MakePlan(const std::vector<std::string>& operands, const std::vector<std::string>& excludes) {
  Plan plan;
  for (const std::string& operand : operands) {
    if (operand == "-" || !IsDirectory(operand)) {
      plan.jobs.push_back(FileJob(operand, false));
      continue;
    }
    plan.directory = true;
    FileList list;
    std::string error;
    if (!ListFiles(operand, list, error)) {
      plan.jobs.push_back(ErrorJob(operand, error));
      continue;
    }
    plan.symlinksSkipped += list.symlinksSkipped;
    std::size_t next = 0;
    for (std::size_t i = 0; i <= list.files.size(); ++i) {
      for (; next < list.errors.size() && list.errors[next].position == i; ++next) {
        plan.jobs.push_back(ErrorJob(list.errors[next].name, list.errors[next].reason));
      }
      if (i < list.files.size() && !Left(excludes, operand, list.files[i])) {
        plan.jobs.push_back(FileJob(std::move(list.files[i]), true));
      }
    }
  }
  return plan;
}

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
  TreeJobs(const RunSettings& settings, const Plan& plan)
      : settings_(settings), plan_(plan), results_(plan.jobs.size(), Result::NotRun) {
    if (settings.indent || settings.tidy) {
      files_.resize(plan.jobs.size());
    }
  }

  bool Takes() const override { return settings_.indent || settings_.tidy; }

  void Take(std::size_t index, Report& report) override {
    const Job& job = plan_.jobs[index];
    if (Takes() && !job.listError) {
      files_[index] = resolver_.For(job.name, report);
    }
  }

  void Run(std::size_t index, Buffers& buffers, Report& report) override {
    results_[index] = RunJob(index, buffers, report);
  }

  const std::vector<Result>& Results() const { return results_; }
  const IndentSettings& Resolver() const { return resolver_; }
  const RunTotals& Totals() const { return totals_; }

 private:
  Result RunJob(std::size_t index, Buffers& buffers, Report& report);
  Result Read(const Options& options, const Job& job, Buffers& buffers, Report& report);

  const RunSettings& settings_;
  const Plan& plan_;
  std::vector<Result> results_;      // each job's written only by its own thread
  std::vector<FileSettings> files_;  // written in Take, read by the job after
  IndentSettings resolver_;
  RunTotals totals_;
};

Result TreeJobs::RunJob(std::size_t index, Buffers& buffers, Report& report) {
  const Job& job = plan_.jobs[index];
  if (job.listError) {
    report.Fail(job.name + ": " + job.reason);
    return Result::Trouble;
  }
  const Options& options = settings_.options;
  if (Takes()) {
    return FixFile(settings_, files_[index], job.name, job.walked, totals_, report);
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
  const Plan plan = MakePlan(operands, settings.excludes);
  if (settings.action == Action::InPlace) {
    PrepareReplacing();
  }
  TreeJobs jobs(settings, plan);
  const PoolEnd end = RunJobs(plan.jobs.size(), settings.jobs, settings.options, jobs);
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
