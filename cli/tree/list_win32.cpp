// The file listing's system calls on Windows: folders read with FindFirstFileExW under their
// full "\\?\" path, so that no length limit applies, with every reparse point that stands for
// another name (symbolic links, junctions) left alone; and git.exe, when the PATH has it,
// started with CreateProcessW and read through pipes.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "system/win32.h"
#include "tree/list.h"
#include "tree/list_system.h"

namespace kvconvert {

class Directory {
 public:
  explicit Directory(std::wstring path) : path_(std::move(path)) {}
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;  // full, "\\?\"-prefixed
};

void DirectoryCloser::operator()(Directory* directory) const noexcept { delete directory; }

namespace {

std::string Reason(DWORD error) { return std::strerror(ErrnoOf(error)); }

std::wstring Joined(const std::wstring& dir, const std::wstring& name) {
  return dir.empty() || dir.back() == L'\\' ? dir + name : dir + L'\\' + name;
}

// The full form of `path` that the system takes at any length.
std::wstring LongPath(const std::wstring& path) {
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) {
    return path;
  }
  std::wstring full(size, L'\0');
  const DWORD length = ::GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  full.resize(std::min<DWORD>(length, size));
  if (full.starts_with(L"\\\\?\\")) {
    return full;
  }
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);
  }
  return L"\\\\?\\" + full;
}

// FindFirstFileExW reads these as wildcards: no name on disk holds one.
bool HasWildcard(const std::wstring& name) {
  return name.find_first_of(L"*?<>\"") != std::wstring::npos;
}

EntryKind KindOf(const WIN32_FIND_DATAW& found) {
  // dwReserved0 holds the reparse point's tag; one that stands for another name is a link.
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
      IsReparseTagNameSurrogate(found.dwReserved0)) {
    return EntryKind::symlink;
  }
  if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EntryKind::directory;
  }
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::other
                                                               : EntryKind::regular;
}

// What the one entry `path` is, found as a listing finds it (a link not followed).
bool Find(const std::wstring& path, WIN32_FIND_DATAW& found) {
  const HANDLE search =
      ::FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    return false;
  }
  ::FindClose(search);
  return true;
}

}  // namespace

DirectoryPtr OpenDirectory(const std::string& path, std::string& error) {
  const std::wstring full = LongPath(Widen(path));
  const DWORD attributes = ::GetFileAttributesW(full.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = Reason(::GetLastError());
    return nullptr;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    error = std::strerror(ENOTDIR);
    return nullptr;
  }
  return DirectoryPtr(new Directory(full));
}

DirectoryPtr OpenSubdirectory(const Directory& parent, const std::string& name, bool /*toRead*/,
                              std::string& error) {
  const std::wstring wide = Widen(name);
  const std::wstring path = Joined(parent.path(), wide);
  WIN32_FIND_DATAW found;
  if (HasWildcard(wide) || !Find(path, found)) {
    error = Reason(HasWildcard(wide) ? ERROR_INVALID_NAME : ::GetLastError());
    return nullptr;
  }
  switch (KindOf(found)) {
    case EntryKind::directory:
      return DirectoryPtr(new Directory(path));
    case EntryKind::symlink:
      error = std::strerror(ELOOP);
      return nullptr;
    default:
      error = std::strerror(ENOTDIR);
      return nullptr;
  }
}

bool ReadEntries(Directory& directory, std::vector<Entry>& entries, std::string& error) {
  entries.clear();
  WIN32_FIND_DATAW found;
  const HANDLE search =
      ::FindFirstFileExW(Joined(directory.path(), L"*").c_str(), FindExInfoBasic, &found,
                         FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_FILE_NOT_FOUND) {
      return true;  // a drive's root with nothing on it
    }
    error = Reason(failure);
    return false;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      entries.push_back({Narrow(name), KindOf(found)});
    }
  } while (::FindNextFileW(search, &found));
  const DWORD failure = ::GetLastError();
  ::FindClose(search);
  if (failure != ERROR_NO_MORE_FILES) {
    error = Reason(failure);
    return false;
  }
  return true;
}

std::optional<EntryKind> KindAt(const Directory& directory, const std::string& name) {
  const std::wstring wide = Widen(name);
  WIN32_FIND_DATAW found;
  if (HasWildcard(wide) || !Find(Joined(directory.path(), wide), found)) {
    return std::nullopt;
  }
  return KindOf(found);
}

char SeparatorFor(const std::string& operand) {
  const std::size_t last = operand.find_last_of("/\\");
  return last != std::string::npos && operand[last] == '\\' ? '\\' : '/';
}

bool IsDirectory(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

namespace {

// git.exe in a folder the PATH names. Only full folder names are searched: a relative one
// (".") would let the directory being listed, perhaps a cloned repository, supply the program.
std::wstring FindGit() {
  const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) {
    return {};
  }
  std::wstring path(size, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::wstring folders;
  for (std::size_t start = 0; start <= path.size();) {
    std::size_t end = path.find(L';', start);
    if (end == std::wstring::npos) {
      end = path.size();
    }
    std::wstring folder = path.substr(start, end - start);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    const bool full = folder.starts_with(L"\\\\") || (folder.size() >= 3 && folder[1] == L':' &&
                                                      (folder[2] == L'\\' || folder[2] == L'/'));
    if (full) {
      folders += (folders.empty() ? L"" : L";") + folder;
    }
    start = end + 1;
  }
  if (folders.empty()) {
    return {};
  }
  std::wstring found(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::SearchPathW(folders.c_str(), L"git.exe", nullptr,
                                       static_cast<DWORD>(found.size()), found.data(), nullptr);
    if (length == 0) {
      return {};
    }
    if (length < found.size()) {
      found.resize(length);
      return found;
    }
    found.resize(length);
  }
}

// One argument as the C runtime's parsing of a command line gives it back: quoted when it has
// a blank or a quote; backslashes doubled where they come before a quote, the closing one too.
std::wstring Quoted(const std::wstring& argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    return argument;
  }
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');
  return quoted + L'"';
}

bool Removed(const wchar_t* variable) {
  return std::any_of(std::begin(GIT_VARIABLES_REMOVED), std::end(GIT_VARIABLES_REMOVED),
                     [variable](const char* name) {
                       const std::size_t length = std::strlen(name);
                       for (std::size_t i = 0; i < length; ++i) {
                         if (std::towupper(variable[i]) != static_cast<wchar_t>(name[i])) {
                           return false;
                         }
                       }
                       return variable[length] == L'=';
                     });
}

// The environment git is given: this one's, but for the variables removed, and LC_ALL=C.
std::wstring GitEnvironment() {
  std::wstring block;
  wchar_t* const strings = ::GetEnvironmentStringsW();
  for (const wchar_t* variable = strings; variable != nullptr && *variable != L'\0';
       variable += std::wcslen(variable) + 1) {
    if (!Removed(variable)) {
      block.append(variable, std::wcslen(variable) + 1);
    }
  }
  if (strings != nullptr) {
    ::FreeEnvironmentStringsW(strings);
  }
  block.append(L"LC_ALL=C", 9);  // NUL included
  block += L'\0';
  return block;
}

void ReadPipe(HANDLE pipe, const OutputPiece& into) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    into(buffer, got);
  }
}

struct Handle {
  HANDLE handle = INVALID_HANDLE_VALUE;
  Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }
  void Close() {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
      ::CloseHandle(handle);
    }
    handle = INVALID_HANDLE_VALUE;
  }
};

// A pipe whose reading end stays here and whose writing end the child inherits.
bool MakePipe(Handle& reading, Handle& writing) {
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return ::CreatePipe(&reading.handle, &writing.handle, &inherited, 0) &&
         ::SetHandleInformation(reading.handle, HANDLE_FLAG_INHERIT, 0);
}

}  // namespace

ProgramResult RunGit(const std::string& dir, const std::vector<std::string>& args,
                     const OutputPiece& out) {
  ProgramResult result;
  const std::wstring git = FindGit();
  if (git.empty()) {
    return result;  // not started: no git on the PATH
  }
  result.started = true;
  std::wstring command = Quoted(git) + L" -C " + Quoted(Widen(dir));
  for (const std::string& arg : args) {
    command += L' ' + Quoted(Widen(arg));
  }
  std::wstring environment = GitEnvironment();
  Handle outRead;
  Handle outWrite;
  Handle errRead;
  Handle errWrite;
  Handle input;
  SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  input.handle = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  if (!MakePipe(outRead, outWrite) || !MakePipe(errRead, errWrite) ||
      input.handle == INVALID_HANDLE_VALUE) {
    result.err = "cannot run git: " + Reason(::GetLastError());
    return result;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.handle;
  startup.hStdOutput = outWrite.handle;
  startup.hStdError = errWrite.handle;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(git.c_str(), command.data(), nullptr, nullptr, TRUE,
                        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW, environment.data(), nullptr,
                        &startup, &process)) {
    result.err = "cannot run " + Narrow(git) + ": " + Reason(::GetLastError());
    return result;
  }
  ::CloseHandle(process.hThread);
  // Only the child holds the writing ends now, so that each pipe ends when git does.
  outWrite.Close();
  errWrite.Close();
  input.Close();
  std::string& err = result.err;
  std::thread errors(
      ReadPipe, errRead.handle,
      OutputPiece([&err](const char* data, std::size_t size) { err.append(data, size); }));
  ReadPipe(outRead.handle, out);
  errors.join();
  ::WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  result.status = ::GetExitCodeProcess(process.hProcess, &status) ? static_cast<int>(status) : -1;
  ::CloseHandle(process.hProcess);
  return result;
}

}  // namespace kvconvert
