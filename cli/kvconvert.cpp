// kvconvert: the KvFilter conversions for pipelines and batch conversion.
#include <fcntl.h>
#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "check.h"
#include "common/parse_number.h"
#include "editorconfig_command.h"
#include "engine/utf8.h"
#include "in_place.h"
#include "kvfilter_version.h"
#include "replace_file.h"
#include "stream.h"
#include "tab_stops.h"
#ifdef _WIN32
#include "platform_win32.h"
#endif

namespace {

using kvconvert::Fail;
using kvconvert::Mode;

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_DIFFERS = 1;  // --check
constexpr int EXIT_TROUBLE = 2;  // --check

constexpr char HELP[] =
    "Usage: kvconvert MODE [OPTION]... [FILE]...\n"
    "  or:  kvconvert editorconfig FILE...\n"
    "Convert tabs to spaces or spaces to tabs in each FILE, keeping every character\n"
    "in its display column, and write the result to standard output; or, with\n"
    "--in-place, back into each FILE; or, with --check, only say which would change.\n"
    "\n"
    "With no FILE, or when FILE is -, read standard input. Each FILE starts anew at\n"
    "the start column. Only the converted blanks change: every other byte is copied\n"
    "as it is. Options may come before or after MODE and the FILEs; -- ends them.\n"
    "\n"
    "Modes:\n"
    "  to-space              every tab becomes the spaces that reach the next tab stop\n"
    "  to-tab                a run of two or more spaces that ends on a tab stop\n"
    "                        becomes a tab\n"
    "  to-tab-strict         as to-tab, but spaces inside \"...\" or '...' strings are\n"
    "                        left alone, and a single space just before a tab stop\n"
    "                        also becomes a tab when a tab or a tab width of spaces\n"
    "                        follows it\n"
    "  editorconfig          print the EditorConfig properties of each FILE as\n"
    "                        name=value lines, each FILE's after a [FILE] line when\n"
    "                        there are several; a malformed .editorconfig is\n"
    "                        reported (exit status 1) and its bad lines ignored\n"
    "\n"
    "Options:\n"
    "  -t, --tabs=LIST       tab stops: one number N for a stop every N columns, 1 to\n"
    "                        2147483647 (default 4); or ascending stops such as\n"
    "                        4,8,12 (commas or blanks between them), the last of\n"
    "                        which may be /N (then a stop at every multiple of N) or\n"
    "                        +N (then every N columns after the last listed stop);\n"
    "                        several -t options add up to one list\n"
    "  -c, --start-column=N  the display column of each file's first byte, 0 to\n"
    "                        2147483647 (default 0)\n"
    "  -p, --code-page=CP    the text's encoding: 932 (Shift-JIS, the default), 936,\n"
    "                        949 or 950 for double-byte characters; utf-8 (also\n"
    "                        UTF-8, utf8 or 65001) for UTF-8; any other number up\n"
    "                        to 65535 for single-byte text\n"
    "  -i, --initial, --first-only\n"
    "                        convert only the blanks that begin each line\n"
    "  -a, --all             convert all blanks: what the to-tab modes always do\n"
    "                        (accepted for scripts written for unexpand)\n"
    "      --in-place        replace each FILE by its converted text\n"
    "      --check           write nothing but, for each FILE that would change,\n"
    "                        the line 'NAME:LINE: N lines would change'\n"
    "  -h, --help            display this help and exit\n"
    "      --version         output version information and exit\n"
    "\n"
    "Tab stops:\n"
    "Past the last stop of a list without /N or +N, to-space turns a tab into one\n"
    "space, and to-tab and to-tab-strict leave the blanks as they are. In the\n"
    "strict rule, \"a tab width of spaces\" after a stop means the spaces that reach\n"
    "the next stop.\n"
    "\n"
    "Columns:\n"
    "A double-byte character counts two columns, and a four-byte character escape\n"
    "of the Korvanel editor one or two, as in the editor. Only the ASCII space and\n"
    "tab are blanks, and only ASCII quotes start strings.\n"
    "\n"
    "UTF-8:\n"
    "With -p utf-8, a valid UTF-8 sequence (shortest form, no surrogate, at most\n"
    "U+10FFFF) is one character of its display width: 0 for nonspacing and\n"
    "enclosing marks, for format characters other than the soft hyphen U+00AD, and\n"
    "for U+1160 to U+11FF; 2 for East Asian Wide and Fullwidth characters, such as\n"
    "the ideographic space U+3000; 1 for all others. The widths are those of\n"
    "Unicode %s. Any other byte is one column and is copied unchanged.\n"
    "\n"
    "Leading blanks:\n"
    "With -i, only the spaces and tabs from the start of each line up to its first\n"
    "other character are converted (to-tab-strict's rule applies there too); tabs\n"
    "(to-space) or spaces (to-tab, to-tab-strict) after them are copied as they\n"
    "are. Columns are counted across the whole line all the same.\n"
    "\n"
    "In place:\n"
    "With --in-place, the converted text of a FILE goes to a new file beside it,\n"
    ".NAME.kvconvert-XXXXXX, which is flushed to the disk, given the FILE's\n"
    "permissions (and its owner and group where allowed) and renamed over it; the\n"
    "directory is then flushed. Whenever kvconvert is stopped, even killed, the FILE\n"
    "holds its old text or its new one, never a part. A FILE that needs no change is\n"
    "not written at all. A symbolic link is followed: the file it names is replaced\n"
    "and the link stays. Refused, the FILE untouched: standard input, anything but a\n"
    "regular file and a file with more than one hard link (the others would keep\n"
    "the old text). After a FILE that fails, kvconvert says why, removes its new\n"
    "file and goes on with the next.\n"
    "\n"
    "Check:\n"
    "With --check, for each FILE (or standard input, named \"standard input\") that\n"
    "the conversion would change, one line goes to standard output, in the order\n"
    "given: NAME:LINE: N lines would change, where LINE is the first of them,\n"
    "counted from 1 (\"lines\" even for one).\n"
    "\n"
    "Every byte is text: a NUL byte is one column, as any other control character,\n"
    "and is copied as it is, so a file holding one is converted whole. After a file\n"
    "that cannot be read, kvconvert goes on with the next; it stops when the output\n"
    "cannot be written.\n"
    "\n"
    "Exit status:\n"
    "  0  all files converted; with --check, no file would change\n"
    "  1  a file could not be opened, read or replaced, or the output could not be\n"
    "     written; with --check, a file would change\n"
    "  2  the command line was wrong; with --check, also a file that could not be\n"
    "     read, or a report that could not be written\n"
    "\n"
    "Examples:\n"
    "  kvconvert to-space -t 8 main.c > main-spaces.c\n"
    "        Expand the tabs of main.c at tab width 8.\n"
    "  kvconvert to-tab -i --tabs=4 -p utf-8 < notes.txt\n"
    "        Indent UTF-8 text with tabs, leaving the other spaces alone.\n"
    "  kvconvert to-space --in-place src/*.c\n"
    "        Expand the tabs of every C file in src, in place.\n"
    "  kvconvert to-space --check $(git ls-files '*.py')\n"
    "        Name the Python files that still hold tabs, and fail if there are any.\n"
    "  kvconvert to-space -t 1,9,17,/8 data.txt\n"
    "        Stops at columns 1, 9 and 17, then at every multiple of 8.\n";

constexpr char VERSION[] = "kvconvert (KvFilter) " KVFILTER_VERSION_STRING "\n" KVCONVERT_COPYRIGHT
                           "\n"
                           "License MIT: the LICENSE file that comes with KvFilter.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n";

// Says what was wrong on the command line, and where to learn more.
int Usage(const std::string& message) {
  if (!message.empty()) {
    Fail(message);
  }
  (void)std::fputs("Try 'kvconvert --help' for more information.\n", stderr);
  return EXIT_USAGE;
}

int Print(const char* text) {
  return std::fputs(text, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : EXIT_FAILED;
}

bool ParseCodePage(const char* text, kvconvert::Options& options) {
  long long number = 0;
  if (::strcasecmp(text, "utf-8") == 0 || ::strcasecmp(text, "utf8") == 0 ||
      (kvtools::ParseNumber(text, 0, 65535, number) && number == 65001)) {
    options.utf8 = true;
    return true;
  }
  if (!kvtools::ParseNumber(text, 0, 65535, number)) {
    return false;
  }
  options.utf8 = false;
  options.codePage = static_cast<std::uint16_t>(number);
  return true;
}

bool ParseMode(const char* text, Mode& mode) {
  const std::string name = text;
  if (name == "to-space") {
    mode = Mode::ToSpace;
  } else if (name == "to-tab") {
    mode = Mode::ToTab;
  } else if (name == "to-tab-strict") {
    mode = Mode::ToTabStrict;
  } else {
    return false;
  }
  return true;
}

constexpr int VERSION_OPTION = 256;
constexpr int IN_PLACE_OPTION = 257;
constexpr int CHECK_OPTION = 258;

constexpr option LONG_OPTIONS[] = {
    {"tabs", required_argument, nullptr, 't'},
    {"start-column", required_argument, nullptr, 'c'},
    {"code-page", required_argument, nullptr, 'p'},
    {"initial", no_argument, nullptr, 'i'},
    {"first-only", no_argument, nullptr, 'i'},
    {"all", no_argument, nullptr, 'a'},
    {"in-place", no_argument, nullptr, IN_PLACE_OPTION},
    {"check", no_argument, nullptr, CHECK_OPTION},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION_OPTION},
    {nullptr, 0, nullptr, 0},
};

// Opens a FILE operand for reading.
int OpenFile(const char* name) {
#ifdef _WIN32
  return kvconvert::OpenInput(name);  // by its UTF-16 name, in binary mode
#else
  return ::open(name, O_RDONLY | O_CLOEXEC);
#endif
}

// What is done with each file.
enum class Action { Print, Check, InPlace };

// A FILE operand open for reading: standard input for "-".
struct Operand {
  int fd = -1;
  std::string name;  // for messages
  bool isStdin = false;

  ~Operand() {
    if (!isStdin && fd >= 0) {
      ::close(fd);
    }
  }
};

// False, with the reason said, when the file cannot be opened.
bool OpenOperand(const char* file, Operand& operand) {
  operand.isStdin = std::strcmp(file, "-") == 0;
  operand.name = operand.isStdin ? "standard input" : file;
  operand.fd = operand.isStdin ? STDIN_FILENO : OpenFile(file);
  if (operand.fd < 0) {
    Fail(operand.name + ": " + std::strerror(errno));
    return false;
  }
  return true;
}

// The converted text of each file, in order, on standard output.
int PrintFiles(const kvconvert::Options& options, char** files, int count,
               kvconvert::Buffers& buffers) {
  int status = 0;
  for (int i = 0; i < count; ++i) {
    Operand in;
    if (!OpenOperand(files[i], in)) {
      status = EXIT_FAILED;
      continue;
    }
    const kvconvert::Outcome outcome =
        kvconvert::ConvertFile(options, in.fd, STDOUT_FILENO, in.name, buffers);
    if (outcome == kvconvert::Outcome::OutputFailed) {
      return EXIT_FAILED;
    }
    if (outcome == kvconvert::Outcome::InputFailed) {
      status = EXIT_FAILED;
    }
  }
  return status;
}

// As cmp and diff: 0 when no file would change, 1 when one would, 2 on trouble.
int CheckFiles(const kvconvert::Options& options, char** files, int count,
               kvconvert::Buffers& buffers) {
  bool differs = false;
  bool trouble = false;
  for (int i = 0; i < count; ++i) {
    Operand in;
    if (!OpenOperand(files[i], in)) {
      trouble = true;
      continue;
    }
    const kvconvert::CheckResult result = kvconvert::CheckFile(options, in.fd, in.name, buffers);
    differs = differs || result == kvconvert::CheckResult::Differs;
    trouble = trouble || result == kvconvert::CheckResult::Trouble;
  }
  return trouble ? EXIT_TROUBLE : differs ? EXIT_DIFFERS : 0;
}

int RewriteFiles(const kvconvert::Options& options, char** files, int count,
                 kvconvert::Buffers& buffers) {
  kvconvert::PrepareReplacing();
  int status = 0;
  for (int i = 0; i < count; ++i) {
    if (!kvconvert::RewriteInPlace(options, files[i], buffers)) {
      status = EXIT_FAILED;
    }
  }
  return status;
}

}  // namespace

#ifdef _WIN32
int kvconvert::Main(int argc, char** argv) {  // from wmain, with the arguments in UTF-8
#else
int main(int argc, char** argv) {
#endif
  // getopt_long names the program in its messages by argv[0]: always "kvconvert", whatever
  // path it was started by.
  static char programName[] = "kvconvert";
  argv[0] = programName;
  if (argc >= 2 && std::strcmp(argv[1], "editorconfig") == 0) {
    return kvconvert::EditorconfigCommand(argc - 2, argv + 2);
  }
  kvconvert::Options options;
  kvconvert::TabStops tabs;
  bool check = false;
  bool inPlace = false;
  static constexpr char SHORT_OPTIONS[] = "t:c:p:iah";
#ifdef _WIN32
  opterr = 0;  // MinGW-w64's getopt_long words its complaints otherwise: see OptionError
#endif
  for (;;) {
    const int option = ::getopt_long(argc, argv, SHORT_OPTIONS, LONG_OPTIONS, nullptr);
    if (option == -1) {
      break;
    }
    long long number = 0;
    switch (option) {
      case 't': {
        std::string error;
        if (!kvconvert::AddTabStops(optarg, tabs, error)) {
          return Usage(error);
        }
        break;
      }
      case 'c':
        if (!kvtools::ParseNumber(optarg, 0, INT32_MAX, number)) {
          return Usage(std::string("invalid start column '") + optarg +
                       "': a whole number from 0 to 2147483647");
        }
        options.startColumn = static_cast<std::int32_t>(number);
        break;
      case 'p':
        if (!ParseCodePage(optarg, options)) {
          return Usage(std::string("invalid code page '") + optarg +
                       "': a number from 0 to 65535, or utf-8");
        }
        break;
      case 'i':
        options.initialOnly = true;
        break;
      case 'a':  // the to-tab modes convert every blank already, as unexpand -a does
        break;
      case CHECK_OPTION:
        check = true;
        break;
      case IN_PLACE_OPTION:
        inPlace = true;
        break;
      case 'h': {
        char help[sizeof HELP + 16];
        (void)std::snprintf(help, sizeof help, HELP, kvfilter::detail::Utf8UnicodeVersion());
        return Print(help);
      }
      case VERSION_OPTION:
        return Print(VERSION);
      default:  // getopt_long has said what is wrong
#ifdef _WIN32
        return Usage(kvconvert::OptionError(argc, argv, SHORT_OPTIONS, LONG_OPTIONS));
#else
        return Usage("");
#endif
    }
  }
  const kvconvert::ResolvedStops stops = kvconvert::ResolveTabStops(tabs, options.tabWidth);
  if (stops.uniformWidth != 0) {
    options.tabWidth = stops.uniformWidth;
  } else {
    options.tabStops = &stops.list;
  }
  if (optind >= argc) {
    return Usage("missing mode: to-space, to-tab or to-tab-strict");
  }
  if (!ParseMode(argv[optind], options.mode)) {
    return Usage(std::string("unknown mode '") + argv[optind] +
                 "': use to-space, to-tab or to-tab-strict");
  }
  ++optind;
  if (check && inPlace) {
    return Usage("--check and --in-place cannot be used together");
  }
  if (inPlace && optind >= argc) {
    return Usage("--in-place needs the names of the files to rewrite");
  }
  const Action action = check ? Action::Check : inPlace ? Action::InPlace : Action::Print;

  kvconvert::Buffers buffers;
  if (!buffers.Allocate(options)) {
    Fail(std::string("cannot allocate the buffers: ") + std::strerror(ENOMEM));
    return action == Action::Check ? EXIT_TROUBLE : EXIT_FAILED;
  }
  static char standardInput[] = "-";
  static char* onlyStandardInput[] = {standardInput};
  char** files = optind < argc ? argv + optind : onlyStandardInput;
  int count = optind < argc ? argc - optind : 1;
#ifdef _WIN32
  // cmd.exe leaves wildcards to the program.
  std::vector<std::string> expanded = kvconvert::ExpandWildcards(files, count);
  std::vector<char*> names;
  for (std::string& name : expanded) {
    names.push_back(name.data());
  }
  files = names.data();
  count = static_cast<int>(names.size());
#endif
  switch (action) {
    case Action::Check:
      return CheckFiles(options, files, count, buffers);
    case Action::InPlace:
      return RewriteFiles(options, files, count, buffers);
    case Action::Print:
      break;
  }
  return PrintFiles(options, files, count, buffers);
}
