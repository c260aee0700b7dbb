// A kvconvert run over its operands: files, and directories walked; each file checked, shown as
// a diff, rewritten or printed on several threads; and the summary of a directory run.
#ifndef KVFILTER_CLI_TREE_RUN_H
#define KVFILTER_CLI_TREE_RUN_H

#include <string>
#include <vector>

#include "diff/diff.h"
#include "stream/stream.h"

namespace kvconvert {

constexpr int EXIT_FAILED = 1;   // printing and --in-place
constexpr int EXIT_DIFFERS = 1;  // --check, --diff
constexpr int EXIT_TROUBLE = 2;  // --check, --diff

enum class Action { Print, Check, Diff, InPlace };

struct RunSettings {
  Action action = Action::Print;
  Options options;             // the command line's; the stops they point to outlive the run
  bool indent = false;         // the indent mode: each file's settings from its .editorconfig
  bool tidy = false;           // the tidy mode: every whitespace property of its .editorconfig
  bool github = false;         // tidy --check: problems as GitHub Actions workflow commands
  bool tabsGiven = false;      // a -t on the command line, which wins over the files' settings
  bool codePageGiven = false;  // a -p: tidy measures lines in its double-byte characters
  DiffStyle diffStyle;
  unsigned jobs = 1;
  bool quiet = false;    // no summary
  bool verbose = false;  // indent, tidy: each line left as it is for safety, on standard error
  std::vector<std::string> excludes;  // --exclude: walked paths left out, as git's wildmatch
  bool timeResolving = false;         // the time spent resolving .editorconfig settings on stderr
};

// Handles each operand in order ("-" is standard input; a directory, only for Check, Diff and
// InPlace, stands for the files ListFiles gives) and returns the exit status.
int RunOperands(const RunSettings& settings, const std::vector<std::string>& operands);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_TREE_RUN_H
