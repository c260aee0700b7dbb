// Whole-line blocks of a file through the engine, for kvconvert: constant memory, any file size.
#ifndef KVFILTER_CLI_STREAM_H
#define KVFILTER_CLI_STREAM_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace kvconvert {

enum class Mode { ToSpace, ToTab, ToTabStrict };

struct Options {
  Mode mode = Mode::ToSpace;
  std::int32_t tabWidth = 4;
  std::int32_t startColumn = 0;
  std::uint16_t codePage = 932;
  std::size_t blockSize = std::size_t{1} << 20;  // bytes read at a time; lines may exceed it
};

// A growable byte buffer that is reused from file to file.
struct Buffer {
  char* data = nullptr;
  std::size_t capacity = 0;

  bool Reserve(std::size_t size);
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();
};

// Prints "kvconvert: MESSAGE" on standard error.
void Fail(const std::string& message);

// Converts everything readable from `in` and writes it to `out`; `name` is for messages. False,
// with a message on standard error, when the input cannot be read, holds a NUL byte, needs more
// memory than there is, or the output cannot be written.
bool ConvertFile(const Options& options, int in, int out, const std::string& name, Buffer& input,
                 Buffer& output);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_STREAM_H
