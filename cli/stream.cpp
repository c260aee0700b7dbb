/*
 * Converts one open file to another descriptor in blocks, with memory that does not depend on the
 * file's size. ConvertFile fills the input buffer, lets the engine turn it into the output buffer,
 * and writes that out whenever it runs short of room. The engine's state lives across the blocks
 * of one file, and bytes it did not take are moved to the front of the next block. Buffers must
 * have been allocated with the same Options, since ConvertFile works out the input size from them
 * again.
 */
#include "stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvconvert {

void Fail(const std::string& message) {
  (void)std::fprintf(stderr, "kvconvert: %s\n", message.c_str());
}

kvfilter::ConvertOptions EngineOptions(const Options& options) {
  kvfilter::ConvertOptions engine;
  engine.conversion = options.mode == Mode::ToSpace ? kvfilter::Conversion::ExpandTabs
                                                    : kvfilter::Conversion::CompressSpaces;
  engine.tabWidth = options.tabWidth;
  engine.startColumn = options.startColumn;
  engine.utf8 = options.utf8;
  // UTF-8 has no double-byte characters: its sequences are the engine's own business.
  engine.codePage = options.utf8 ? 65001 : options.codePage;
  engine.isLeadByte = options.utf8 ? nullptr : kvfilter::IsLeadBytePortable;
  // The quote-aware and strict settings go together: both are on for ToTabStrict and off for the
  // two other modes.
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
  // Never below the engine's minimum, so that a buffer just emptied always has enough room for a
  // call.
  outputSize = std::max(options.outputSize, kvfilter::CONVERT_MIN_CAPACITY);
  // Room for a full block behind the bytes held over, and one more for the NUL that ConvertFile
  // puts after the text.
  input = static_cast<char*>(std::malloc(options.blockSize + kvfilter::CONVERT_MAX_HELD + 1));
  output = static_cast<char*>(std::malloc(outputSize));
  // When only one allocation succeeded, the destructor still frees it.
  return input != nullptr && output != nullptr;
}

namespace {

// One write may take only a part, so it goes on from where the last one stopped until nothing is
// left.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      Fail(std::string("standard output: ") + std::strerror(errno));
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

Outcome ConvertFile(const Options& options, int in, int out, const std::string& name,
                    Buffers& buffers) {
  const kvfilter::ConvertOptions engine = EngineOptions(options);
  kvfilter::ConvertState state{};
  kvfilter::BeginConvert(engine, state);
  const std::size_t room = options.blockSize + kvfilter::CONVERT_MAX_HELD;
  std::size_t held = 0;      // bytes the engine left for the next block, at the buffer's start
  std::size_t pending = 0;   // converted bytes not yet written
  std::uint64_t offset = 0;  // bytes read from the file
  bool last = false;
  bool nul = false;
  std::string readError;
  for (;;) {
    std::size_t have = held;
    // Reads until the buffer is full or the text ends, so short reads from a pipe still make up
    // whole blocks.
    while (!last && have < room) {
      const ssize_t got = ::read(in, buffers.input + have, room - have);
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        readError = std::strerror(errno);
        // Ends the text but does not return: what was read before the error is still converted and
        // written, and the message comes afterwards.
        last = true;
        break;
      }
      if (got == 0) {
        last = true;
        break;
      }
      // The text ends at its first NUL, as it does in the editor.
      const void* found = std::memchr(buffers.input + have, '\0', static_cast<std::size_t>(got));
      // Only the bytes before the NUL count. With have 10 and 5 bytes read, a NUL at index 12
      // gives before 2, so have becomes 12 and offset grows by 2, which makes offset the NUL's own
      // place in the file.
      if (found != nullptr) {
        const auto before =
            static_cast<std::size_t>(static_cast<const char*>(found) - (buffers.input + have));
        offset += before;
        have += before;
        nul = true;
        last = true;
        break;
      }
      offset += static_cast<std::size_t>(got);
      have += static_cast<std::size_t>(got);
    }
    // ConvertBlock is given no length, so this NUL is what marks the end of the block.
    buffers.input[have] = '\0';
    std::size_t position = 0;
    for (;;) {
      // The engine needs at least this much free space at each call, so waiting bytes are written
      // out first when less is left.
      if (buffers.outputSize - pending < kvfilter::CONVERT_MIN_CAPACITY) {
        if (!WriteAll(out, buffers.output, pending)) {
          return Outcome::OutputFailed;
        }
        pending = 0;
      }
      const kvfilter::ConvertProgress progress =
          kvfilter::ConvertBlock(engine, state, buffers.input + position, last,
                                 buffers.output + pending, buffers.outputSize - pending);
      position += progress.consumed;
      pending += progress.written;
      // Output that is not full means that the engine is done with this block; otherwise the
      // buffer is emptied and the call repeated from the new position.
      if (!progress.outputFull) {
        break;
      }
      if (!WriteAll(out, buffers.output, pending)) {
        return Outcome::OutputFailed;
      }
      pending = 0;
    }
    if (last) {
      break;
    }
    // The bytes not taken become the start of the next block. memmove, because the two ranges may
    // overlap.
    held = have - position;
    std::memmove(buffers.input, buffers.input + position, held);
  }
  if (!WriteAll(out, buffers.output, pending)) {
    return Outcome::OutputFailed;
  }
  if (!readError.empty()) {
    Fail(name + ": " + readError);
    return Outcome::InputFailed;
  }
  if (nul) {
    Fail(name + ": NUL byte at offset " + std::to_string(offset) +
         ": the text ends there, so nothing after it is converted");
    return Outcome::InputFailed;
  }
  return Outcome::Done;
}

}  // namespace kvconvert
