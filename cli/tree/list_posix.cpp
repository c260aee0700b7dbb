// The file listing's system calls on POSIX: directories opened with openat (O_NOFOLLOW) below
// the one before, so that a tree of any depth and names of any length are walked and no link is
// followed, and git started with posix_spawnp and read through pipes.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tree/list.h"
#include "tree/list_system.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): unistd.h declares it only for
                        // _GNU_SOURCE

namespace kvconvert {

class Directory {
 public:
  explicit Directory(int fd) : fd_(fd) {}
  Directory(const Directory&) = delete;
  Directory& operator=(const Directory&) = delete;
  ~Directory() { (void)::close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

void DirectoryCloser::operator()(Directory* directory) const noexcept { delete directory; }

namespace {

// Only a search is needed to look names up and open what is below; O_PATH asks no more of the
// directory's permissions than that.
#ifdef O_PATH
constexpr int SEARCH_ONLY = O_PATH;
#else
constexpr int SEARCH_ONLY = O_RDONLY;
#endif

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) {
    return EntryKind::regular;
  }
  if (S_ISDIR(mode)) {
    return EntryKind::directory;
  }
  return S_ISLNK(mode) ? EntryKind::symlink : EntryKind::other;
}

}  // namespace

DirectoryPtr OpenDirectory(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return DirectoryPtr(new Directory(fd));
}

DirectoryPtr OpenSubdirectory(const Directory& parent, const std::string& name, bool toRead,
                              std::string& error) {
  const int fd = ::openat(parent.fd(), name.c_str(),
                          (toRead ? O_RDONLY : SEARCH_ONLY) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return nullptr;
  }
  return DirectoryPtr(new Directory(fd));
}

bool ReadEntries(Directory& directory, std::vector<Entry>& entries, std::string& error) {
  entries.clear();
  // fdopendir takes the descriptor over; a duplicate keeps `directory`'s for openat.
  const int fd = ::fcntl(directory.fd(), F_DUPFD_CLOEXEC, 0);
  DIR* const stream = fd < 0 ? nullptr : ::fdopendir(fd);
  if (stream == nullptr) {
    error = std::strerror(errno);
    if (fd >= 0) {
      (void)::close(fd);
    }
    return false;
  }
  for (;;) {
    errno = 0;
    const dirent* const found = ::readdir(stream);
    if (found == nullptr) {
      break;
    }
    const std::string name = found->d_name;
    if (name == "." || name == "..") {
      continue;
    }
    EntryKind kind = EntryKind::other;
    switch (found->d_type) {
      case DT_REG:
        kind = EntryKind::regular;
        break;
      case DT_DIR:
        kind = EntryKind::directory;
        break;
      case DT_LNK:
        kind = EntryKind::symlink;
        break;
      case DT_UNKNOWN: {
        // Some file systems do not say; ask for the one entry. One gone meanwhile is left out.
        struct stat status {};
        if (::fstatat(directory.fd(), found->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
          continue;
        }
        kind = KindOfMode(status.st_mode);
        break;
      }
      default:
        break;
    }
    entries.push_back({name, kind});
  }
  const int readError = errno;
  (void)::closedir(stream);
  if (readError != 0) {
    error = std::strerror(readError);
    return false;
  }
  return true;
}

std::optional<EntryKind> KindAt(const Directory& directory, const std::string& name) {
  struct stat status {};
  if (::fstatat(directory.fd(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  return KindOfMode(status.st_mode);
}

char SeparatorFor(const std::string& /*operand*/) { return '/'; }

bool IsDirectory(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

namespace {

bool Removed(const char* variable) {
  return std::any_of(std::begin(GIT_VARIABLES_REMOVED), std::end(GIT_VARIABLES_REMOVED),
                     [variable](const char* name) {
                       const std::size_t length = std::strlen(name);
                       return std::strncmp(variable, name, length) == 0 && variable[length] == '=';
                     });
}

// Both pipes read as they fill, so that git never waits on a full one.
void ReadAll(int outFd, int errFd, const OutputPiece& out, ProgramResult& result) {
  std::array<pollfd, 2> polled{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
  std::array<char, 65536> buffer{};
  int open = 2;
  while (open > 0) {
    if (::poll(polled.data(), polled.size(), -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      break;
    }
    for (std::size_t i = 0; i < polled.size(); ++i) {
      if (polled[i].fd < 0 || polled[i].revents == 0) {
        continue;
      }
      const ssize_t got = ::read(polled[i].fd, buffer.data(), buffer.size());
      if (got > 0 && i == 0) {
        out(buffer.data(), static_cast<std::size_t>(got));
      } else if (got > 0) {
        result.err.append(buffer.data(), static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        polled[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

ProgramResult RunGit(const std::string& dir, const std::vector<std::string>& args,
                     const OutputPiece& out) {
  ProgramResult result;
  std::vector<std::string> words = {"git", "-C", dir};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  std::string english = "LC_ALL=C";
  std::vector<char*> envp;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!Removed(*variable)) {
      envp.push_back(*variable);
    }
  }
  envp.push_back(english.data());
  envp.push_back(nullptr);

  std::array<int, 2> outPipe{-1, -1};
  std::array<int, 2> errPipe{-1, -1};
  if (::pipe2(outPipe.data(), O_CLOEXEC) != 0) {
    result.err = std::strerror(errno);
    return result;
  }
  if (::pipe2(errPipe.data(), O_CLOEXEC) != 0) {
    result.err = std::strerror(errno);
    (void)::close(outPipe[0]);
    (void)::close(outPipe[1]);
    return result;
  }
  posix_spawn_file_actions_t actions;
  (void)::posix_spawn_file_actions_init(&actions);
  (void)::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  (void)::posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  (void)::posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  // git may be started from any of the job pool's threads, whose signals are partly blocked:
  // it starts with none blocked.
  posix_spawnattr_t attributes;
  (void)::posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  (void)::posix_spawnattr_setsigmask(&attributes, &none);
  (void)::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, "git", &actions, &attributes, argv.data(), envp.data());
  (void)::posix_spawnattr_destroy(&attributes);
  (void)::posix_spawn_file_actions_destroy(&actions);
  (void)::close(outPipe[1]);
  (void)::close(errPipe[1]);
  if (spawned != 0) {
    (void)::close(outPipe[0]);
    (void)::close(errPipe[0]);
    // No git on the PATH is no work tree; git there but not startable is trouble.
    if (spawned != ENOENT) {
      result.started = true;
      result.err = std::string("cannot run git: ") + std::strerror(spawned);
    }
    return result;
  }
  result.started = true;
  ReadAll(outPipe[0], errPipe[0], out, result);
  (void)::close(outPipe[0]);
  (void)::close(errPipe[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace kvconvert
