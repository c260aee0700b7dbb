/*
 * Compares what the engine took with what it wrote, call by call, and counts the lines whose
 * number of tabs differs. CountChanges may be called with pieces that stop in the middle of a
 * line; the difference so far waits in LineChanges until a line feed closes the line.
 * FinishChanges must come last, for a final line without one.
 */
#include "stream/changed_lines.h"

#include <algorithm>
#include <cstring>

namespace kvconvert {
namespace {

std::int64_t Tabs(const char* begin, const char* end) {
  return static_cast<std::int64_t>(std::count(begin, end, '\t'));
}

// Counts the current line, whether or not a line feed ends it.
void CountLine(LineChanges& changes) {
  if (changes.tabDifference != 0) {
    if (changes.changed == 0) {
      // `lines` counts the feeds already passed: after 2 of them the current line is number 3.
      changes.first = changes.lines + 1;
    }
    ++changes.changed;
  }
  changes.tabDifference = 0;
}

void EndLine(LineChanges& changes) {
  CountLine(changes);
  ++changes.lines;
}

}  // namespace

void CountChanges(LineChanges& changes, const char* input, std::size_t inputSize,
                  const char* output, std::size_t outputSize) {
  // Most of a text that needs no change comes out as it went in.
  if (inputSize == outputSize && std::memcmp(input, output, inputSize) == 0) {
    const auto feeds = static_cast<std::uint64_t>(std::count(input, input + inputSize, '\n'));
    // The first feed ends a line that may have changed in an earlier call, so it goes through
    // EndLine; the other lines lie wholly in equal bytes.
    if (feeds != 0) {
      EndLine(changes);
      changes.lines += feeds - 1;
    }
    return;
  }
  const char* in = input;
  const char* const inEnd = input + inputSize;
  const char* out = output;
  const char* const outEnd = output + outputSize;
  for (;;) {
    const auto* inFeed = static_cast<const char*>(std::memchr(in, '\n', inEnd - in));
    const auto* outFeed = static_cast<const char*>(std::memchr(out, '\n', outEnd - out));
    const char* const inStop = inFeed != nullptr ? inFeed : inEnd;
    const char* const outStop = outFeed != nullptr ? outFeed : outEnd;
    // Added up, not set, because the line may have begun in an earlier call.
    changes.tabDifference += Tabs(in, inStop) - Tabs(out, outStop);
    if (inFeed == nullptr || outFeed == nullptr) {
      return;
    }
    EndLine(changes);
    in = inFeed + 1;
    out = outFeed + 1;
  }
}

void FinishChanges(LineChanges& changes) { CountLine(changes); }

bool AnyChange(const LineChanges& changes) {
  return changes.changed != 0 || changes.tabDifference != 0;
}

}  // namespace kvconvert
