// Which lines a conversion changes, found in bounded memory from its input and its output as they
// pass through the engine, for --check and for --in-place's "unchanged files are left alone".
//
// The conversions replace blanks and nothing else: no line feed is made or removed, so a line
// (bytes up to a 0x0A) of the input becomes one line of the output. To-space only removes tabs
// (each converted tab becomes at least one space) and the to-tab modes only add them (each
// conversion puts one tab where spaces were), and every other byte is copied. So a line is
// changed exactly when its count of 0x09 bytes differs between input and output, and the
// difference only grows as the line goes on: once it is not 0, the line is changed.
#ifndef KVFILTER_CLI_STREAM_CHANGED_LINES_H
#define KVFILTER_CLI_STREAM_CHANGED_LINES_H

#include <cstddef>
#include <cstdint>

namespace kvconvert {

struct LineChanges {
  std::uint64_t lines = 0;         // line feeds passed
  std::int64_t tabDifference = 0;  // the current line's tabs in, minus its tabs out, so far
  std::uint64_t changed = 0;       // lines changed, the current one not counted
  std::uint64_t first = 0;         // the first changed line, counted from 1; 0 while none
};

// Counts the `inputSize` bytes the engine took in one call and the `outputSize` bytes it wrote
// for them. The engine writes a line feed when it takes it, so both hold the same line feeds.
void CountChanges(LineChanges& changes, const char* input, std::size_t inputSize,
                  const char* output, std::size_t outputSize);

// At the end of the text: counts its last line, when no line feed ends it.
void FinishChanges(LineChanges& changes);

// Whether a line already counted, or the current one, is changed.
bool AnyChange(const LineChanges& changes);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_STREAM_CHANGED_LINES_H
