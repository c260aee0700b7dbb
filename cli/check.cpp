/*
 * Streams one input only to count the lines conversion would change, then reports the outcome:
 * silence when none would, one summary line on standard output otherwise.
 */
#include "check.h"

#include <unistd.h>

#include <cstring>

#ifdef _WIN32
#include "platform_win32.h"
#endif

namespace kvconvert {

CheckResult CheckFile(const Options& options, int in, const std::string& name, Buffers& buffers) {
  LineChanges changes;
  const StreamResult result = Stream(options, in, Sink{-1, &changes}, buffers);
  switch (result.end) {
    // Both ends lead to the count below, which alone decides between Same and Differs.
    case StreamEnd::Done:
    case StreamEnd::Changed:
      break;
    case StreamEnd::ReadFailed:
    case StreamEnd::WriteFailed:
      Fail(name + ": " + std::strerror(result.error));
      return CheckResult::Trouble;
  }
  if (changes.changed == 0) {
    return CheckResult::Same;
  }
  // With first 12 and changed 3, a.txt gives "a.txt:12: 3 lines would change"; a count of 1 keeps
  // the plural.
  const std::string line = name + ":" + std::to_string(changes.first) + ": " +
                           std::to_string(changes.changed) + " lines would change\n";
#ifdef _WIN32
  if (WriteConsoleText(STDOUT_FILENO, line)) {
    return CheckResult::Differs;  // a name in any script shown as it is
  }
#endif
  // A summary that can't be written turns the result into Trouble, so Differs implies the write
  // reported no error.
  const int error = WriteAll(STDOUT_FILENO, line.data(), line.size());
  if (error != 0) {
    Fail(std::string("standard output: ") + std::strerror(error));
    return CheckResult::Trouble;
  }
  return CheckResult::Differs;
}

}  // namespace kvconvert
