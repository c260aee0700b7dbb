// A file through the engine's resumable conversion, for kvconvert: a block read, converted and
// written at a time, so memory stays at a few MiB whatever the file size, line length and tab
// width.
#ifndef KVFILTER_CLI_STREAM_STREAM_H
#define KVFILTER_CLI_STREAM_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/convert.h"
#include "stream/changed_lines.h"
#include "stream/report.h"

namespace kvconvert {

enum class Mode { ToSpace, ToTab, ToTabStrict };

struct Options {
  Mode mode = Mode::ToSpace;
  std::int32_t tabWidth = 4;
  const kvfilter::TabStopList* tabStops = nullptr;  // instead of tabWidth; outlives the files
  std::int32_t startColumn = 0;                     // of each file's first byte
  std::uint16_t codePage = 932;
  bool utf8 = false;         // units are UTF-8 sequences; the code page is not used
  bool initialOnly = false;  // only the blanks that begin each line are converted
  std::size_t blockSize = std::size_t{1} << 20;  // bytes read at a time
  // Bytes converted before they are written: small enough that the buffer's pages are few to
  // fault in and stay in cache, large enough that the writes are few.
  std::size_t outputSize = std::size_t{1} << 18;
};

// The engine's settings for `options`.
kvfilter::ConvertOptions EngineOptions(const Options& options);

// The two buffers, allocated once at their fixed sizes and reused from file to file.
class Buffers {
 public:
  Buffers() = default;
  Buffers(const Buffers&) = delete;
  Buffers& operator=(const Buffers&) = delete;
  ~Buffers();

  // False when the memory cannot be had.
  bool Allocate(const Options& options);

  char* input = nullptr;  // blockSize bytes and the bytes held back from the block before
  char* output = nullptr;
  std::size_t outputSize = 0;
};

// Prints "kvconvert: MESSAGE" on standard error.
void Fail(const std::string& message);

// Writes all `size` bytes to `fd`, again after an interruption; 0, or the errno value of the
// failed write.
int WriteAll(int fd, const char* data, std::size_t size);

// When `fd` is a pipe smaller than an output buffer, asks the system to make it hold one (where
// it refuses, or `fd` is no pipe, nothing changes): the reader then takes a buffer while the next
// is converted, instead of the two taking turns 64 KiB at a time.
void GrowOutputPipe(int fd, const Options& options);

enum class Outcome {
  Done,
  InputFailed,   // the file could not be read; the next file may be tried
  OutputFailed,  // the output cannot be written: nothing more can be done
};

// Where the converted text goes.
struct Sink {
  int fd = -1;                     // written to this descriptor; -1: written nowhere
  LineChanges* changes = nullptr;  // when set, the changed lines are counted here
  bool untilChange = false;        // with `changes`: stop as soon as a line is found changed
  Report* report = nullptr;        // instead of `fd`: written as the report's standard output
};

enum class StreamEnd {
  Done,         // the whole text went through
  Changed,      // stopped at a changed line (Sink::untilChange)
  ReadFailed,   // reading failed with `error`
  WriteFailed,  // writing failed with `error` (0: the sink's report has said why)
};

struct StreamResult {
  StreamEnd end;
  int error;  // an errno value, for ReadFailed and WriteFailed
};

// Converts what is readable from `in`, starting anew at the start column, into `sink`. Every
// byte is text, a NUL byte too (one column, as any other control character). Reports nothing
// itself: every failure is in the result.
StreamResult Stream(const Options& options, int in, const Sink& sink, Buffers& buffers);

// Converts everything readable from `in`, starting anew at the start column, and writes it as
// `report`'s standard output; `name` is for messages. Every failure is said in `report` as
// "NAME: REASON".
Outcome ConvertFile(const Options& options, int in, const std::string& name, Buffers& buffers,
                    Report& report);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_STREAM_STREAM_H
