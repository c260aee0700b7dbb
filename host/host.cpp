#include "host.h"

#include <cstring>

namespace kvhost {
namespace {

constexpr char WINDOW_CLASS[] = "KvFilterHostWindow";

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  } else if (message == HOST_QUERY_MESSAGE) {
    auto* answers = reinterpret_cast<HostAnswers*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (answers != nullptr) {
      answers->queries.push_back(wParam);
      if (wParam == HOST_QUERY_TABWIDTH) {
        return answers->tabWidth;
      }
      if (wParam == HOST_QUERY_STARTCOLUMN) {
        return answers->startColumn;
      }
    }
    return 0;
  }
  return ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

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
    library.module = nullptr;
    return false;
  }
  library.table = enumerate();
  library.version = version();
  return true;
}

std::vector<const FilterEntry*> FilterEntries(const FilterLibrary& library) {
  std::vector<const FilterEntry*> entries;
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
      return ProcAddress<FilterFunction>(library.module, entry->functionName);
    }
  }
  return nullptr;
}

std::string DefaultLibraryPath() {
  char path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length < MAX_PATH ? length : 0);
  const std::size_t slash = folder.find_last_of("\\/");
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  return folder + "KvFilter.kvf";
}

std::string ToUtf8(const char* text, UINT codePage) {
  const int wideLength = ::MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
  if (wideLength <= 0) {
    return text;
  }
  std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
  ::MultiByteToWideChar(codePage, 0, text, -1, wide.data(), wideLength);
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) {
    return text;
  }
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), length, nullptr, nullptr);
  utf8.resize(static_cast<std::size_t>(length) - 1);
  return utf8;
}

}  // namespace kvhost
