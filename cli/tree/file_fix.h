// The repository modes' handling of one file held whole: indent and tidy read it, fix it with
// their rules, and check, diff, rewrite or print it; with what they left as it was for safety and
// the problems they found summed over the run.
#ifndef KVFILTER_CLI_TREE_FILE_FIX_H
#define KVFILTER_CLI_TREE_FILE_FIX_H

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "lang/language.h"
#include "rules/tidy.h"
#include "settings/files.h"
#include "stream/report.h"
#include "tree/run.h"

namespace kvconvert {

enum class FileResult : std::uint8_t {
  NotRun,
  Same,
  Changed,
  Trouble,
  Binary,
  NoIndentStyle,  // indent: no indent_style; tidy: no property set
  ByHand,         // tidy: nothing to fix, but a problem that no fix removes
};

constexpr std::size_t REASONS = static_cast<std::size_t>(lang::Reason::Unreadable) + 1;

// Summed over a run by its threads: the same whatever the order they take the files in.
struct RunTotals {
  std::array<std::atomic<std::uint64_t>, REASONS> kept{};  // lines left as they were, by reason
  std::atomic<std::uint64_t> patches{0};                   // patches left whole
  std::array<std::atomic<std::uint64_t>, PROPERTIES> problems{};  // tidy, by property
  std::atomic<std::uint64_t> remaining{0};  // tidy: files with a problem that no fix removes
};

// Handles the file `name` (`walked`: met in a directory walk) as `settings` say, with the
// properties `file` from its .editorconfig.
FileResult FixFile(const RunSettings& settings, const FileSettings& file, const std::string& name,
                   bool walked, RunTotals& totals, Report& report);

// The summary's lines beyond the count of files: "412 lines left as they are: 380
// here-document, 32 make syntax; 3 patch files" and "12 problems: 9 trim_trailing_whitespace, 3
// max_line_length"; none when there is nothing to say.
std::vector<std::string> TotalsSummary(const RunTotals& totals);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_TREE_FILE_FIX_H
