#include "stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/convert.h"

namespace kvconvert {

void Fail(const std::string& message) {
  (void)std::fprintf(stderr, "kvconvert: %s\n", message.c_str());
}

bool Buffer::Reserve(std::size_t size) {
  if (size <= capacity) {
    return true;
  }
  char* grown = static_cast<char*>(std::realloc(data, size));
  if (grown == nullptr) {
    return false;
  }
  data = grown;
  capacity = size;
  return true;
}

Buffer::~Buffer() { std::free(data); }

namespace {

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      Fail(std::string("cannot write the output: ") + std::strerror(errno));
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// Texts are converted a block of whole lines at a time: a line feed ends a line unless it is the
// second byte of a double-byte character, so the byte before a chosen line feed must not be a
// lead byte. Each block after the first starts at column 0 outside any string, exactly as the
// text would be there if converted whole; memory stays at a few blocks whatever the file size.
std::size_t LineBlockEnd(const char* data, std::size_t size, std::uint16_t codePage) {
  for (std::size_t i = size; i > 0; --i) {
    if (data[i - 1] == '\n' && (i == 1 || !kvfilter::IsLeadBytePortable(
                                              codePage, static_cast<std::uint8_t>(data[i - 2])))) {
      return i;
    }
  }
  return 0;
}

bool ConvertBlock(const Options& options, const char* text, std::size_t length, bool first, int out,
                  const std::string& name, Buffer& output) {
  const std::int32_t start = first ? options.startColumn : 0;
  // For usual blocks and widths, the longest possible result saves counting the tabs first.
  constexpr std::uint64_t QUICK_BOUND_LIMIT = std::uint64_t{64} << 20;
  const std::uint64_t width =
      options.tabWidth < 1 ? 1U : static_cast<std::uint64_t>(options.tabWidth);
  std::uint64_t bound = length + 1;
  if (options.mode == Mode::ToSpace) {
    bound = width <= 16 && length * width < QUICK_BOUND_LIMIT
                ? length * width + 1
                : kvfilter::ExpandedSizeWide(text, options.tabWidth);
  }
  // A few tabs at a huge width make gigabytes of spaces; rather than be killed for memory
  // halfway through, say so before writing anything of the block.
  constexpr std::uint64_t MAX_RESULT = std::uint64_t{1} << 30;
  if (bound > MAX_RESULT) {
    Fail("cannot convert " + name + ": a block of its lines would become up to " +
         std::to_string(bound) + " bytes at tab width " + std::to_string(options.tabWidth) +
         ", more than the 1 GiB kvconvert converts at once");
    return false;
  }
  if (!output.Reserve(static_cast<std::size_t>(bound))) {
    Fail("out of memory converting " + name + " (a block of lines may need up to " +
         std::to_string(bound) + " bytes)");
    return false;
  }
  std::size_t written = 0;
  if (options.mode == Mode::ToSpace) {
    written = kvfilter::ExpandTabs(text, options.tabWidth, start, options.codePage,
                                   kvfilter::IsLeadBytePortable, output.data);
  } else {
    const bool strict = options.mode == Mode::ToTabStrict;
    written = kvfilter::CompressSpaces(text, options.tabWidth, start, options.codePage,
                                       kvfilter::IsLeadBytePortable, strict, strict, output.data);
  }
  return WriteAll(out, output.data, written);
}

}  // namespace

bool ConvertFile(const Options& options, int in, int out, const std::string& name, Buffer& input,
                 Buffer& output) {
  struct stat info {};
  if (::fstat(in, &info) != 0) {
    Fail("cannot read " + name + ": " + std::strerror(errno));
    return false;
  }
  if (S_ISDIR(info.st_mode)) {
    Fail(name + " is a directory");
    return false;
  }
  if (!input.Reserve(options.blockSize + 1)) {
    Fail("out of memory reading " + name);
    return false;
  }
  std::size_t have = 0;      // bytes waiting in the input buffer
  std::uint64_t offset = 0;  // of the buffer's first byte in the file
  bool first = true;
  bool end = false;
  for (;;) {
    while (!end && have + 1 < input.capacity) {
      const ssize_t got = ::read(in, input.data + have, input.capacity - 1 - have);
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        Fail("cannot read " + name + ": " + std::strerror(errno));
        return false;
      }
      if (got == 0) {
        end = true;
        break;
      }
      const void* nul = std::memchr(input.data + have, '\0', static_cast<std::size_t>(got));
      if (nul != nullptr) {
        Fail(name + " holds a NUL byte at offset " +
             std::to_string(
                 offset + static_cast<std::uint64_t>(static_cast<const char*>(nul) - input.data)) +
             "; texts end at their first NUL, so it is not converted past the line before it");
        return false;
      }
      have += static_cast<std::size_t>(got);
    }
    if (have == 0) {
      return true;
    }
    const std::size_t cut = end ? have : LineBlockEnd(input.data, have, options.codePage);
    if (cut == 0) {
      // One line longer than the buffer: make room for it.
      if (input.capacity > SIZE_MAX / 2 || !input.Reserve(input.capacity * 2)) {
        Fail("out of memory reading " + name + " (a line of more than " + std::to_string(have) +
             " bytes)");
        return false;
      }
      continue;
    }
    const char kept = input.data[cut];
    input.data[cut] = '\0';
    if (!ConvertBlock(options, input.data, cut, first, out, name, output)) {
      return false;
    }
    input.data[cut] = kept;
    std::memmove(input.data, input.data + cut, have - cut);
    have -= cut;
    offset += cut;
    first = false;
    if (end && have == 0) {
      return true;
    }
  }
}

}  // namespace kvconvert
