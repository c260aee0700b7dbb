/*
 * Plays the editor for a filter library: it loads the library, walks its table to the exported
 * filter functions, and creates a window whose procedure answers their queries. LoadFilterLibrary
 * has to succeed before FilterEntries and FindFilter have a table to walk, and the module stays
 * loaded afterwards because the functions found live inside it. The window keeps a pointer to the
 * caller's HostAnswers, so replies use its current values and queries are logged there. The
 * remaining helpers convert text between code pages and UTF-16, word system errors and read a
 * handle to its end.
 */
#include "host.h"

#include <cstring>

namespace kvhost {
namespace {

constexpr char WINDOW_CLASS[] = "KvFilterHostWindow";

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    // WM_NCCREATE carries the pointer given to CreateWindowExA, and storing it in the window's
    // user data makes it reachable from later messages. The message still goes on to
    // DefWindowProcA, whose nonzero result lets the creation continue.
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == HOST_QUERY_MESSAGE) {
    auto* answers = reinterpret_cast<HostAnswers*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    return answers != nullptr ? AnswerHostQuery(*answers, wParam) : 0;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT AnswerHostQuery(HostAnswers& answers, WPARAM query) {
  // Recorded before it is matched, so a query that is neither of the two below also shows in the
  // list, though it gets 0.
  answers.queries.push_back(query);
  if (query == HOST_QUERY_TABWIDTH) {
    return answers.tabWidth;
  }
  if (query == HOST_QUERY_STARTCOLUMN) {
    return answers.startColumn;
  }
  return 0;
}

HWND CreateHostWindow(HostAnswers& answers) {
  const HINSTANCE instance = ::GetModuleHandleA(nullptr);
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = HostWindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = WINDOW_CLASS;
  // Registering again from another thread fails harmlessly with ERROR_CLASS_ALREADY_EXISTS.
  ::RegisterClassExA(&windowClass);
  // A hidden top-level window, like the editor's own; without a display only a message-only
  // window can be had, which still answers the queries.
  for (const HWND parent : {static_cast<HWND>(nullptr), HWND_MESSAGE}) {
    const HWND window =
        ::CreateWindowExA(0, WINDOW_CLASS, "KvFilter host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                          CW_USEDEFAULT, 320, 200, parent, nullptr, instance, &answers);
    if (window != nullptr) {
      return window;
    }
  }
  return nullptr;
}

bool LoadFilterLibrary(const std::string& path, FilterLibrary& library, std::string& error) {
  library.module = ::LoadLibraryA(path.c_str());
  if (library.module == nullptr) {
    error = "cannot load " + path + " (error " + std::to_string(::GetLastError()) + ")";
    return false;
  }
  using EnumFunction = FilterEntry* (*)();
  using VersionFunction = DWORD (*)();
  const auto enumerate = ProcAddress<EnumFunction>(library.module, "EnumKorvanelFilter");
  const auto version = ProcAddress<VersionFunction>(library.module, "KorvanelFilterGetVersion");
  if (enumerate == nullptr || version == nullptr) {
    error = path + " is not a filter library (no EnumKorvanelFilter or KorvanelFilterGetVersion)";
    ::FreeLibrary(library.module);
    // Cleared so that the caller's struct does not keep the handle just freed.
    library.module = nullptr;
    return false;
  }
  library.table = enumerate();
  library.version = version();
  return true;
}

std::vector<const FilterEntry*> FilterEntries(const FilterLibrary& library) {
  std::vector<const FilterEntry*> entries;
  // A null table, as in a FilterLibrary that was never loaded, gives an empty list.
  for (const FilterEntry* entry = library.table; entry != nullptr && entry->entrySize != 0;
       ++entry) {
    entries.push_back(entry);
    if (entries.size() == 256) {
      break;
    }
  }
  return entries;
}

FilterFunction FindFilter(const FilterLibrary& library, const std::string& name) {
  for (const FilterEntry* entry : FilterEntries(library)) {
    if (entry->functionName != nullptr && name == entry->functionName) {
      // The table supplies only the name; the address comes from the module's exports. An entry
      // whose function is not exported therefore gives null, just as an unknown name does.
      return ProcAddress<FilterFunction>(library.module, entry->functionName);
    }
  }
  return nullptr;
}

bool IsLeadByteSystem(std::uint16_t codePage, std::uint8_t byte) {
  return ::IsDBCSLeadByteEx(codePage, byte) != FALSE;
}

std::string DefaultLibraryPath() {
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut short, and 0 means failure. Both leave the folder
  // empty, so the result is the bare file name, which LoadLibraryA looks for along its search
  // path.
  std::string folder(path, length < MAX_PATH ? length : 0);
  const std::size_t slash = folder.find_last_of("\\/");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  return folder + "KvFilter.kvf";
}

bool ToWide(const char* text, UINT codePage, std::wstring& wide) {
  const int length = ::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (length <= 0) {
    return false;
  }
  wide.assign(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(codePage, 0, text, -1, wide.data(), length);
  // With an input length of -1 the count includes the terminating NUL: "abc" gives 4, and the
  // string is cut back to 3.
  wide.resize(static_cast<std::size_t>(length) - 1);
  return true;
}

namespace {

std::string Narrow(const std::wstring& wide, UINT codePage) {
  const int length =
      ::WideCharToMultiByte(codePage, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return std::string();
  }
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(codePage, 0, wide.c_str(), -1, narrow.data(), length, nullptr, nullptr);
  narrow.resize(static_cast<std::size_t>(length) - 1);
  return narrow;
}

}  // namespace

std::string ToUtf8(const char* text, UINT codePage) {
  std::wstring wide;
  if (!ToWide(text, codePage, wide)) {
    return text;
  }
  std::string utf8 = Narrow(wide, CP_UTF8);
  // An empty result from text that was not empty means the conversion failed; the original bytes
  // are better than nothing.
  return utf8.empty() && !wide.empty() ? std::string(text) : utf8;
}

std::wstring SystemMessageWide(DWORD error) {
  wchar_t* text = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  ::LocalFree(text);
  // System messages usually end in a period and CR LF, which would separate the text from the code
  // appended below.
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.')) {
    message.pop_back();
  }
  return message + L" (error " + std::to_wstring(error) + L")";
}

std::string SystemMessage(DWORD error) { return Narrow(SystemMessageWide(error), CP_ACP); }

bool ReadToEnd(HANDLE file, std::string& bytes, DWORD& error) {
  std::string buffer(1 << 16, '\0');
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      error = ::GetLastError();
      return error == ERROR_BROKEN_PIPE;  // the end of a pipe
    }
    // A read that succeeds with no bytes is the end of a file.
    if (got == 0) {
      return true;
    }
    bytes.append(buffer.data(), got);
  }
}

}  // namespace kvhost
