// The diff between two texts held whole: `patch -p1` and `git apply` must turn the old text into
// exactly the new one, whatever became of its lines; the lines removed and added are as few as
// can be; and where lines pair one to one, the bytes are those of the diff streamed from a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cli/diff/diff_fixture.h"
#include "diff/diff.h"
#include "diff/texts.h"
#include "text_fixture.h"

namespace {

using kvconvert::DiffResult;
using kvconvert::DiffStyle;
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

// Runs DiffTexts into a new Collect each time, so no output carries over between calls, and
// returns the result, the diff's text and the reported failures together. Without a name the
// headers are for f.txt, which the cases comparing whole diffs rely on.
Diffed Diff(const std::string& old, const std::string& fresh, const std::string& name = "f.txt",
            bool color = false) {
  Collect report;
  const DiffResult result = kvconvert::DiffTexts(old, fresh, name, DiffStyle{color}, report);
  return {result, report.out, report.failures};
}

// Both tools must turn `old` into exactly `fresh` with the diff; returns the diff.
std::string ExpectApplies(const std::string& old, const std::string& fresh, const std::string& name,
                          const std::string& label) {
  const Diffed diffed = Diff(old, fresh, name);
  EXPECT_TRUE(diffed.failures.empty()) << label;
  // The two texts must differ: equal ones give DiffResult::Same and fail here.
  EXPECT_EQ(diffed.result, DiffResult::Differs) << label;
  // Each tool starts again from `old`, so the second never sees what the first wrote.
  for (const char* tool : {PATCH, GIT_APPLY}) {
    const std::string result = Applied(tool, name, old, diffed.out);
    // Compared inside EXPECT_TRUE, not EXPECT_EQ, so a failure shows the label and at most 2000
    // bytes of the diff instead of both texts, which can be 60000 lines long.
    EXPECT_TRUE(result == fresh) << label << " with " << tool << "\n"
                                 << kvtest::Show(diffed.out.substr(0, 2000));
  }
  return diffed.out;
}

// Each line is the word and its index, all ending in a line feed: Lines("x", 3) is "x0\nx1\nx2\n".
// As no line repeats, there is only one way to pair them.
std::string Lines(const std::string& word, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += word + std::to_string(i) + "\n";
  }
  return text;
}

// Changes the first occurrence only, in a copy of the text. `from` must occur: otherwise find
// gives npos and replace throws std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// One case for ExpectApplies; `old` and `fresh` must not be equal.
struct Pair {
  const char* label;
  std::string old;
  std::string fresh;
};

std::vector<Pair> Pairs() {
  const std::string ten = Lines("x", 10);
  std::string braces;  // lines repeated often, where the search has many ways to pair them
  // Thirty lines cycling through three, so each line has nine identical others.
  for (int i = 0; i < 30; ++i) {
    braces += i % 3 == 0 ? "{\n" : i % 3 == 1 ? T("→a¶") : "}\n";
  }
  // With three lines of context on each side, changes at x1 and x8 have x2 to x7 between them, 6
  // lines, all of them context. Changes at x1 and x9 have 7, one more than context covers. The NUL
  // texts are built with explicit lengths, 6 and 7, because a plain literal would end at its first
  // NUL.
  return {
      {"a changed line in the middle", ten, Replaced(ten, "x5\n", "y5\n")},
      {"a changed first line", ten, Replaced(ten, "x0\n", "y0\n")},
      {"a changed last line", ten, Replaced(ten, "x9\n", "y9\n")},
      {"CR LF lines turned to LF", "a\r\nb\r\nc\r\n", "a\nb\nc\n"},
      {"CR LF lines turned to LF among others", "a\nb\r\n" + ten + "c\r\nd",
       "a\nb\n" + ten + "c\nd"},
      {"a final line break added", "a\nb", "a\nb\n"},
      {"a final line break added to a long text", ten + "end", ten + "end\n"},
      {"final line breaks removed", ten + "end\n\n\n", ten + "end\n"},
      {"the last line break removed", ten + "end\n", ten + "end"},
      {"lines removed at the end", ten + "\n  \n\t\n", ten},
      {"lines added at the end", ten, ten + "more\n"},
      {"lines added at the start", ten, "new\n" + ten},
      {"lines added in the middle", ten, Replaced(ten, "x5\n", "x5\nnew\nnewer\n")},
      {"a file emptied", ten, ""},
      {"a file without a line feed emptied", "a", ""},
      {"an empty file given text", "", ten},
      {"an empty file given a line without a line feed", "", "a"},
      {"changes 6 lines apart", ten, Replaced(Replaced(ten, "x1\n", "y1\n"), "x8\n", "y8\n")},
      {"changes 7 lines apart", ten + ten,
       Replaced(Replaced(ten, "x1\n", "y1\n"), "x9\n", "y9\n") + ten},
      {"every other line", braces, Replaced(Replaced(braces, T("→a¶"), "  a\n"), "}\n{\n", "}\n")},
      {"a line of only a carriage return", "a\r\n\r\nb\r\n", "a\n\nb\n"},
      {"NUL bytes", std::string("a\0b\nc\n", 6), std::string("a\0b\nc\0\n", 7)},
  };
}

TEST(DiffTexts, AppliesWithPatchAndGit) {
  for (const Pair& pair : Pairs()) {
    ExpectApplies(pair.old, pair.fresh, "f.txt", pair.label);
  }
}

// Names that either tool could misread.
TEST(DiffTexts, NamesApply) {
  for (const char* name : {"my file", "trailing ", "t\tab", "q\"uote", "back\\slash",
                           "\xE3\x81\x82.txt", "esc\x1B", "bell\a and space"}) {
    // The texts stay the same for each name, so a failure here comes from how the name is written
    // in the headers or read back.
    ExpectApplies("a\r\nb\r\n", "a\nb\n", name, kvtest::Show(name));
  }
}

// The form as git writes it, where the line counts differ.
TEST(DiffTexts, WritesGitsForm) {
  const struct {
    const char* label;
    std::string old;
    std::string fresh;
    std::string diff;
  } cases[] = {
      {"an empty file given text", "", "a\nb\n", "@@ -0,0 +1,2 @@\n+a\n+b\n"},
      {"a file emptied", "a\nb", "", "@@ -1,2 +0,0 @@\n-a\n-b\n\\ No newline at end of file\n"},
      {"a final line break added", "a\nb\nc\nd\ne", "a\nb\nc\nd\ne\n",
       "@@ -2,4 +2,4 @@\n b\n c\n d\n-e\n\\ No newline at end of file\n+e\n"},
      {"line breaks at the end removed", "a\nb\n\n\n", "a\nb\n", "@@ -1,4 +1,2 @@\n a\n b\n-\n-\n"},
      {"CR LF to LF, merged over six lines", "a\r\n" + Lines("x", 6) + "b\r\n",
       "a\n" + Lines("x", 6) + "b\n",
       "@@ -1,8 +1,8 @@\n-a\r\n+a\n x0\n x1\n x2\n x3\n x4\n x5\n-b\r\n+b\n"},
      {"two hunks seven lines apart, a line added in the second", "a\r\n" + Lines("x", 6) + "b\n",
       "a\n" + Lines("x", 6) + "b\nc\n",
       "@@ -1,4 +1,4 @@\n-a\r\n+a\n x0\n x1\n x2\n@@ -6,3 +6,4 @@\n x4\n x5\n b\n+c\n"},
  };
  for (const auto& c : cases) {
    const Diffed diffed = Diff(c.old, c.fresh);
    EXPECT_EQ(diffed.result, DiffResult::Differs) << c.label;
    EXPECT_EQ(kvtest::Show(diffed.out), kvtest::Show("--- a/f.txt\n+++ b/f.txt\n" + c.diff))
        << c.label;
  }
}

// The reset comes before the line's own ending, so the carriage return of "a" stays outside the
// colour. The marker for a missing line feed starts no colour but still ends with a reset.
TEST(DiffTexts, Colours) {
  EXPECT_EQ(Diff("a\r\nb", "a\nb\n", "f.txt", true).out,
            "\033[1m--- a/f.txt\033[m\n\033[1m+++ b/f.txt\033[m\n\033[36m@@ -1,2 +1,2 @@\033[m\n"
            "\033[31m-a\033[m\r\n\033[31m-b\033[m\n\\ No newline at end of file\033[m\n"
            "\033[32m+a\033[m\n\033[32m+b\033[m\n");
}

// The length of the longest common subsequence of the two texts' lines.
std::size_t CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // row[j] is the answer for a's lines after i against b's lines from j on, and next[j] the same
  // with line i included. The extra last cell stands for no lines of b and stays 0 in both rows.
  std::vector<std::size_t> row(b.size() + 1), next(b.size() + 1);
  for (std::size_t i = a.size(); i-- > 0;) {
    // Runs from the end because next[j] needs next[j + 1] from this same pass.
    for (std::size_t j = b.size(); j-- > 0;) {
      // Equal lines extend the answer for what follows both; otherwise the better of skipping a's
      // line or b's. For a, b, c against b, c the rows become {1, 1, 0}, {2, 1, 0} and {2, 1, 0},
      // so the result is 2.
      next[j] = a[i] == b[j] ? row[j + 1] + 1 : std::max(row[j], next[j + 1]);
    }
    // The old row becomes scratch space; its stale cells are overwritten before they are read.
    std::swap(row, next);
  }
  return row[0];
}

// Random texts of a few repeated lines: the diff applies and removes and adds no line more than
// it must.
TEST(DiffTexts, FewestLinesOnRandomTexts) {
  // A fixed seed gives the same texts on every run, so a failing round can be repeated by its
  // number.
  std::mt19937 random(31);
  // "a\n" and "a\r\n" differ only in the carriage return and must count as different lines.
  const char* const lines[] = {"a\n", "b\n", "c\n", "a\r\n", "\n", "}\n"};
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> old, fresh;
    for (auto* side : {&old, &fresh}) {
      const std::size_t count = random() % 40;
      for (std::size_t i = 0; i < count; ++i) {
        side->push_back(lines[random() % std::size(lines)]);
      }
      // A bare "\n" is left alone: without its line feed it would be an empty string, no line of
      // the text but still counted in size().
      if (!side->empty() && side->back() != "\n" && random() % 4 == 0) {
        side->back().pop_back();  // no line feed at the end
      }
    }
    std::string oldText, freshText;
    for (const std::string& line : old) {
      oldText += line;
    }
    for (const std::string& line : fresh) {
      freshText += line;
    }
    // Equal texts, two empty ones among them, have no diff to apply.
    if (oldText == freshText) {
      continue;
    }
    const std::string label = "round " + std::to_string(round);
    const std::string diff = ExpectApplies(oldText, freshText, "f.txt", label);
    std::size_t changed = 0;
    // Starts at the first hunk, since the --- and +++ headers would otherwise count as changes,
    // then steps from line to line by first character. The diff must end in a line feed: that
    // takes `at` to diff.size() and ends the loop.
    for (std::size_t at = diff.find("@@"); at < diff.size(); at = diff.find('\n', at) + 1) {
      changed += diff[at] == '-' || diff[at] == '+' ? 1 : 0;
    }
    // Each common line is kept once on both sides. With 5 old lines, 4 new and 3 common, 5 + 4 - 6
    // = 3: two removed and one added.
    EXPECT_EQ(changed, old.size() + fresh.size() - 2 * CommonLines(old, fresh)) << label;
  }
}

// Far more changes than the search finds exactly: the parts it cuts where it reached furthest
// still make a diff that applies.
TEST(DiffTexts, AppliesWithChangesTooManyToSearch) {
  // Only applying is checked here; CommonLines would take 60000 times 60000 steps on these texts.
  std::mt19937 random(5);
  std::string old, fresh;
  for (int i = 0; i < 60000; ++i) {
    old += "line " + std::to_string(random() % 16) + "\n";
    fresh += "line " + std::to_string(random() % 16) + "\n";
  }
  ExpectApplies(old, fresh, "f.txt", "random lines");
}

Options Make(Mode mode, int width) {
  Options options;
  options.mode = mode;
  options.tabWidth = width;
  return options;
}

// What --in-place writes, and the diff streamed from the file.
std::pair<std::string, std::string> Streamed(const std::string& text, const Options& options,
                                             const std::string& name, bool color) {
  const TempDir dir;
  // The file is always called "old" on disk; `name` is only handed to the calls, so names such as
  // "./d/my file" need not exist.
  Write(dir / "old", text);
  kvconvert::Buffers buffers;
  EXPECT_TRUE(buffers.Allocate(options));
  Collect converted;
  Collect diff;
  // One descriptor serves both calls, and nothing here rewinds it in between.
  const int in = ::open((dir / "old").c_str(), O_RDONLY);
  EXPECT_EQ(kvconvert::ConvertFile(options, in, name, buffers, converted),
            kvconvert::Outcome::Done);
  EXPECT_EQ(kvconvert::DiffFile(options, in, name, DiffStyle{color}, buffers, diff),
            DiffResult::Differs);
  ::close(in);
  return {converted.out, diff.out};
}

// Where the lines pair one to one, the two diffs are the same bytes.
TEST(DiffTexts, AsStreamedWhereLinesPair) {
  const Options space = Make(Mode::ToSpace, 4);
  const struct {
    const char* label;
    std::string text;
    Options options;
    std::string name;
  } cases[] = {
      {"a change at the first line", T("→a¶") + Lines("x", 8), space, "f.txt"},
      {"a change at the last line, without a line feed", Lines("x", 8) + T("→a"), space, "f.txt"},
      {"changes 6 lines apart", T("→a¶") + Lines("x", 6) + T("→b¶") + Lines("y", 5), space,
       "f.txt"},
      {"changes 7 lines apart", T("→a¶") + Lines("x", 7) + T("→b¶") + Lines("y", 5), space,
       "./d/my file"},
      {"CR LF lines", T("→a\r¶b\r¶c\r¶→d\r¶\r¶"), space, "t\tq\"b\\\xE3\x81\x82"},
      {"a run of changed lines", T("x¶→a¶→b¶→c¶") + Lines("y", 9) + T("→d¶"), space, "f.txt"},
      {"to-tab", T("········a¶b¶····c··d¶") + Lines("x", 9) + T("e···········f"),
       Make(Mode::ToTab, 4), "trailing "},
  };
  for (const auto& c : cases) {
    for (const bool color : {false, true}) {
      const auto [converted, streamed] = Streamed(c.text, c.options, c.name, color);
      // The converter's output becomes the new text, so both diffs describe the same change.
      const Diffed diffed = Diff(c.text, converted, c.name, color);
      EXPECT_EQ(diffed.result, DiffResult::Differs) << c.label;
      EXPECT_EQ(kvtest::Show(diffed.out), kvtest::Show(streamed))
          << c.label << (color ? ", in colour" : "");
    }
  }
}

// Turns down every write without recording anything, so a message in `failures` can only come from
// a call to Fail.
class Refusing : public kvconvert::Report {
 public:
  bool Out(const char* /*data*/, std::size_t /*size*/) override { return false; }
  void Fail(const std::string& message) override { failures.push_back(message); }
  std::vector<std::string> failures;
};

TEST(DiffTexts, SameAndTrouble) {
  // Equal texts give no output at all, not even headers, also with CR LF and no final line feed.
  const Diffed same = Diff("a\r\nb", "a\r\nb");
  EXPECT_EQ(same.result, DiffResult::Same);
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(Diff("", "").result, DiffResult::Same);

  // A report that cannot take the text has said why itself.
  Refusing refusing;
  EXPECT_EQ(kvconvert::DiffTexts("a\r\n", "a\n", "f", {}, refusing), DiffResult::Trouble);
  EXPECT_TRUE(refusing.failures.empty());
}

}  // namespace
