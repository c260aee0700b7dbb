// kvhost: a stand-in for the Korvanel editor. It loads KvFilter.kvf the way the editor does,
// answers the library's queries with the tab width and start column given on the command line,
// applies one filter to a file and writes the result block's text to standard output.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/parse_number.h"
#include "host.h"
#include "kvfilter_version.h"

namespace {

constexpr int EXIT_NO_RESULT = 1;
constexpr int EXIT_USAGE = 2;
// Also the status when the listing or the result cannot be written to standard output.
constexpr int EXIT_INPUT = 3;
// Also the status when the editor window cannot be created.
constexpr int EXIT_LIBRARY = 4;

// The option names are spelled again in main's parsing loop, and the exit statuses repeat the
// constants above, so a change to either has to be made in both places.
constexpr char USAGE[] =
    "Usage: kvhost [OPTIONS] FILTER [FILE]\n"
    "       kvhost [--library PATH] --list\n"
    "\n"
    "Plays the Korvanel editor for KvFilter.kvf: loads the library, finds FILTER in its\n"
    "filter table, answers the filter's queries for the tab width and the start column,\n"
    "applies it to FILE (standard input when FILE is absent or \"-\") and writes the\n"
    "result to standard output. Bytes pass unchanged in both directions (no CR/LF\n"
    "translation).\n"
    "\n"
    "FILTER is a filter's function name: ToSpace, ToTab or ToTabStrict (see --list).\n"
    "\n"
    "Options:\n"
    "  -t, --tab-width N      tab width the editor reports (default 4)\n"
    "  -c, --start-column N   display column at which the text starts (default 0)\n"
    "  -p, --code-page N      code page of the text, 0 to 65535 (default 932, Shift-JIS)\n"
    "  -l, --library PATH     filter library to load (default: KvFilter.kvf beside kvhost.exe)\n"
    "      --trace            report each query the filter sends, on standard error\n"
    "      --time             report on standard error how long the filter call took, and\n"
    "                         how long allocating and touching a block of the result's\n"
    "                         size takes, the least any filter can spend\n"
    "      --list             print the filter table and the interface version\n"
    "  -h, --help             show this help\n"
    "      --version          show the version\n"
    "\n"
    "N may be negative for -t and -c, to see what the library does with such answers.\n"
    "\n"
    "Exit status: 0 done; 1 the filter returned no result block (allocation refused);\n"
    "2 bad command line; 3 the input cannot be read or holds a NUL byte; 4 the library\n"
    "cannot be loaded or has no such filter.\n";

void Fail(const std::string& message) { std::fprintf(stderr, "kvhost: %s\n", message.c_str()); }

// The flush is part of the test: fwrite may only have filled the buffer, and a full disk or a
// closed pipe then shows when the bytes leave it.
bool WriteAll(const char* data, std::size_t size) {
  return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
}

// The whole file, or standard input for "-", read with the system's own calls so that no byte
// is translated.
bool ReadInput(const std::string& path, std::string& text) {
  const bool standardInput = path == "-";
  const std::string name = standardInput ? std::string("standard input") : path;
  if (!standardInput) {
    // CreateFileA refuses a directory with a mere access error, so directories are recognised
    // first to give a clearer message. If the attributes cannot be had, the open below goes ahead
    // and reports the reason.
    const DWORD attributes = ::GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      Fail(name + " is a directory");
      return false;
    }
  }
  const HANDLE file = standardInput
                          ? ::GetStdHandle(STD_INPUT_HANDLE)
                          : ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA signals failure with INVALID_HANDLE_VALUE, while GetStdHandle gives null when the
  // process has no standard input, so both are tested.
  if (file == INVALID_HANDLE_VALUE || file == nullptr) {
    Fail("cannot open " + name + ": " + kvhost::SystemMessage(::GetLastError()));
    return false;
  }
  LARGE_INTEGER size{};
  // The size only saves reallocations while the text is appended. When it is unknown, as for
  // standard input, the string simply grows as the bytes arrive.
  if (!standardInput && ::GetFileSizeEx(file, &size) && size.QuadPart > 0) {
    text.reserve(static_cast<std::size_t>(size.QuadPart) + 1);
  }
  // ReadToEnd stores the system's code here at once, because CloseHandle may replace the last
  // error before the message is put together.
  DWORD error = 0;
  const bool failed = !kvhost::ReadToEnd(file, text, error);
  if (!standardInput) {
    ::CloseHandle(file);
  }
  if (failed) {
    Fail("cannot read " + name + ": " + kvhost::SystemMessage(error));
    return false;
  }
  // The filter gets a bare pointer without a length. A text such as "ab", NUL, "c" would reach it
  // as "ab", so it is refused here with offset 2.
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    Fail(name + " holds a NUL byte at offset " + std::to_string(nul) +
         "; the editor's text ends at its first NUL, so it cannot be filtered whole");
    return false;
  }
  return true;
}

// Milliseconds between two readings of the performance counter.
double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency{};
  ::QueryPerformanceFrequency(&frequency);
  // The counter's ticks are scaled to milliseconds in floating point, so fractions survive: 25,000
  // ticks at 10,000,000 per second give 2.5 ms.
  return static_cast<double>(to.QuadPart - from.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

// How long a moveable block of `size` bytes takes to allocate, lock and write one byte per page
// into: every filter pays this for its result block, so no filter can be faster. False when the
// system refuses the block.
bool AllocationFloor(SIZE_T size, double& milliseconds) {
  SYSTEM_INFO system{};
  ::GetSystemInfo(&system);
  LARGE_INTEGER start{};
  LARGE_INTEGER end{};
  ::QueryPerformanceCounter(&start);
  const HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, size);
  // The volatile pointer keeps the compiler from dropping writes whose values are never read. A
  // refused allocation or a failed lock both leave it null.
  auto* bytes = block != nullptr ? static_cast<volatile char*>(::GlobalLock(block)) : nullptr;
  if (bytes != nullptr) {
    // One write is enough to make the system supply a whole page. With pages of 4,096 bytes, a
    // block of 10,000 is touched at offsets 0, 4,096 and 8,192.
    for (SIZE_T offset = 0; offset < size; offset += system.dwPageSize) {
      bytes[offset] = 0;
    }
  }
  ::QueryPerformanceCounter(&end);
  // The end was read before the unlock and the free, so neither counts towards the floor.
  milliseconds = Milliseconds(start, end);
  if (bytes != nullptr) {
    ::GlobalUnlock(block);
  }
  // Tested apart from the pointer, so a block that was allocated but could not be locked is still
  // freed.
  if (block != nullptr) {
    ::GlobalFree(block);
  }
  return bytes != nullptr;
}

// The --time report, taken while the result block is still held so that the floor's block
// gets fresh pages as the filter's did.
void ReportTime(const std::string& filterName, double filterMilliseconds, HGLOBAL block) {
  if (block == nullptr) {
    std::fprintf(stderr, "kvhost: time: %s %.3f ms, no result block\n", filterName.c_str(),
                 filterMilliseconds);
    return;
  }
  // The block's own size, which can be larger than the text in it, so that the floor measures an
  // allocation comparable to the filter's.
  const SIZE_T size = ::GlobalSize(block);
  double floorMilliseconds = 0;
  if (!AllocationFloor(size, floorMilliseconds)) {
    std::fprintf(stderr,
                 "kvhost: time: %s %.3f ms; a second block of %llu bytes for the floor was "
                 "refused\n",
                 filterName.c_str(), filterMilliseconds, static_cast<unsigned long long>(size));
    return;
  }
  std::fprintf(stderr, "kvhost: time: %s %.3f ms; allocating and touching %llu bytes %.3f ms\n",
               filterName.c_str(), filterMilliseconds, static_cast<unsigned long long>(size),
               floorMilliseconds);
}

int ListFilters(const kvhost::FilterLibrary& library, const std::string& path) {
  // The high 16 bits of the version are printed as the major number and the low 16 as the minor:
  // 0x00010002 reads 1.2.
  std::string listing = path + "\ninterface version " + std::to_string(library.version >> 16) +
                        "." + std::to_string(library.version & 0xFFFFU) + "\n\n";
  for (const FilterEntry* entry : kvhost::FilterEntries(library)) {
    char line[512];
    // The Japanese title is converted from code page 932 to UTF-8 for the console. It comes last
    // in the row, so its varying byte length cannot shift another column.
    std::snprintf(line, sizeof line, "%-12s %c  %-28s %s\n", entry->functionName,
                  static_cast<char>(entry->keyLetter), entry->titleEnglish,
                  kvhost::ToUtf8(entry->titleJapanese, 932).c_str());
    listing += line;
  }
  return WriteAll(listing.data(), listing.size()) ? 0 : EXIT_INPUT;
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdin), _O_BINARY);
  // Has to happen before any output. In text mode the C library would write each LF as CR LF, so
  // "a\n" would leave as three bytes instead of two.
  _setmode(_fileno(stdout), _O_BINARY);

  kvhost::HostAnswers answers;
  long long codePage = 932;
  std::string libraryPath = kvhost::DefaultLibraryPath();
  std::string filterName;
  std::string inputPath;
  bool list = false;
  bool trace = false;
  bool timing = false;
  int positional = 0;

  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // The argument after this one, or null at the end of the line. An option that takes a value
    // checks it and then advances i once more, so that the value is not parsed again as an option
    // or a name.
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long long number = 0;
    // Help and version end the program on the spot: arguments before them have already been
    // checked, while later ones are not looked at.
    if (arg == "-h" || arg == "--help") {
      std::fputs(USAGE, stdout);
      return 0;
    }
    if (arg == "--version") {
      std::fputs("kvhost (KvFilter) " KVFILTER_VERSION_STRING "\n", stdout);
      return 0;
    }
    if (arg == "--list") {
      list = true;
    } else if (arg == "--trace") {
      trace = true;
    } else if (arg == "--time") {
      timing = true;
    } else if (arg == "-t" || arg == "--tab-width" || arg == "-c" || arg == "--start-column") {
      if (!kvtools::ParseNumber(value, INT32_MIN, INT32_MAX, number)) {
        Fail(arg + " needs a whole number from -2147483648 to 2147483647" +
             (value != nullptr ? std::string(", not \"") + value + "\"" : std::string()));
        return EXIT_USAGE;
      }
      (arg == "-t" || arg == "--tab-width" ? answers.tabWidth : answers.startColumn) =
          static_cast<std::int32_t>(number);
      ++i;
    } else if (arg == "-p" || arg == "--code-page") {
      if (!kvtools::ParseNumber(value, 0, 65535, codePage)) {
        Fail(arg + " needs a code page from 0 to 65535" +
             (value != nullptr ? std::string(", not \"") + value + "\"" : std::string()));
        return EXIT_USAGE;
      }
      ++i;
    } else if (arg == "-l" || arg == "--library") {
      if (value == nullptr) {
        Fail(arg + " needs a path");
        return EXIT_USAGE;
      }
      libraryPath = value;
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Fail("unknown option " + arg + " (see kvhost --help)");
      return EXIT_USAGE;
    } else if (positional == 0) {
      filterName = arg;
      ++positional;
    } else if (positional == 1) {
      inputPath = arg;
      ++positional;
    } else {
      Fail("too many arguments: one filter and at most one file (see kvhost --help)");
      return EXIT_USAGE;
    }
  }
  // A listing needs no filter, so the name is required only without --list.
  if (!list && filterName.empty()) {
    Fail("no filter named (see kvhost --help)");
    return EXIT_USAGE;
  }

  kvhost::FilterLibrary library;
  std::string error;
  if (!kvhost::LoadFilterLibrary(libraryPath, library, error)) {
    Fail(error);
    return EXIT_LIBRARY;
  }
  // The listing ends here, before any input is read, so it does not wait on standard input.
  if (list) {
    return ListFilters(library, libraryPath);
  }
  const FilterFunction filter = kvhost::FindFilter(library, filterName);
  if (filter == nullptr) {
    std::string known;
    for (const FilterEntry* entry : kvhost::FilterEntries(library)) {
      known += known.empty() ? "" : ", ";
      known += entry->functionName;
    }
    Fail("no filter named \"" + filterName + "\" in " + libraryPath + " (it has " + known + ")");
    return EXIT_LIBRARY;
  }

  std::string text;
  // No FILE on the command line leaves the path empty, which is turned into the "-" that ReadInput
  // takes as standard input.
  if (!ReadInput(inputPath.empty() ? std::string("-") : inputPath, text)) {
    return EXIT_INPUT;
  }
  // The window belongs to the thread that calls the filter. A query sent from that thread with
  // SendMessage runs the window procedure directly, so no message loop is needed here.
  const HWND window = kvhost::CreateHostWindow(answers);
  if (window == nullptr) {
    Fail("cannot create the editor window (error " + std::to_string(::GetLastError()) + ")");
    return EXIT_LIBRARY;
  }
  // The two readings enclose the filter call alone. Answering its queries counts towards the time;
  // creating the window and reading the input do not.
  LARGE_INTEGER start{};
  LARGE_INTEGER end{};
  ::QueryPerformanceCounter(&start);
  // The code page was limited to 0 to 65535 during parsing, so the cast loses nothing. The text
  // has to stay alive and unchanged during the call, since only its pointer is passed.
  const HGLOBAL block = filter(window, text.c_str(), static_cast<UINT>(codePage));
  ::QueryPerformanceCounter(&end);
  // The queries are printed from the recorded list once the call is over, which keeps the printing
  // out of the measured time.
  if (trace) {
    for (const WPARAM query : answers.queries) {
      std::fprintf(stderr, "kvhost: query %u (%s) answered %d\n", static_cast<unsigned>(query),
                   query == HOST_QUERY_TABWIDTH ? "tab width" : "start column",
                   query == HOST_QUERY_TABWIDTH ? answers.tabWidth : answers.startColumn);
    }
    if (block != nullptr) {
      std::fprintf(stderr, "kvhost: result block of %llu bytes\n",
                   static_cast<unsigned long long>(::GlobalSize(block)));
    }
  }
  if (timing) {
    ReportTime(filterName, Milliseconds(start, end), block);
  }
  ::DestroyWindow(window);
  // Tested only after the trace and time reports, so that they also cover a call that returned no
  // block, and after the window is gone, so that both outcomes clean it up.
  if (block == nullptr) {
    Fail(filterName + " returned no result block: the library could not allocate it");
    return EXIT_NO_RESULT;
  }
  const auto* result = static_cast<const char*>(::GlobalLock(block));
  // Only the bytes before the first NUL are written, however large the block is. The write has to
  // finish before the unlock and the free, because the result points into the block.
  const bool written = result != nullptr && WriteAll(result, std::strlen(result));
  ::GlobalUnlock(block);
  ::GlobalFree(block);
  if (!written) {
    Fail("cannot write the result to standard output");
    return EXIT_INPUT;
  }
  return 0;
}
