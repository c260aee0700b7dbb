#include "system/win32.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>

namespace kvconvert {

int ErrnoOf(unsigned long error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) {
    return {};
  }
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)), L'\0');
  (void)::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
  (void)::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

namespace {

bool HasWildcard(const std::wstring& name) {
  return name.find_first_of(L"*?") != std::wstring::npos;
}

// The order `dir` shows: letter case aside first, then by code unit so that the order is total.
bool NameBefore(const std::wstring& a, const std::wstring& b) {
  const int folded = ::CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE);
  return folded != CSTR_EQUAL ? folded == CSTR_LESS_THAN : a < b;
}

// The names that `pattern` matches in its folder, sorted; none when it matches nothing.
std::vector<std::wstring> Matches(const std::wstring& pattern) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    return names;
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") {
      names.push_back(name);
    }
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  std::sort(names.begin(), names.end(), NameBefore);
  return names;
}

}  // namespace

std::vector<std::string> ExpandWildcards(char* const* names, int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    const std::wstring name = Widen(names[i]);
    // Only the last component is a pattern, as in every Windows program's expansion.
    const std::size_t cut = name.find_last_of(L"\\/:");
    const std::size_t start = cut == std::wstring::npos ? 0 : cut + 1;
    const std::vector<std::wstring> matches =
        HasWildcard(name.substr(start)) ? Matches(name) : std::vector<std::wstring>{};
    if (matches.empty()) {
      files.emplace_back(names[i]);
      continue;
    }
    const std::string folder = Narrow(name.substr(0, start));
    for (const std::wstring& match : matches) {
      files.push_back(folder + Narrow(match));
    }
  }
  return files;
}

int OpenInput(const char* name) {
  const std::wstring wide = Widen(name);
  // No file has a wildcard in its name: this one is a pattern that matched nothing.
  if (HasWildcard(wide)) {
    errno = ENOENT;
    return -1;
  }
  const int fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd < 0 && errno == EACCES) {
    // The system refuses to open a folder as a file; say what it is, as POSIX read does.
    const DWORD attributes = ::GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      errno = EISDIR;
    }
  }
  return fd;
}

void* HandleOf(int fd) {
  // The C runtime gives the handle as a number.
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));  // NOLINT(performance-no-int-to-ptr)
}

bool WriteConsoleText(int fd, const std::string& text) {
  const HANDLE handle = HandleOf(fd);
  DWORD mode = 0;
  if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) {
    return false;
  }
  const std::wstring wide = Widen(text);
  DWORD written = 0;
  (void)::WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
  return true;
}

}  // namespace kvconvert
