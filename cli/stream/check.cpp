/*
 * Runs the conversion into a sink that has no place to write and only counts line changes, then
 * reports the counts as one line. A failure to read becomes a message and Trouble, whatever was
 * counted before it.
 */
#include "stream/check.h"

#include <cstring>

namespace kvconvert {

CheckResult CheckFile(const Options& options, int in, const std::string& name, Buffers& buffers,
                      Report& report) {
  LineChanges changes;
  const StreamResult result = Stream(options, in, Sink{-1, &changes}, buffers);
  switch (result.end) {
    case StreamEnd::Done:
    case StreamEnd::Changed:
      break;
    case StreamEnd::ReadFailed:
    case StreamEnd::WriteFailed:
      report.Fail(name + ": " + std::strerror(result.error));
      return CheckResult::Trouble;
  }
  // Stream calls FinishChanges before it returns Done, so a changed last line without a line feed
  // is counted here too.
  if (changes.changed == 0) {
    return CheckResult::Same;
  }
  const std::string line = name + ":" + std::to_string(changes.first) + ": " +
                           std::to_string(changes.changed) + " lines would change\n";
  return report.Text(line) ? CheckResult::Differs : CheckResult::Trouble;
}

}  // namespace kvconvert
