// kvconvert: the KvFilter conversions for pipelines and batch conversion.
#include <getopt.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/parse_number.h"
#include "engine/utf8.h"
#include "kvfilter_version.h"
#include "settings/properties.h"
#include "stream/stream.h"
#include "stream/tab_stops.h"
#include "tree/list.h"
#include "tree/pool.h"
#include "tree/run.h"
#ifdef _WIN32
#include "program_win32.h"
#include "system/win32.h"
#endif

namespace {

using kvconvert::Action;
using kvconvert::EXIT_FAILED;
using kvconvert::Fail;
using kvconvert::Mode;

constexpr int EXIT_USAGE = 2;

constexpr char HELP[] =
    "Usage: kvconvert MODE [OPTION]... [FILE]...\n"
    "  or:  kvconvert MODE --check|--diff|--in-place [OPTION]... PATH...\n"
    "  or:  kvconvert editorconfig [-f NAME] [-b VERSION] FILE...\n"
    "Convert tabs to spaces or spaces to tabs in each FILE, keeping every character\n"
    "in its display column, and write the result to standard output; or, with\n"
    "--in-place, back into each FILE; or, with --check or --diff, only say what\n"
    "would change. With these three, a directory PATH stands for its files.\n"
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
    "  indent                each file's leading blanks laid out anew as its\n"
    "                        .editorconfig says (indent_style, tab_width), except\n"
    "                        where its language reads them as syntax or data; a\n"
    "                        file without indent_style is left as it is\n"
    "  tidy                  every whitespace property of each file's .editorconfig:\n"
    "                        indent_style as indent, trim_trailing_whitespace,\n"
    "                        insert_final_newline, end_of_line, charset and\n"
    "                        max_line_length, checked, and fixed where a fix keeps\n"
    "                        what the file means\n"
    "  editorconfig          print the EditorConfig properties of each FILE as\n"
    "                        name=value lines, each FILE's after a [FILE] line when\n"
    "                        there are several; a malformed .editorconfig is\n"
    "                        reported (exit status 1) and its bad lines ignored.\n"
    "                        Its own options, before the FILEs: -f NAME reads the\n"
    "                        files called NAME instead of .editorconfig; -b VERSION\n"
    "                        follows the rules of that version of EditorConfig\n"
    "                        (before 0.9.0, indent_style = tab sets no indent_size);\n"
    "                        -v or --version prints its version line\n"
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
    "      --diff            write nothing but a unified diff that turns each FILE\n"
    "                        into what --in-place would write\n"
    "      --format=FORMAT   tidy --check's and --in-place's problems: compiler (the\n"
    "                        default, NAME:LINE:COLUMN: PROPERTY: what) or github\n"
    "                        (GitHub Actions workflow commands)\n"
    "      --color=WHEN      colour the diff: always, never or auto (the default:\n"
    "                        only on a terminal, and not when NO_COLOR is set to\n"
    "                        anything but the empty string)\n"
    "  -j, --jobs=N          handle N files at a time, 1 to 256 (default: one for\n"
    "                        each processor); what is written is the same\n"
    "  -q, --quiet           no summary after a run over a directory (or, with indent\n"
    "                        and tidy, over several files), and no names of the\n"
    "                        files --in-place fixed\n"
    "  -v, --verbose         indent, tidy: name each line left as it is for safety,\n"
    "                        and why\n"
    "      --exclude=GLOB    leave out the files of a directory walk whose path from\n"
    "                        the directory matches GLOB (git's wildmatch: *, ?,\n"
    "                        [...], **/; without a /, any file or folder of that\n"
    "                        name); may be repeated\n"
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
    "Indent:\n"
    "With indent, a file's settings come from the .editorconfig files of its\n"
    "directory and those above it, up to one that says root = true. The tab width\n"
    "is tab_width; without it, indent_size when that is a number; without either,\n"
    "that of -t, or 4. A -t given on the command line wins over the files'\n"
    "settings. indent takes no standard input: it has no .editorconfig.\n"
    "Each line's leading blanks (its spaces and tabs up to its first other\n"
    "character) are W columns wide; they become W spaces (indent_style = space), or\n"
    "tabs to each tab stop up to W then spaces (indent_style = tab), so no text\n"
    "moves. -c does not apply: leading blanks start at column 0. A file that is not\n"
    "valid UTF-8 is read in -p's code page (932 by default; none with -p utf-8), so\n"
    "that the second byte of a double-byte character is never taken for syntax.\n"
    "\n"
    "Safety:\n"
    "indent reads each file's language from its name, or its first line's #!, and\n"
    "leaves as they are the lines where blanks are syntax or data: in make files,\n"
    "no tab is added before or taken from the start of a line; patches, by name or\n"
    "content, are left whole; here-documents and strings that span lines in shell,\n"
    "Perl, Ruby and PHP, Perl's POD and what follows __END__ or __DATA__; Python's\n"
    "strings that span lines, and its indentation wherever Python would read the\n"
    "new one differently; YAML's block scalars and quoted strings that span lines,\n"
    "and no tab in YAML indentation; Markdown's code blocks and hard breaks, and at\n"
    "a tab width other than 4 the blanks that nest its lists; strings that span\n"
    "lines in C, C++, C#, Go, Rust, JavaScript and TypeScript. From a place where a\n"
    "file cannot be read with confidence (an unclosed string), the rest is left as\n"
    "it is. With the summary a second line counts the lines left, by reason\n"
    "(\"kvconvert: 412 lines left as they are: 380 here-document, 32 make syntax;\n"
    "3 patch files\"); -v names each (\"kvconvert: NAME:LINE: left as it is:\n"
    "inside a here-document\"). indent --check reports only what --in-place would\n"
    "change.\n"
    "\n"
    "Tidy:\n"
    "With tidy, each property applies only where it is set (unset and unknown values\n"
    "are as not set): trim_trailing_whitespace = true removes the spaces and tabs\n"
    "before each line break and at the end of the file; insert_final_newline = true\n"
    "ends a file that is not empty with a line break (of end_of_line's kind, else of\n"
    "its last one's, else LF), false removes the final ones; end_of_line = lf, crlf\n"
    "or cr makes every line break (LF, CR LF or a lone CR) that one; charset =\n"
    "utf-8, utf-8-bom or latin1 checks the UTF-8 byte-order mark (and, for UTF-8,\n"
    "that the text is valid) and adds or removes the mark, never transcoding; for\n"
    "utf-16be and utf-16le only the mark is checked, and such a file is not skipped\n"
    "as binary; max_line_length = N is checked, never fixed, in display columns as\n"
    "with -p utf-8 (tabs to their stops at the file's tab width; with -p CP,\n"
    "double-byte characters two). --check names each problem on a line, in file and\n"
    "line order: NAME:LINE:COLUMN: PROPERTY: what is wrong, COLUMN counted in\n"
    "characters; at most 20 lines a file and property, then NAME: PROPERTY: and N\n"
    "more lines. --in-place fixes what can be fixed, names what cannot as --check\n"
    "does, and exits with status 1 when any remains. What Safety protects keeps its\n"
    "trailing blanks and line breaks too, as do blanks after a backslash and at the\n"
    "end of a make variable's value; patches are left whole. With indent and tidy,\n"
    "--in-place names each file it changes (\"kvconvert: fixed NAME\") unless -q,\n"
    "and the summary comes after any run of more than one file, with the problems\n"
    "counted by property.\n"
    "\n"
    "Directories:\n"
    "With --check, --diff or --in-place, a directory stands for the files below it:\n"
    "inside a git work tree, those git would list (tracked, and untracked but not\n"
    "ignored); elsewhere every regular file, .git, .hg and .svn directories left\n"
    "out. Each directory's entries are taken sorted by name. Symbolic links met\n"
    "there are neither followed nor replaced, and a file with a NUL byte in its\n"
    "first 8,000 bytes is skipped as binary; a FILE named on the command line is\n"
    "taken as it is. After a run with a directory, one line on standard error sums\n"
    "it up: \"kvconvert: N files, N would change\" (\"changed\" with --in-place),\n"
    "then, only when there are any, \"N failed\", \"N binary skipped\", \"N symbolic\n"
    "links skipped\", \"N without indent_style\" (tidy: \"N with no property set\")\n"
    "and, for tidy, \"N to fix by hand\" (files with a problem no fix removes).\n"
    "With -j, files are read, converted and written on several threads, but\n"
    "everything is written in the order of the files, as with -j 1.\n"
    "\n"
    "Diff:\n"
    "With --diff, for each FILE that would change, a unified diff goes to standard\n"
    "output (--- a/NAME, +++ b/NAME, 3 lines of context) that git apply and patch\n"
    "-p1 take, and that turns the FILE into exactly what --in-place would write.\n"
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
    "  0  all files converted; with --check or --diff, no file would change\n"
    "  1  a file could not be opened, read or replaced, or the output could not be\n"
    "     written; with --check or --diff, a file would change; tidy --check, a\n"
    "     problem was found; tidy --in-place, a problem that no fix removes remains\n"
    "  2  the command line was wrong; with --check or --diff, also a file that could\n"
    "     not be read, or a report that could not be written\n"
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
    "        Stops at columns 1, 9 and 17, then at every multiple of 8.\n"
    "  kvconvert indent --check .\n"
    "        Name each file of the repository whose indentation is not as its\n"
    "        .editorconfig says, and fail if there is one.\n"
    "  kvconvert indent --diff . | git apply --allow-empty\n"
    "        The same, shown as a diff, then applied.\n"
    "  kvconvert tidy --check --format=github .\n"
    "        Every .editorconfig property checked, as a CI step that marks each\n"
    "        problem on the lines of a pull request.\n";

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

// The mode's name: a conversion, or "indent" or "tidy" for each file's own from its
// .editorconfig.
bool ParseMode(const char* text, Mode& mode, bool& indent, bool& tidy) {
  const std::string name = text;
  indent = name == "indent";
  tidy = name == "tidy";
  if (name == "to-space") {
    mode = Mode::ToSpace;
  } else if (name == "to-tab") {
    mode = Mode::ToTab;
  } else if (name == "to-tab-strict") {
    mode = Mode::ToTabStrict;
  } else {
    return indent || tidy;
  }
  return true;
}

constexpr int VERSION_OPTION = 256;
constexpr int IN_PLACE_OPTION = 257;
constexpr int CHECK_OPTION = 258;
constexpr int DIFF_OPTION = 259;
constexpr int COLOR_OPTION = 260;
constexpr int EXCLUDE_OPTION = 261;
constexpr int FORMAT_OPTION = 262;

constexpr option LONG_OPTIONS[] = {
    {"tabs", required_argument, nullptr, 't'},
    {"start-column", required_argument, nullptr, 'c'},
    {"code-page", required_argument, nullptr, 'p'},
    {"initial", no_argument, nullptr, 'i'},
    {"first-only", no_argument, nullptr, 'i'},
    {"all", no_argument, nullptr, 'a'},
    {"in-place", no_argument, nullptr, IN_PLACE_OPTION},
    {"check", no_argument, nullptr, CHECK_OPTION},
    {"diff", no_argument, nullptr, DIFF_OPTION},
    {"color", required_argument, nullptr, COLOR_OPTION},
    {"quiet", no_argument, nullptr, 'q'},
    {"verbose", no_argument, nullptr, 'v'},
    {"exclude", required_argument, nullptr, EXCLUDE_OPTION},
    {"format", required_argument, nullptr, FORMAT_OPTION},
    {"jobs", required_argument, nullptr, 'j'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, VERSION_OPTION},
    {nullptr, 0, nullptr, 0},
};

// Whether standard output takes colours: a terminal, and NO_COLOR unset or empty.
bool ColorByDefault() {
  const char* noColor = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) != 0 && (noColor == nullptr || *noColor == '\0');
}

// The first operand that is a directory, or nullptr.
const std::string* FirstDirectory(const std::vector<std::string>& operands) {
  for (const std::string& operand : operands) {
    if (operand != "-" && kvconvert::IsDirectory(operand)) {
      return &operand;
    }
  }
  return nullptr;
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
    return kvconvert::EditorconfigCommand(argc - 2, argv + 2, KVFILTER_VERSION_STRING);
  }
  kvconvert::RunSettings settings;
  kvconvert::Options& options = settings.options;
  kvconvert::TabStops tabs;
  bool check = false;
  bool diff = false;
  bool inPlace = false;
  bool color = ColorByDefault();
  bool formatGiven = false;
  settings.jobs = kvconvert::DefaultJobs();
  static constexpr char SHORT_OPTIONS[] = "t:c:p:iahqvj:";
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
        settings.tabsGiven = true;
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
        settings.codePageGiven = true;
        break;
      case 'i':
        options.initialOnly = true;
        break;
      case 'a':  // the to-tab modes convert every blank already, as unexpand -a does
        break;
      case 'q':
        settings.quiet = true;
        break;
      case 'v':
        settings.verbose = true;
        break;
      case EXCLUDE_OPTION:
        settings.excludes.emplace_back(optarg);
        break;
      case FORMAT_OPTION:
        formatGiven = true;
        if (std::strcmp(optarg, "github") == 0) {
          settings.github = true;
        } else if (std::strcmp(optarg, "compiler") == 0) {
          settings.github = false;
        } else {
          return Usage(std::string("invalid --format '") + optarg + "': compiler or github");
        }
        break;
      case 'j':
        if (!kvtools::ParseNumber(optarg, 1, kvconvert::MAX_JOBS, number)) {
          return Usage(std::string("invalid number of jobs '") + optarg +
                       "': a whole number from 1 to " + std::to_string(kvconvert::MAX_JOBS));
        }
        settings.jobs = static_cast<unsigned>(number);
        break;
      case CHECK_OPTION:
        check = true;
        break;
      case DIFF_OPTION:
        diff = true;
        break;
      case IN_PLACE_OPTION:
        inPlace = true;
        break;
      case COLOR_OPTION:
        if (std::strcmp(optarg, "always") == 0) {
          color = true;
        } else if (std::strcmp(optarg, "never") == 0) {
          color = false;
        } else if (std::strcmp(optarg, "auto") == 0) {
          color = ColorByDefault();
        } else {
          return Usage(std::string("invalid --color '") + optarg + "': auto, always or never");
        }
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
    return Usage("missing mode: to-space, to-tab, to-tab-strict, indent or tidy");
  }
  if (!ParseMode(argv[optind], options.mode, settings.indent, settings.tidy)) {
    return Usage(std::string("unknown mode '") + argv[optind] +
                 "': use to-space, to-tab, to-tab-strict, indent or tidy");
  }
  const char* repository = settings.tidy ? "tidy" : "indent";
  ++optind;
  const char* given[3] = {};
  int actions = 0;
  for (const auto& [on, name] :
       {std::pair{check, "--check"}, std::pair{diff, "--diff"}, std::pair{inPlace, "--in-place"}}) {
    if (on) {
      given[actions++] = name;
    }
  }
  if (actions > 1) {
    return Usage(std::string(given[0]) + " and " + given[1] + " cannot be used together");
  }
  if (inPlace && optind >= argc) {
    return Usage("--in-place needs the names of the files to rewrite");
  }
  settings.action = check     ? Action::Check
                    : diff    ? Action::Diff
                    : inPlace ? Action::InPlace
                              : Action::Print;
  if (formatGiven && !(settings.tidy && (check || inPlace))) {
    return Usage("--format is for the problems of tidy --check and tidy --in-place");
  }
  settings.diffStyle.color = color;
  settings.timeResolving = std::getenv("KVCONVERT_RESOLVE_TIME") != nullptr;
  kvconvert::GrowOutputPipe(STDOUT_FILENO, options);

  std::vector<std::string> operands;
#ifdef _WIN32
  // cmd.exe leaves wildcards to the program.
  operands = kvconvert::ExpandWildcards(argv + optind, argc - optind);
#else
  operands.assign(argv + optind, argv + argc);
#endif
  if (operands.empty()) {
    if (settings.indent || settings.tidy) {
      return Usage(std::string(repository) +
                   " needs the names of files or directories: standard input has no "
                   ".editorconfig");
    }
    operands.emplace_back("-");
  }
  for (const std::string& operand : operands) {
    if ((settings.indent || settings.tidy) && operand == "-") {
      return Usage(std::string(repository) +
                   " cannot read standard input: it has no .editorconfig; name the file");
    }
  }
  if (settings.action == Action::Print) {
    if (const std::string* directory = FirstDirectory(operands)) {
      return Usage(*directory +
                   ": is a directory: name directories only with --check, --diff or "
                   "--in-place");
    }
  }
  return kvconvert::RunOperands(settings, operands);
}
