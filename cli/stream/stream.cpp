#include "stream/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef _WIN32
#include "system/win32.h"
#endif

namespace kvconvert {

void Fail(const std::string& message) {
#ifdef _WIN32
  if (WriteConsoleText(STDERR_FILENO, "kvconvert: " + message + "\n")) {
    return;  // a name in any script shown as it is
  }
#endif
  (void)std::fprintf(stderr, "kvconvert: %s\n", message.c_str());
}

kvfilter::ConvertOptions EngineOptions(const Options& options) {
  kvfilter::ConvertOptions engine;
  engine.conversion = options.mode == Mode::ToSpace ? kvfilter::Conversion::ExpandTabs
                                                    : kvfilter::Conversion::CompressSpaces;
  engine.tabWidth = options.tabWidth;
  engine.tabStops = options.tabStops;
  engine.startColumn = options.startColumn;
  engine.utf8 = options.utf8;
  // UTF-8 has no double-byte characters: its sequences are the engine's own business.
  engine.codePage = options.utf8 ? 65001 : options.codePage;
  engine.isLeadByte = options.utf8 ? nullptr : kvfilter::IsLeadBytePortable;
  engine.quoteAware = options.mode == Mode::ToTabStrict;
  engine.strict = options.mode == Mode::ToTabStrict;
  engine.initialOnly = options.initialOnly;
  return engine;
}

Buffers::~Buffers() {
  std::free(input);
  std::free(output);
}

bool Buffers::Allocate(const Options& options) {
  outputSize = std::max(options.outputSize, kvfilter::CONVERT_MIN_CAPACITY);
  input = static_cast<char*>(std::malloc(options.blockSize + kvfilter::CONVERT_MAX_HELD));
  output = static_cast<char*>(std::malloc(outputSize));
  return input != nullptr && output != nullptr;
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

void GrowOutputPipe(int fd, const Options& options) {
#if defined(F_SETPIPE_SZ)
  // Four buffers: 1 MiB by default, the most the system lets any process ask for unless told
  // otherwise.
  const std::size_t wanted = std::max(options.outputSize, kvfilter::CONVERT_MIN_CAPACITY) * 4;
  const int size = ::fcntl(fd, F_GETPIPE_SZ);
  if (size > 0 && static_cast<std::size_t>(size) < wanted && wanted <= INT32_MAX) {
    (void)::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(wanted));
  }
#else
  (void)fd;
  (void)options;
#endif
}

namespace {

// Converted bytes waiting in the output buffer.
struct Output {
  const Sink& sink;
  char* data;
  std::size_t size;
  std::size_t pending = 0;
  int error = 0;

  bool Flush() {
    if (sink.report != nullptr) {
      error = pending == 0 || sink.report->Out(data, pending) ? 0 : -1;
    } else if (sink.fd >= 0) {
      error = WriteAll(sink.fd, data, pending);
    }
    pending = 0;
    return error == 0;
  }
};

// What one read gave: `length` bytes of text, and whether the text ends after them, at the end
// of the file or at a read error.
struct Chunk {
  std::size_t length;
  bool end;
  bool shortRead;  // fewer bytes than asked for: the input has nothing more for now
  int error;
};

Chunk ReadChunk(int in, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(in, buffer, size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return {0, true, false, got < 0 ? errno : 0};
    }
    const auto length = static_cast<std::size_t>(got);
    return {length, false, length < size, 0};
  }
}

enum class Through { Taken, Changed, WriteFailed };

// Converts the block of `length` bytes at `text` into the output buffer, writing the buffer out
// whenever the engine fills it. Sets `consumed` to the bytes the engine took; the rest (only
// when not `last`) belong in front of the next block.
Through ConvertThrough(const kvfilter::ConvertOptions& engine, kvfilter::ConvertState& state,
                       const char* text, std::size_t length, bool last, Output& output,
                       std::size_t& consumed) {
  consumed = 0;
  LineChanges* const changes = output.sink.changes;
  for (;;) {
    if (output.size - output.pending < kvfilter::CONVERT_MIN_CAPACITY && !output.Flush()) {
      return Through::WriteFailed;
    }
    const kvfilter::ConvertProgress progress =
        kvfilter::ConvertBlock(engine, state, text + consumed, length - consumed, last,
                               output.data + output.pending, output.size - output.pending);
    if (changes != nullptr) {
      CountChanges(*changes, text + consumed, progress.consumed, output.data + output.pending,
                   progress.written);
      if (output.sink.untilChange && AnyChange(*changes)) {
        return Through::Changed;
      }
    }
    consumed += progress.consumed;
    output.pending += progress.written;
    if (!progress.outputFull) {
      return Through::Taken;
    }
    if (!output.Flush()) {
      return Through::WriteFailed;
    }
  }
}

}  // namespace

StreamResult Stream(const Options& options, int in, const Sink& sink, Buffers& buffers) {
  const kvfilter::ConvertOptions engine = EngineOptions(options);
  kvfilter::ConvertState state{};
  kvfilter::BeginConvert(engine, state);
  Output output{sink, buffers.output, buffers.outputSize};
  const std::size_t room = options.blockSize + kvfilter::CONVERT_MAX_HELD;
  std::size_t held = 0;  // bytes the engine left for the next block, at the buffer's start
  Chunk chunk{};
  do {
    chunk = ReadChunk(in, buffers.input + held, room - held);
    const std::size_t have = held + chunk.length;
    std::size_t consumed = 0;
    switch (ConvertThrough(engine, state, buffers.input, have, chunk.end, output, consumed)) {
      case Through::Taken:
        break;
      case Through::Changed:
        return {StreamEnd::Changed, 0};
      case Through::WriteFailed:
        return {StreamEnd::WriteFailed, std::max(output.error, 0)};
    }
    // A pipe or a terminal that has nothing more for now: what it gave goes on at once.
    if (chunk.shortRead && !output.Flush()) {
      return {StreamEnd::WriteFailed, std::max(output.error, 0)};
    }
    held = have - consumed;
    std::memmove(buffers.input, buffers.input + consumed, held);
  } while (!chunk.end);
  if (!output.Flush()) {
    return {StreamEnd::WriteFailed, std::max(output.error, 0)};
  }
  if (sink.changes != nullptr) {
    FinishChanges(*sink.changes);
  }
  if (chunk.error != 0) {
    return {StreamEnd::ReadFailed, chunk.error};
  }
  return {StreamEnd::Done, 0};
}

Outcome ConvertFile(const Options& options, int in, const std::string& name, Buffers& buffers,
                    Report& report) {
  Sink sink;
  sink.report = &report;
  const StreamResult result = Stream(options, in, sink, buffers);
  switch (result.end) {
    case StreamEnd::Done:
    case StreamEnd::Changed:
      return Outcome::Done;
    case StreamEnd::WriteFailed:
      return Outcome::OutputFailed;  // the report has said why
    case StreamEnd::ReadFailed:
      report.Fail(name + ": " + std::strerror(result.error));
      return Outcome::InputFailed;
  }
  return Outcome::InputFailed;
}

}  // namespace kvconvert
