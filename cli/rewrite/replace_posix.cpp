// Replacing a file on a POSIX system: mkstemp beside it, fchown/fchmod, fsync, rename, and fsync of
// the directory.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "rewrite/replace.h"

namespace kvconvert {
namespace {

// The temporary files a signal must remove, one slot for each thread's one at a time. A signal
// handler can only see static storage and lock-free atomics.
enum SlotState : int { FREE, BUSY, ARMED, DEAD };
struct PendingSlot {
  char path[PATH_MAX + 64];
  std::atomic<int> state;
};
PendingSlot pending[MAX_REPLACING];
static_assert(std::atomic<int>::is_always_lock_free);

// A slot for a new temporary file, taken BUSY; -1 when the process is being ended.
int ClaimSlot() {
  for (int i = 0; i < static_cast<int>(MAX_REPLACING); ++i) {
    int expected = FREE;
    if (pending[i].state.compare_exchange_strong(expected, BUSY)) {
      return i;
    }
  }
  return -1;
}

// The replacement's slot taken BUSY from ARMED; false when the process is being ended.
bool TakeSlot(const Replacement& replacement) {
  int expected = ARMED;
  return replacement.slot >= 0 &&
         pending[replacement.slot].state.compare_exchange_strong(expected, BUSY);
}

constexpr int FATAL_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RemovePendingAndDie(int signal) {
  // Other threads keep these signals off, so a BUSY slot is another thread's a moment from
  // being settled: wait for it, then close the slot for good.
  for (PendingSlot& slot : pending) {
    int state = slot.state.load();
    while (state == BUSY || !slot.state.compare_exchange_weak(state, DEAD)) {
      state = slot.state.load();
    }
    if (state == ARMED) {
      (void)::unlink(slot.path);
    }
  }
  // The default action is set here rather than on entry (SA_RESETHAND): a second signal sent
  // right after the first (as timeout(1) sends one to the process and one to its group) could
  // otherwise end the process before this handler ran. The signal is blocked until the handler
  // returns, and then ends the process as it would have.
  (void)std::signal(signal, SIG_DFL);
  (void)std::raise(signal);
}

// Holds the fatal signals off while the name kept for them and the file system disagree.
struct SignalsHeld {
  sigset_t old{};
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : FATAL_SIGNALS) {
      sigaddset(&set, signal);
    }
    (void)::pthread_sigmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsHeld() { (void)::pthread_sigmask(SIG_SETMASK, &old, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

ReplaceError Failed(ReplaceStep step) { return {step, errno}; }

// Longest part of the original's name kept in the temporary file's, so that the temporary name
// stays within the usual 255-byte limit of a name.
constexpr std::size_t NAME_KEPT = 200;

}  // namespace

void PrepareReplacing() {
  (void)std::signal(SIGXFSZ, SIG_IGN);
  for (const int signal : FATAL_SIGNALS) {
    struct sigaction old {};
    (void)::sigaction(signal, nullptr, &old);
    if (old.sa_handler == SIG_IGN) {
      continue;  // as under nohup: ignored it stays
    }
    struct sigaction action {};
    action.sa_handler = RemovePendingAndDie;
    sigemptyset(&action.sa_mask);
    for (const int other : FATAL_SIGNALS) {
      sigaddset(&action.sa_mask, other);
    }
    (void)::sigaction(signal, &action, nullptr);
  }
}

void KeepReplacingSignalsOff() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : FATAL_SIGNALS) {
    sigaddset(&set, signal);
  }
  (void)::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

ReplaceError OpenSource(const char* name, bool followLink, ReplaceSource& source) {
  source = ReplaceSource{};
  struct stat link {};
  if (!followLink && ::lstat(name, &link) == 0 && S_ISLNK(link.st_mode)) {
    source.kind = FileKind::Link;
    return {};
  }
  char* real = ::realpath(name, nullptr);
  if (real == nullptr) {
    return Failed(ReplaceStep::Open);
  }
  source.path = real;
  std::free(real);
  // Non-blocking, so that a FIFO without a writer is found out rather than waited on.
  const int fd = ::open(source.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    return Failed(ReplaceStep::Open);
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const ReplaceError error = Failed(ReplaceStep::Open);
    ::close(fd);
    return error;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) {
    (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  source.fd = fd;
  source.kind = S_ISREG(info.st_mode)   ? FileKind::Regular
                : S_ISDIR(info.st_mode) ? FileKind::Directory
                                        : FileKind::Other;
  source.links = info.st_nlink;
  source.mode = info.st_mode & 07777;
  source.owner = info.st_uid;
  source.group = info.st_gid;
  return {};
}

ReplaceError CreateReplacement(const ReplaceSource& source, Replacement& replacement) {
  replacement = Replacement{};
  const std::size_t slash = source.path.rfind('/');
  const std::string directory = source.path.substr(0, slash + 1);  // the path is absolute
  const std::string base = source.path.substr(slash + 1, NAME_KEPT);
  std::string name = directory + "." + base + ".kvconvert-XXXXXX";
  if (name.size() >= sizeof PendingSlot::path) {
    return {ReplaceStep::CreateTemp, ENAMETOOLONG};
  }
  const SignalsHeld held;
  const int slot = ClaimSlot();
  if (slot < 0) {
    return {ReplaceStep::CreateTemp, EINTR};
  }
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    const ReplaceError error = Failed(ReplaceStep::CreateTemp);
    pending[slot].state.store(FREE);
    return error;
  }
  std::memcpy(pending[slot].path, name.c_str(), name.size() + 1);
  pending[slot].state.store(ARMED);
  replacement.slot = slot;
  replacement.fd = fd;
  replacement.path = name;
  return {};
}

ReplaceError CommitReplacement(const ReplaceSource& source, Replacement& replacement) {
  // Owner and group where this process may give them (root; a group it belongs to); a special
  // bit is not carried to a file of another owner or group than it was set for.
  std::uint32_t mode = source.mode;
  struct stat made {};
  if (::fstat(replacement.fd, &made) != 0) {
    return Failed(ReplaceStep::Keep);
  }
  const auto owner = static_cast<uid_t>(source.owner);
  const auto group = static_cast<gid_t>(source.group);
  if ((made.st_uid != owner || made.st_gid != group) &&
      ::fchown(replacement.fd, owner, group) != 0) {
    if (made.st_gid != group && ::fchown(replacement.fd, static_cast<uid_t>(-1), group) == 0) {
      made.st_gid = group;
    }
    if (made.st_uid != owner) {
      mode &= ~static_cast<std::uint32_t>(S_ISUID);
    }
    if (made.st_gid != group) {
      mode &= ~static_cast<std::uint32_t>(S_ISGID);
    }
  }
  // After fchown, which may clear the special bits.
  if (::fchmod(replacement.fd, static_cast<mode_t>(mode)) != 0) {
    return Failed(ReplaceStep::Keep);
  }
  if (::fsync(replacement.fd) != 0) {
    return Failed(ReplaceStep::Flush);
  }
  const int fd = replacement.fd;
  replacement.fd = -1;
  if (::close(fd) != 0) {
    return Failed(ReplaceStep::Flush);
  }
  {
    const SignalsHeld held;
    if (!TakeSlot(replacement)) {
      return {ReplaceStep::Rename, EINTR};
    }
    if (::rename(replacement.path.c_str(), source.path.c_str()) != 0) {
      const ReplaceError error = Failed(ReplaceStep::Rename);
      pending[replacement.slot].state.store(ARMED);
      return error;
    }
    pending[replacement.slot].state.store(FREE);
    replacement.slot = -1;
    replacement.path.clear();
  }
  const std::string directory = source.path.substr(0, source.path.rfind('/') + 1);
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    return Failed(ReplaceStep::FlushDirectory);
  }
  const bool flushed = ::fsync(dir) == 0;
  const ReplaceError error = flushed ? ReplaceError{} : Failed(ReplaceStep::FlushDirectory);
  ::close(dir);
  return error;
}

void DiscardReplacement(Replacement& replacement) {
  if (replacement.fd >= 0) {
    ::close(replacement.fd);
    replacement.fd = -1;
  }
  if (!replacement.path.empty()) {
    const SignalsHeld held;
    if (TakeSlot(replacement)) {
      (void)::unlink(replacement.path.c_str());
      pending[replacement.slot].state.store(FREE);
    }
    replacement.slot = -1;
    replacement.path.clear();
  }
}

}  // namespace kvconvert
