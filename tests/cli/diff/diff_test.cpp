// kvconvert --diff: the diff must be one that `patch -p1` and `git apply` take and that turns the
// old text into exactly the converted one, wherever the text's blocks are cut; its form is the
// one git writes; and its memory stays bounded however long the file and its lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cli/diff/diff_fixture.h"
#include "diff/diff.h"
#include "text_fixture.h"

namespace {

using kvconvert::DiffResult;
using kvconvert::Mode;
using kvconvert::Options;
using kvtest::Applied;
using kvtest::Collect;
using kvtest::Diffed;
using kvtest::GIT_APPLY;
using kvtest::PATCH;
using kvtest::Read;
using kvtest::T;
using kvtest::TempDir;
using kvtest::Write;

Diffed Diff(const std::string& text, const Options& options, const std::string& name = "f.txt",
            bool color = false) {
  const TempDir dir;
  Write(dir / "old", text);
  const int fd = ::open((dir / "old").c_str(), O_RDONLY);
  kvconvert::Buffers buffers;
  EXPECT_TRUE(buffers.Allocate(options));
  Collect report;
  const DiffResult result =
      kvconvert::DiffFile(options, fd, name, kvconvert::DiffStyle{color}, buffers, report);
  ::close(fd);
  return {result, report.out, report.failures};
}

// What --in-place writes.
std::string Converted(const std::string& text, const Options& options) {
  const TempDir dir;
  Write(dir / "old", text);
  const int in = ::open((dir / "old").c_str(), O_RDONLY);
  kvconvert::Buffers buffers;
  EXPECT_TRUE(buffers.Allocate(options));
  Collect report;
  EXPECT_EQ(kvconvert::ConvertFile(options, in, "f.txt", buffers, report),
            kvconvert::Outcome::Done);
  ::close(in);
  return report.out;
}

// The diff, applied by both tools, must give what --in-place writes.
void ExpectApplies(const std::string& text, const Options& options, const std::string& name,
                   const std::string& label) {
  const std::string converted = Converted(text, options);
  const Diffed diffed = Diff(text, options, name);
  EXPECT_TRUE(diffed.failures.empty()) << label;
  if (converted == text) {
    EXPECT_EQ(diffed.result, DiffResult::Same) << label;
    EXPECT_EQ(diffed.out, "") << label;
    return;
  }
  ASSERT_EQ(diffed.result, DiffResult::Differs) << label;
  for (const char* tool : {PATCH, GIT_APPLY}) {
    const std::string result = Applied(tool, name, text, diffed.out);
    EXPECT_TRUE(result == converted) << label << " with " << tool << "\n"
                                     << kvtest::Show(diffed.out.substr(0, 2000));
  }
}

Options Make(Mode mode, int width, bool initialOnly = false) {
  Options options;
  options.mode = mode;
  options.tabWidth = width;
  options.initialOnly = initialOnly;
  return options;
}

std::string Lines(const std::string& word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += word + std::to_string(i) + "\n";
  }
  return text;
}

const std::int32_t STOPS[] = {2, 5, 9};
const kvfilter::TabStopList STOP_LIST{STOPS, 3, kvfilter::StopsAfter::Increment, 3};

struct Case {
  const char* label;
  std::string text;
  Options options;
};

std::vector<Case> Cases() {
  const Options space = Make(Mode::ToSpace, 4);
  Options stops = space;
  stops.tabStops = &STOP_LIST;
  std::string huge = "a\tb";
  for (int i = 0; i < 150000; ++i) {
    huge += "\txyz  \t";  // one line of about a megabyte, longer than any block
  }
  return {
      {"change at the first line", T("→a¶") + Lines("x", 8), space},
      {"change at the last line", Lines("x", 8) + T("→a¶"), space},
      {"changes 6 lines apart: one hunk", T("→a¶") + Lines("x", 6) + T("→b¶") + Lines("y", 5),
       space},
      {"changes 7 lines apart: two hunks", T("→a¶") + Lines("x", 7) + T("→b¶") + Lines("y", 5),
       space},
      {"changed last line without a line feed", Lines("x", 5) + T("→a"), space},
      {"context last line without a line feed", Lines("x", 5) + T("→a¶b"), space},
      {"only a changed line without a line feed", T("→a"), space},
      {"CR LF lines", T("→a\r¶b\r¶c\r¶→d\r¶\r¶"), space},
      {"a carriage return alone at the end", T("a¶→b\r"), space},
      {"empty file", "", space},
      {"a file already right", T("a¶····b¶"), space},
      {"only line feeds", T("¶¶¶"), space},
      {"one huge changed line", Lines("x", 4) + huge + "\n" + Lines("y", 4), space},
      {"one huge unchanged line among changes", T("→a¶") + std::string(300000, 'q') + T("¶→b¶"),
       space},
      {"tab-stop list", T("→a→b¶x→c¶") + Lines("x", 9) + T("→→→→d¶"), stops},
      {"to-tab", T("········a¶b¶····c··d¶") + Lines("x", 9) + T("e···········f¶"),
       Make(Mode::ToTab, 4)},
      {"to-tab strict, strings", T("\"····\"····x¶a···→b¶") + Lines("x", 3) + T("'→··'¶"),
       Make(Mode::ToTabStrict, 4)},
      {"leading blanks only", T("→a→b¶··→c¶") + Lines("x", 4) + T("→→d→¶"),
       Make(Mode::ToSpace, 8, true)},
      {"every other line",
       [] {
         std::string text;
         for (int i = 0; i < 60; ++i) {
           text += i % 2 == 0 ? T("→a¶") : T("b¶");
         }
         return text;
       }(),
       space},
      // A line feed after a lead byte is that character's second byte: the next line's tab
      // stands after a character two columns wide, so no cursor may begin anew there.
      {"a lead byte before a line feed",
       Lines("x", 10) + T("x\x81¶→z¶") + Lines("y", 10) +
           T("\x81¶→z¶\x82\xE0¶→z¶"),  // \x82\xE0: one character
       space},
      // Each "\x81¶" is one character: the line feeds are second bytes, and the tab after them
      // stands at column 20.
      {"line feeds that are second bytes, many in a row",
       Lines("x", 10) + T("a¶") +
           [] {
             std::string run;
             for (int i = 0; i < 10; ++i) {
               run += T("\x81¶");
             }
             return run;
           }() +
           T("→z¶") + Lines("y", 5),
       Make(Mode::ToSpace, 3)},
      // Longer than the changed lines kept from the pass ahead: they are found again behind, by
      // cursors that begin anew wherever their small blocks are used up.
      {"a hunk longer than the lines kept",
       [] {
         std::string text;
         for (int i = 0; i < 70000; ++i) {
           // The long line takes the converting cursor past its block: it begins anew before
           // the tab that stands after a character.
           text += i % 50 == 7  ? std::string(600, 'q') + T("¶x\x81¶→z¶")
                   : i % 3 == 0 ? T("a¶")
                                : T("→b¶");
         }
         return text;
       }(),
       [] {
         Options options = Make(Mode::ToSpace, 4);
         options.blockSize = 512;
         return options;
       }()},
      {"UTF-8",
       T("\xE3\x81\x82→a¶") + Lines("x", 8) + T("\xE3\x81\x82\x81→b¶"),  // あ, あ and a lone byte
       [] {
         Options options = Make(Mode::ToSpace, 4);
         options.utf8 = true;
         return options;
       }()},
      {"Shift-JIS and escapes",
       T("\x82\xA0→b¶\x1A\x81\x81\x0C→c¶") + Lines("x", 9) +
           T("\x83\x5C→d¶"),  // \x83\x5C: a character ending in '\'
       space},
  };
}

// A text's diff must apply, however the text's blocks are cut.
TEST(DiffFile, AppliesWithPatchAndGit) {
  for (const Case& c : Cases()) {
    ExpectApplies(c.text, c.options, "f.txt", c.label);
    if (c.text.size() < 4096) {
      Options small = c.options;
      small.blockSize = 5;
      small.outputSize = 1;
      ExpectApplies(c.text, small, "f.txt", std::string(c.label) + ", small blocks");
    }
  }
}

// Random texts of blanks, double-byte characters and line ends, in every mode.
TEST(DiffFile, AppliesOnRandomTexts) {
  std::mt19937 random(20);
  const char* const pieces[] = {"\t",   " ",  "  ", "    ", "a",  "\"", "\x82\xA0",
                                "\x81", "\r", "\n", "\n",   "\n", "\n", "\n"};
  for (int round = 0; round < 60; ++round) {
    std::string text;
    const int length = static_cast<int>(random() % 400);
    for (int i = 0; i < length; ++i) {
      text += pieces[random() % std::size(pieces)];
    }
    const Mode mode = static_cast<Mode>(random() % 3);
    Options options = Make(mode, 1 + static_cast<int>(random() % 8), random() % 4 == 0);
    options.blockSize = 1 + random() % 64;
    options.outputSize = 1;
    ExpectApplies(text, options, "f.txt", "random text " + std::to_string(round));
  }
}

// The form, as git writes it: hunks, context, merging, the missing line feed, names.
TEST(DiffFile, WritesGitsForm) {
  const Options space = Make(Mode::ToSpace, 4);
  const struct {
    const char* label;
    std::string text;
    std::string name;
    std::string diff;
  } cases[] = {
      {"two hunks, the second at the end without a line feed", T("→a¶") + Lines("x", 7) + T("b¶→c"),
       "f.txt",
       "--- a/f.txt\n+++ b/f.txt\n"
       "@@ -1,4 +1,4 @@\n-\ta\n+    a\n x0\n x1\n x2\n"
       "@@ -7,4 +7,4 @@\n x5\n x6\n b\n-\tc\n\\ No newline at end of file\n+    c\n"
       "\\ No newline at end of file\n"},
      {"a run of changed lines, merged over six lines", T("x¶→a¶→b¶") + Lines("y", 6) + T("→c¶"),
       "f.txt",
       "--- a/f.txt\n+++ b/f.txt\n"
       "@@ -1,10 +1,10 @@\n x\n-\ta\n-\tb\n+    a\n+    b\n y0\n y1\n y2\n y3\n y4\n y5\n"
       "-\tc\n+    c\n"},
      {"one line", T("→a¶"), "./d/f", "--- a/d/f\n+++ b/d/f\n@@ -1 +1 @@\n-\ta\n+    a\n"},
      {"a space", T("→a¶"), "my file",
       "--- a/my file\t\n+++ b/my file\t\n@@ -1 +1 @@\n-\ta\n+    a\n"},
      {"a tab, a quote, a backslash, a byte above 0x7F", T("→a¶"), "t\tq\"b\\\xE3\x81\x82",
       "--- \"a/t\\tq\\\"b\\\\\\343\\201\\202\"\n+++ \"b/t\\tq\\\"b\\\\\\343\\201\\202\"\n"
       "@@ -1 +1 @@\n-\ta\n+    a\n"},
      {"UTF-8 as it is", T("→a¶"), "\xE3\x81\x82.txt",
       "--- a/\xE3\x81\x82.txt\n+++ b/\xE3\x81\x82.txt\n@@ -1 +1 @@\n-\ta\n+    a\n"},
  };
  for (const auto& c : cases) {
    const Diffed diffed = Diff(c.text, space, c.name);
    EXPECT_EQ(diffed.result, DiffResult::Differs) << c.label;
    EXPECT_EQ(diffed.out, c.diff) << c.label;
  }
}

// Names that either tool could misread, applied by both.
TEST(DiffFile, NamesApply) {
  const Options space = Make(Mode::ToSpace, 4);
  for (const char* name :
       {"my file", "trailing ", "t\tab", "q\"uote", "back\\slash", "\xE3\x81\x82.txt",
        "\x83\x5C.txt" /* Shift-JIS, ending in '\' */, "esc\x1B"}) {
    ExpectApplies(T("a¶→b¶"), space, name, kvtest::Show(name));
  }
}

// As git colours a diff: the file lines bold, hunk headers cyan, removals red, additions green,
// every line reset before its carriage return and line feed.
TEST(DiffFile, Colours) {
  const Diffed diffed = Diff(T("→a\r¶b¶"), Make(Mode::ToSpace, 4), "f.txt", true);
  EXPECT_EQ(diffed.out,
            "\033[1m--- a/f.txt\033[m\n\033[1m+++ b/f.txt\033[m\n\033[36m@@ -1,2 +1,2 @@\033[m\n"
            "\033[31m-\ta\033[m\r\n\033[32m+    a\033[m\r\n b\033[m\n");
  EXPECT_EQ(Diff(T("→a"), Make(Mode::ToSpace, 4), "f.txt", true).out,
            "\033[1m--- a/f.txt\033[m\n\033[1m+++ b/f.txt\033[m\n\033[36m@@ -1 +1 @@\033[m\n"
            "\033[31m-\ta\033[m\n\\ No newline at end of file\033[m\n"
            "\033[32m+    a\033[m\n\\ No newline at end of file\033[m\n");
}

class Refusing : public kvconvert::Report {
 public:
  bool Out(const char* /*data*/, std::size_t /*size*/) override { return false; }
  void Fail(const std::string& message) override { failures.push_back(message); }
  std::vector<std::string> failures;
};

// A NUL byte is text like any other: the lines around it compare as any lines do.
TEST(DiffFile, NulBytesAreText) {
  using namespace std::string_literals;
  const Diffed nul = Diff("\ta\nb\0c\t\n"s, Make(Mode::ToSpace, 4));
  EXPECT_EQ(nul.result, DiffResult::Differs);
  EXPECT_EQ(nul.failures, std::vector<std::string>{});
  EXPECT_EQ(
      kvtest::Show(nul.out),
      kvtest::Show("--- a/f.txt\n+++ b/f.txt\n@@ -1,2 +1,2 @@\n-\ta\n-b\0c\t\n+    a\n+b\0c \n"s));
}

// Cuts the file short as soon as the first of its diff is written.
class Cutting : public Collect {
 public:
  explicit Cutting(std::string path) : path_(std::move(path)) {}
  bool Out(const char* data, std::size_t size) override {
    std::filesystem::resize_file(path_, 100);
    return Collect::Out(data, size);
  }

 private:
  std::string path_;
};

TEST(DiffFile, Trouble) {
  const Options space = Make(Mode::ToSpace, 4);

  const TempDir dir;
  const int folder = ::open(dir.path.c_str(), O_RDONLY);
  kvconvert::Buffers buffers;
  ASSERT_TRUE(buffers.Allocate(space));
  Collect report;
  EXPECT_EQ(kvconvert::DiffFile(space, folder, "d", {}, buffers, report), DiffResult::Trouble);
  EXPECT_EQ(report.failures, std::vector<std::string>{"d: Is a directory"});
  ::close(folder);

  // An output that cannot be written has said why itself.
  Write(dir / "f", T("→a¶"));
  const int file = ::open((dir / "f").c_str(), O_RDONLY);
  Refusing refusing;
  EXPECT_EQ(kvconvert::DiffFile(space, file, "f", {}, buffers, refusing), DiffResult::Trouble);
  EXPECT_TRUE(refusing.failures.empty());
  ::close(file);

  // A file cut short while its diff is written: the lines behind are not there to be read.
  std::string lines;
  for (int i = 0; i < 20000; ++i) {
    lines += T("→x¶");
  }
  Write(dir / "g", lines);
  const int cut = ::open((dir / "g").c_str(), O_RDONLY);
  Cutting cutting(dir / "g");
  EXPECT_EQ(kvconvert::DiffFile(space, cut, "g", {}, buffers, cutting), DiffResult::Trouble);
  EXPECT_EQ(cutting.failures, std::vector<std::string>{"g: changed while it was read"});
  ::close(cut);
}

// Counts what the diff would print, checking its lines' prefixes, without keeping it.
class Counting : public kvconvert::Report {
 public:
  bool Out(const char* data, std::size_t size) override {
    for (std::size_t i = 0; i < size; ++i) {
      if (lineStart && (data[i] == '-' || data[i] == '+')) {
        ++(data[i] == '-' ? removed : added);
      }
      lineStart = data[i] == '\n';
    }
    bytes += size;
    return true;
  }
  void Fail(const std::string& message) override { failures.push_back(message); }
  bool lineStart = true;
  std::uint64_t bytes = 0, removed = 0, added = 0;
  std::vector<std::string> failures;
};

std::uint64_t StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      return std::stoull(line.substr(std::string(field).size()));
    }
  }
  return 0;
}

// A file of 96 MiB whose every line changes, one of them 32 MiB long: the peak of resident
// memory while it is diffed stays at the cursors' few blocks.
TEST(DiffFile, MemoryStaysBounded) {
  const TempDir dir;
  {
    std::ofstream file(dir / "big", std::ios::binary);
    std::string lines;
    for (int i = 0; i < 1 << 16; ++i) {
      lines += "\tline\t" + std::to_string(i) + "\n";
    }
    std::string longLine(std::size_t{1} << 20, 'x');
    for (std::size_t i = 0; i < longLine.size(); i += 7) {
      longLine[i] = '\t';
    }
    std::uint64_t lineCount = 0;
    for (int i = 0; i < 64; ++i) {
      file << lines;
      lineCount += 1 << 16;
      if (i == 20) {
        for (int j = 0; j < 32; ++j) {
          file << longLine;
        }
        file << "\n";
        ++lineCount;
      }
    }
    ASSERT_GT(lineCount, 0U);
  }
  const int fd = ::open((dir / "big").c_str(), O_RDONLY);
  const Options space = Make(Mode::ToSpace, 4);
  kvconvert::Buffers buffers;
  ASSERT_TRUE(buffers.Allocate(space));
  Counting report;
  // Resets the peak that VmHWM shows to what is resident now.
  std::ofstream("/proc/self/clear_refs") << "5";
  const std::uint64_t before = StatusKib("VmRSS:");
  EXPECT_EQ(kvconvert::DiffFile(space, fd, "big", {}, buffers, report), DiffResult::Differs);
  const std::uint64_t peak = StatusKib("VmHWM:");
  ::close(fd);
  EXPECT_TRUE(report.failures.empty());
  EXPECT_EQ(report.removed, (std::uint64_t{64} << 16) + 1 + 1);  // and the "---" line
  EXPECT_EQ(report.added, (std::uint64_t{64} << 16) + 1 + 1);
  EXPECT_GT(report.bytes, std::uint64_t{190} << 20);
  EXPECT_LT(peak, before + std::uint64_t{16} * 1024)
      << "KiB resident at the peak, " << before << " before";
}

}  // namespace
