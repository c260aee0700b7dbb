// kvpad: a windowed stand-in for the Korvanel editor. It opens a file as bytes, shows it as
// Shift-JIS text with tab stops at the chosen width, and applies the library's filters to the
// selection from a Filter menu built from the library's table, the way the editor offers them.
#include <windows.h>

#include <cstdlib>
#include <string>

#include "common/parse_number.h"
#include "host.h"
#include "kvpad_window.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_LIBRARY = 4;

constexpr wchar_t USAGE[] =
    L"Usage: kvpad [OPTIONS] [FILE]\n"
    L"\n"
    L"Opens FILE (its bytes, read as Shift-JIS text) in a window whose Filter menu applies\n"
    L"KvFilter.kvf's filters to the selection, as the Korvanel editor does.\n"
    L"\n"
    L"Options:\n"
    L"  -t, --tab-width N      tab width, from 1 (default 4; the View menu has 2, 4 and 8)\n"
    L"      --language LANG    language of the filter titles: en or ja (default: the user's)\n"
    L"      --select START:END select bytes START to END (offsets from 0) once FILE is open\n"
    L"      --apply FILTER     then apply FILTER (ToSpace, ToTab or ToTabStrict) to them\n"
    L"  -l, --library PATH     filter library to load (default: KvFilter.kvf beside kvpad.exe)\n"
    L"  -h, --help             show this help\n"
    L"\n"
    L"Exit status: 0 closed; 2 bad command line; 4 the library cannot be loaded or has no\n"
    L"such filter.\n";

// To standard error when the program has one (started from a shell), else in a box.
void Tell(const std::wstring& message, bool error) {
  const HANDLE handle = ::GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) {
    // The count includes the terminating NUL. If the conversion fails, the string still gets one
    // character, so that pop_back below has something to remove in either case.
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, message.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(length > 0 ? static_cast<std::size_t>(length) : 1U, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, message.c_str(), -1, utf8.data(), length, nullptr, nullptr);
    utf8.pop_back();
    DWORD written = 0;
    // A handle that exists but cannot be written to falls through to the message box, so the
    // message is not lost.
    if (::WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr)) {
      return;
    }
  }
  ::MessageBoxW(nullptr, message.c_str(), L"kvpad", MB_OK | (error ? MB_ICONERROR : 0U));
}

int Fail(const std::wstring& message, int status) {
  Tell(L"kvpad: " + message + L"\n", true);
  return status;
}

// Narrows arguments for the calls that take char text. A character from 0x80 up becomes '?', so a
// full-width 4 cannot pass for the digit 4.
std::string Ascii(const std::wstring& text) {
  std::string ascii;
  for (const wchar_t c : text) {
    ascii.push_back(c < 0x80 ? static_cast<char>(c) : '?');
  }
  return ascii;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  kvpad::PadOptions options;
  options.quitOnDestroy = true;
  std::wstring libraryPath;
  std::wstring filePath;
  std::wstring filterName;
  bool select = false;
  long long selectStart = 0;
  long long selectEnd = 0;

  for (int i = 1; i < argc; ++i) {
    const std::wstring arg = argv[i];
    const wchar_t* value = i + 1 < argc ? argv[i + 1] : nullptr;
    // The tail of the error messages, quoting what stood in the value's place; empty when the
    // option was the last argument.
    const std::wstring shown = value != nullptr ? L", not \"" + std::wstring(value) + L"\"" : L"";
    if (arg == L"-h" || arg == L"--help") {
      Tell(USAGE, false);
      return 0;
    }
    if (arg == L"-t" || arg == L"--tab-width") {
      long long width = 0;
      // Null is tested first because Ascii takes a wstring, which must not be built from a null
      // pointer.
      if (value == nullptr || !kvtools::ParseNumber(Ascii(value).c_str(), 1, INT32_MAX, width)) {
        return Fail(arg + L" needs a whole number from 1 to 2147483647" + shown, EXIT_USAGE);
      }
      options.tabWidth = static_cast<std::int32_t>(width);
      ++i;
    } else if (arg == L"--language") {
      // A missing value becomes an empty string, which is neither language and so is refused by
      // the same test.
      const std::wstring language = value != nullptr ? value : L"";
      if (language != L"en" && language != L"ja") {
        return Fail(arg + L" needs en or ja" + shown, EXIT_USAGE);
      }
      options.language = language == L"ja" ? kvpad::Language::Japanese : kvpad::Language::English;
      ++i;
    } else if (arg == L"--select") {
      const std::string range = value != nullptr ? Ascii(value) : std::string();
      const std::size_t colon = range.find(':');
      // "3:10" splits at index 1 into "3" and "10". The colon is checked first because the substr
      // calls depend on its position. Equal offsets are accepted and mean an empty selection,
      // while "10:3" is refused.
      if (colon == std::string::npos ||
          !kvtools::ParseNumber(range.substr(0, colon).c_str(), 0, INT32_MAX, selectStart) ||
          !kvtools::ParseNumber(range.substr(colon + 1).c_str(), 0, INT32_MAX, selectEnd) ||
          selectEnd < selectStart) {
        return Fail(arg + L" needs START:END, byte offsets with START <= END" + shown, EXIT_USAGE);
      }
      select = true;
      ++i;
    } else if (arg == L"--apply") {
      if (value == nullptr) {
        return Fail(arg + L" needs a filter's name", EXIT_USAGE);
      }
      // Only stored here; the name can be checked once the library's table has been read.
      filterName = value;
      ++i;
    } else if (arg == L"-l" || arg == L"--library") {
      if (value == nullptr) {
        return Fail(arg + L" needs a path", EXIT_USAGE);
      }
      libraryPath = value;
      ++i;
    } else if (arg.size() > 1 && arg[0] == L'-') {
      return Fail(L"unknown option " + arg + L" (see kvpad --help)", EXIT_USAGE);
    } else if (filePath.empty()) {
      filePath = arg;
    } else {
      return Fail(L"one file at most (see kvpad --help)", EXIT_USAGE);
    }
  }

  kvhost::FilterLibrary library;
  std::string error;
  std::wstring wideError;
  const std::string path = libraryPath.empty() ? kvhost::DefaultLibraryPath() : Ascii(libraryPath);
  if (!kvhost::LoadFilterLibrary(path, library, error)) {
    // The message contains the path as narrow text for the ANSI system calls, so it is widened
    // from the ANSI code page.
    kvhost::ToWide(error.c_str(), CP_ACP, wideError);
    return Fail(wideError, EXIT_LIBRARY);
  }
  // Zero stands for no filter to apply. The name is resolved before the window is created, so a
  // wrong one ends the program with status 4 and no window appears.
  WORD filterCommand = 0;
  if (!filterName.empty()) {
    std::wstring known;
    const auto entries = kvhost::FilterEntries(library);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Declared inside the loop so that a name that fails to convert is left empty instead of
      // keeping the previous entry's.
      std::wstring name;
      kvhost::ToWide(entries[i]->functionName, CP_ACP, name);
      if (name == filterName) {
        // The command is the first filter identifier plus the entry's index in the table, so the
        // third entry gets ID_FILTER_FIRST + 2. This relies on the window numbering its filter
        // commands in the same order.
        filterCommand = static_cast<WORD>(kvpad::ID_FILTER_FIRST + i);
      }
      known += (known.empty() ? L"" : L", ") + name;
    }
    if (filterCommand == 0) {
      return Fail(L"no filter named \"" + filterName + L"\" (the library has " + known + L")",
                  EXIT_LIBRARY);
    }
  }

  const HWND window = kvpad::CreatePadWindow(library, options);
  if (window == nullptr) {
    return Fail(L"cannot create the window: " + kvhost::SystemMessageWide(::GetLastError()),
                EXIT_LIBRARY);
  }
  // SendMessageW returns only after the window has handled the message. The order is therefore
  // fixed: the file is opened, then the selection made, then the filter applied, and the path's
  // pointer is needed only during the call.
  if (!filePath.empty()) {
    ::SendMessageW(window, kvpad::KVPAD_OPEN, 0, reinterpret_cast<LPARAM>(filePath.c_str()));
  }
  // Both offsets were limited to INT32_MAX during parsing, so they fit the message parameters even
  // in a 32-bit build.
  if (select) {
    ::SendMessageW(window, kvpad::KVPAD_SELECT_BYTES, static_cast<WPARAM>(selectStart),
                   static_cast<LPARAM>(selectEnd));
  }
  ::ShowWindow(window, SW_SHOWDEFAULT);
  ::UpdateWindow(window);
  // The form in which a menu choice arrives: the command in the low word, 0 in the high word and
  // no control handle. It is sent after the window has been shown and painted.
  if (filterCommand != 0) {
    ::SendMessageW(window, WM_COMMAND, filterCommand, 0);
  }
  MSG message;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error. Comparing with 0 ends the loop on both,
  // where a plain truth test would go on after an error.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
