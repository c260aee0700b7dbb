#include "stream/input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  const int fd = ::open(name, O_RDONLY | O_CLOEXEC | (walked ? O_NOFOLLOW | O_NONBLOCK : 0));
#endif
  if (fd < 0 || !walked) {
    return fd;
  }
  // A walked file changed into something else since it was listed is left alone.
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;  // O_NONBLOCK means nothing to a regular file's reads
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
  binary = std::memchr(start, '\0', have) != nullptr;
  return ::lseek(fd, 0, SEEK_SET) == 0 ? 0 : errno;
}

}  // namespace kvconvert
