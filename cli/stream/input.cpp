/*
 * Opens input files and reads them whole or just far enough to tell whether they are binary.
 * TestBinary looks through a descriptor and rewinds it for the real read, while LooksBinary
 * applies the same limit to text already in memory. Errors come back as errno values, or in errno
 * itself from OpenForReading.
 */
#include "stream/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#ifdef _WIN32
#include "system/win32.h"
#endif

namespace kvconvert {
namespace {

constexpr std::size_t BINARY_TEST_SIZE = 8000;

}  // namespace

int OpenForReading(const char* name, bool walked) {
#ifdef _WIN32
  const int fd = OpenInput(name);  // the walk leaves reparse points out
#else
  // O_NONBLOCK keeps the open from waiting for a writer, should the name now be a FIFO.
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | (walked ? O_NOFOLLOW | O_NONBLOCK : 0));
#endif
  if (fd < 0 || !walked) {
    return fd;
  }
  // A walked file changed into something else since it was listed is left alone.
  struct stat info {};
  // Asks about the open descriptor, not the name, so the file tested is the one that will be read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    // Set after close, which could change errno.
    errno = EINVAL;
    return -1;
  }
  return fd;  // O_NONBLOCK means nothing to a regular file's reads
}

bool LooksBinary(std::string_view text) {
  return text.substr(0, BINARY_TEST_SIZE).find('\0') != std::string_view::npos;
}

int ReadWhole(int fd, std::string& text) {
  text.clear();
  struct stat info {};
  // The size is only a hint for the reservation; the loop reads to the real end, even if the file
  // has grown.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::uint64_t>(info.st_size) <= MAX_WHOLE_SIZE) {
    text.reserve(static_cast<std::size_t>(info.st_size) + 1);  // the +1 sees the end at once
  }
  std::size_t have = 0;
  for (;;) {
    if (text.size() == have) {
      // For a 100-byte file at least 101 bytes are reserved, so the read that returns 0 needs no
      // growth. With no size known, it starts at 4096 and grows as needed.
      text.resize(text.capacity() > have ? text.capacity() : std::max<std::size_t>(4096, have * 2));
    }
    const std::size_t want = std::min<std::size_t>(text.size() - have, std::size_t{1} << 30);
    const ssize_t got = ::read(fd, text.data() + have, want);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      const int error = errno;
      text.clear();
      return error;
    }
    if (got == 0) {
      break;
    }
    have += static_cast<std::size_t>(got);
    if (have > MAX_WHOLE_SIZE) {
      text.clear();
      return EFBIG;
    }
  }
  text.resize(have);
  return 0;
}

int TestBinary(int fd, bool& binary) {
  char start[BINARY_TEST_SIZE];
  std::size_t have = 0;
  while (have < sizeof start) {
    const ssize_t got = ::read(fd, start + have, sizeof start - have);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return errno;
    }
    if (got == 0) {
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  // Only the `have` bytes read are searched, since a short file leaves the rest of the array
  // unset.
  binary = std::memchr(start, '\0', have) != nullptr;
  return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

}  // namespace kvconvert
