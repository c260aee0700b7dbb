// Replacing a file on Windows: a temporary file beside it, marked for deletion from the moment
// it exists so that the system removes it whatever ends the process; at the commit it gets the
// original's attributes and creation time, is flushed (FlushFileBuffers) and unmarked, and
// MoveFileExW renames it over the original in one step (MOVEFILE_REPLACE_EXISTING |
// MOVEFILE_WRITE_THROUGH). A read-only file, and one that another program holds open without
// letting it be replaced, are refused before anything is written.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "rewrite/replace.h"
#include "system/win32.h"

namespace kvconvert {
namespace {

constexpr char READ_ONLY[] =
    "is read-only: clear its read-only attribute (attrib -r) to rewrite it; not changed";
constexpr char HELD_OPEN[] =
    "is open in another program, which does not let it be replaced; not changed";
constexpr char HELD_UNREADABLE[] = "is open in another program, which does not let it be read";

ReplaceError Failed(ReplaceStep step) { return {step, ErrnoOf(::GetLastError())}; }

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// True when some other program has `path` open without FILE_SHARE_DELETE, which a rename over
// it needs: opening it for deletion then meets a sharing violation.
bool HeldByAnother(const std::wstring& path) {
  const HANDLE probe = ::CreateFileW(path.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
  }
  ::CloseHandle(probe);
  return false;
}

bool SetDeleteOnClose(HANDLE file, bool remove) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = remove ? TRUE : FALSE;
  return ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

// The file's own path, every link and junction followed, as "\\?\C:\..." (no length limit):
// what is replaced. Empty when the system cannot say.
std::wstring RealPath(HANDLE file, const std::wstring& name) {
  std::wstring real;
  const DWORD size = ::GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED);
  real.resize(size);
  const DWORD length =
      size == 0 ? 0 : ::GetFinalPathNameByHandleW(file, real.data(), size, FILE_NAME_NORMALIZED);
  real.resize(length < size ? length : 0);
  if (real.empty()) {
    // Some network file systems cannot say; then the name as given is what is replaced.
    const DWORD full = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    real.resize(full);
    const DWORD made = full == 0 ? 0 : ::GetFullPathNameW(name.c_str(), full, real.data(), nullptr);
    real.resize(made < full ? made : 0);
  }
  return real;
}

// What the new version takes over of the original's attributes: what a user sets with attrib
// or the folder view. Compression and encryption come from the folder, as for any new file.
constexpr DWORD KEPT_ATTRIBUTES = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY;

// Longest part of the original's name kept in the temporary file's, well within the 255
// characters of a name.
constexpr std::size_t NAME_KEPT = 200;

// Attempts at a temporary name before giving up; each collides only with a file left by a
// process that happened on the same number.
constexpr int NAME_TRIES = 100;

}  // namespace

// Nothing to prepare: the file marked for deletion goes with the process, however it ends.
void PrepareReplacing() {}
void KeepReplacingSignalsOff() {}

ReplaceError OpenSource(const char* name, bool followLink, ReplaceSource& source) {
  source = ReplaceSource{};
  const std::wstring wide = Widen(name);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (!followLink && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    source.kind = FileKind::Link;
    return {};
  }
  // Folders open too (FILE_FLAG_BACKUP_SEMANTICS), so that the refusal can say what they are.
  HANDLE file = ::CreateFileW(wide.c_str(), GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_SHARING_VIOLATION) {
      return {ReplaceStep::Open, EACCES, HELD_UNREADABLE};
    }
    return Failed(ReplaceStep::Open);
  }
  // A device (NUL, CON, COM1...) or a pipe is only found to be no regular file.
  const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
  BY_HANDLE_FILE_INFORMATION info{};
  const std::wstring real = disk ? RealPath(file, wide) : L"";
  if (disk && (real.empty() || !::GetFileInformationByHandle(file, &info))) {
    const ReplaceError error = Failed(ReplaceStep::Open);
    ::CloseHandle(file);
    return error;
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    ::CloseHandle(file);
    return {ReplaceStep::Open, EMFILE};
  }
  source.fd = fd;
  source.path = Narrow(real);
  source.kind = !disk                                                     ? FileKind::Other
                : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::Directory
                                                                          : FileKind::Regular;
  source.links = info.nNumberOfLinks;
  source.mode = info.dwFileAttributes;
  source.created = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(info.ftCreationTime.dwHighDateTime) << 32) |
      info.ftCreationTime.dwLowDateTime);
  return {};
}

ReplaceError CreateReplacement(const ReplaceSource& source, Replacement& replacement) {
  replacement = Replacement{};
  // Refused here, where the file is known to need a change: one that needs none is left alone
  // without a word. MoveFileExW would refuse both at the end, after all the writing.
  if ((source.mode & FILE_ATTRIBUTE_READONLY) != 0) {
    return {ReplaceStep::CreateTemp, EACCES, READ_ONLY};
  }
  const std::wstring path = Widen(source.path);
  if (HeldByAnother(path)) {
    return {ReplaceStep::CreateTemp, EACCES, HELD_OPEN};
  }
  const std::size_t slash = path.find_last_of(L'\\');
  const std::wstring directory = path.substr(0, slash + 1);
  const std::wstring base = path.substr(slash + 1, NAME_KEPT);
  LARGE_INTEGER clock{};
  (void)::QueryPerformanceCounter(&clock);
  auto seed = static_cast<std::uint32_t>(clock.QuadPart) ^ (::GetCurrentProcessId() << 16);
  for (int attempt = 0; attempt < NAME_TRIES; ++attempt) {
    seed = seed * 1664525U + 1013904223U;  // another name at each try
    std::wstring name = directory;
    name.append(L".").append(base).append(L".kvconvert-");
    for (int shift = 28; shift >= 8; shift -= 4) {
      name.push_back(L"0123456789abcdef"[(seed >> shift) & 15U]);
    }
    // No sharing: no other program opens the file before it is the original.
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (::GetLastError() == ERROR_FILE_EXISTS) {
        continue;
      }
      return Failed(ReplaceStep::CreateTemp);
    }
    if (!SetDeleteOnClose(file, true)) {
      const ReplaceError error = Failed(ReplaceStep::CreateTemp);
      ::CloseHandle(file);
      (void)::DeleteFileW(name.c_str());
      return error;
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(file);  // and with it the file
      return {ReplaceStep::CreateTemp, EMFILE};
    }
    replacement.fd = fd;
    replacement.path = Narrow(name);
    return {};
  }
  return {ReplaceStep::CreateTemp, EEXIST};
}

ReplaceError CommitReplacement(const ReplaceSource& source, Replacement& replacement) {
  const HANDLE file = HandleOf(replacement.fd);
  // The original's attributes (hidden, system, archive, not indexed...) and creation time.
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic)) {
    return Failed(ReplaceStep::Keep);
  }
  // Archive: the file has changed since its last backup, as every write marks it.
  basic.FileAttributes = (source.mode & KEPT_ATTRIBUTES) | FILE_ATTRIBUTE_ARCHIVE;
  basic.CreationTime.QuadPart = source.created;
  if (!::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic)) {
    return Failed(ReplaceStep::Keep);
  }
  if (!::FlushFileBuffers(file)) {
    return Failed(ReplaceStep::Flush);
  }
  if (!SetDeleteOnClose(file, false)) {
    return Failed(ReplaceStep::Flush);
  }
  const int fd = replacement.fd;
  replacement.fd = -1;
  if (::_close(fd) != 0) {
    return {ReplaceStep::Flush, errno};
  }
  // The caller has closed the source: no file can be renamed over while it is open.
  const std::wstring from = Widen(replacement.path);
  const std::wstring to = Widen(source.path);
  if (!::MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_ACCESS_DENIED && HeldByAnother(to)) {
      return {ReplaceStep::Rename, EACCES, HELD_OPEN};  // opened by another since the check
    }
    return {ReplaceStep::Rename, ErrnoOf(error)};
  }
  replacement.path.clear();
  // MOVEFILE_WRITE_THROUGH returns once the rename is on the disk: nothing more to flush.
  return {};
}

void DiscardReplacement(Replacement& replacement) {
  if (replacement.fd >= 0) {
    ::_close(replacement.fd);  // the file marked for deletion goes with its handle
    replacement.fd = -1;
  }
  if (!replacement.path.empty()) {
    // Unmarked by a commit that failed at the rename.
    (void)::DeleteFileW(Widen(replacement.path).c_str());
    replacement.path.clear();
  }
}

}  // namespace kvconvert
