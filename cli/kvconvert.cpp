// kvconvert: the KvFilter conversions for pipelines and side-by-side comparisons.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "parse_number.h"
#include "stream.h"

namespace {

using kvconvert::Fail;
using kvconvert::Mode;
using kvtools::ParseNumber;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

constexpr char USAGE[] =
    "Usage: kvconvert MODE [-t WIDTH] [-c COLUMN] [-p CODEPAGE] [FILE...]\n"
    "\n"
    "Converts between tabs and spaces keeping every character in its display column,\n"
    "with double-byte characters and the editor's four-byte escapes counted right.\n"
    "Reads the FILEs in order (standard input when there is none, or for \"-\") and\n"
    "writes standard output. Bytes other than the converted blanks pass unchanged.\n"
    "\n"
    "MODE:\n"
    "  to-space        every tab becomes the spaces that reach the same tab stop (ToSpace)\n"
    "  to-tab          runs of spaces that reach a tab stop become tabs (ToTab)\n"
    "  to-tab-strict   as to-tab, but spaces inside quoted strings are left alone, and a\n"
    "                  single space before a tab stop becomes a tab when more blank space\n"
    "                  follows it (ToTabStrict)\n"
    "\n"
    "Options:\n"
    "  -t WIDTH      tab width, 1 to 2147483647 (default 4)\n"
    "  -c COLUMN     display column at which each file starts, 0 to 2147483647 (default 0)\n"
    "  -p CODEPAGE   code page of the text, for double-byte characters: 932 (Shift-JIS,\n"
    "                the default), 936, 949, 950; any other value means single-byte text\n"
    "  -h, --help    show this help\n"
    "\n"
    "A file holding a NUL byte is refused with an error (the editor's text ends at its\n"
    "first NUL); the lines before it may already have been written. So is a block of\n"
    "lines that would grow past 1 GiB (a few tabs at a huge tab width).\n"
    "Exit status: 0 done, 1 a file could not be read or converted or the output could\n"
    "not be written, 2 bad command line.\n";

}  // namespace

int main(int argc, char** argv) {
  kvconvert::Options options;
  std::vector<std::string> files;
  bool haveMode = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    long long number = 0;
    if (arg == "-h" || arg == "--help") {
      return std::fputs(USAGE, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : EXIT_FAILED;
    }
    if (arg == "-t" || arg == "-c") {
      const long long low = arg == "-t" ? 1 : 0;
      if (!ParseNumber(value, low, INT32_MAX, number)) {
        Fail(arg + (arg == "-t" ? " needs a tab width" : " needs a start column") + " from " +
             std::to_string(low) + " to 2147483647" +
             (value != nullptr ? std::string(", not \"") + value + "\"" : std::string()));
        return EXIT_USAGE;
      }
      (arg == "-t" ? options.tabWidth : options.startColumn) = static_cast<std::int32_t>(number);
      ++i;
    } else if (arg == "-p") {
      if (!ParseNumber(value, 0, 65535, number)) {
        Fail("-p needs a code page from 0 to 65535" +
             (value != nullptr ? std::string(", not \"") + value + "\"" : std::string()));
        return EXIT_USAGE;
      }
      options.codePage = static_cast<std::uint16_t>(number);
      ++i;
    } else if (arg.size() > 1 && arg[0] == '-') {
      Fail("unknown option " + arg + " (see kvconvert --help)");
      return EXIT_USAGE;
    } else if (!haveMode) {
      if (arg == "to-space") {
        options.mode = Mode::ToSpace;
      } else if (arg == "to-tab") {
        options.mode = Mode::ToTab;
      } else if (arg == "to-tab-strict") {
        options.mode = Mode::ToTabStrict;
      } else {
        Fail("unknown mode \"" + arg + "\": use to-space, to-tab or to-tab-strict");
        return EXIT_USAGE;
      }
      haveMode = true;
    } else {
      files.push_back(arg);
    }
  }
  if (!haveMode) {
    Fail("no mode given: use to-space, to-tab or to-tab-strict (see kvconvert --help)");
    return EXIT_USAGE;
  }
  if (files.empty()) {
    files.emplace_back("-");
  }

  kvconvert::Buffer input;
  kvconvert::Buffer output;
  for (const std::string& file : files) {
    const bool isStdin = file == "-";
    const int fd = isStdin ? STDIN_FILENO : ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      Fail("cannot open " + file + ": " + std::strerror(errno));
      return EXIT_FAILED;
    }
    const bool converted = kvconvert::ConvertFile(
        options, fd, STDOUT_FILENO, isStdin ? std::string("standard input") : file, input, output);
    if (!isStdin) {
      ::close(fd);
    }
    if (!converted) {
      return EXIT_FAILED;
    }
  }
  return 0;
}
