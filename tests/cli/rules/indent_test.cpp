// The indent mode's fix: leading blanks laid out anew from their width, and the vetoes of the
// languages whose leading blanks are syntax.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lang/language.h"
#include "rules/indent.h"

namespace kvconvert {
namespace {

using lang::Language;
using lang::Reason;

// Runs FixIndent on short texts and holds the text it gives back, and its report, to results
// written out by hand or worked out by a plain reference. A Row is one case of a table test: its
// language and text go in through Fixed, and the outcome is compared with its fixed text and,
// through ExpectKept, with its kept lines. Other tests set up an IndentLayout of their own for
// listed tab stops, huge widths, double-byte text and patches. Where a test reads the report, that
// report has been through one call only.
struct Row {
  const char* name;
  Language language;
  bool tabs;
  std::int32_t width;
  std::string text;
  std::string fixed;  // the text itself when nothing changes
  // Compared only by the tests that call ExpectKept; the first table leaves it empty and
  // unchecked.
  std::vector<KeptLine> kept;
};

// The size check must be an ASSERT: it leaves this helper before the loop can index past the end
// of a shorter report. The caller's own loop still goes on to its next row.
void ExpectKept(const FixReport& report, const std::vector<KeptLine>& kept) {
  ASSERT_EQ(report.kept.size(), kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    EXPECT_EQ(report.kept[i].line, kept[i].line);
    EXPECT_EQ(report.kept[i].reason, kept[i].reason);
  }
}

// The output starts as a copy of the input, so a call that leaves it alone compares equal to the
// text. The report belongs to the caller, who reads it afterwards.
std::string Fixed(const IndentLayout& layout, Language language, const std::string& text,
                  FixReport& report) {
  std::string fixed = text;
  FixIndent(layout, language, text, fixed, report);
  return fixed;
}

// The blanks are first measured in columns, then written anew. At width 4, a space, a tab and a
// space reach columns 1, 4 and 5, so they become five spaces; six spaces become one tab for column
// 4 and two spaces for the rest.
TEST(FixIndent, LaysOutLeadingBlanksFromTheirWidth) {
  const std::vector<Row> rows = {
      {"a space before a tab folds into it", Language::Plain, true, 8, " \tb\n", "\tb\n", {}},
      {"blanks narrower than a tab stay spaces", Language::Plain, true, 8, "  c\n", "  c\n", {}},
      {"a tab width of spaces", Language::Plain, true, 8, "        a\n", "\ta\n", {}},
      {"tabs then the rest as spaces", Language::Plain, true, 4, "      x\n", "\t  x\n", {}},
      {"tabs to spaces", Language::Plain, false, 4, "\tx\n \t y\n", "    x\n     y\n", {}},
      {"blanks alone on a line", Language::Plain, false, 4, "\t\n", "    \n", {}},
      {"carriage returns and a last line without a feed",
       Language::Plain,
       true,
       2,
       "  a\r\n    b",
       "\ta\r\n\t\tb",
       {}},
      {"only the blanks before the first other byte",
       Language::Plain,
       true,
       4,
       "    a    b\n",
       "\ta    b\n",
       {}},
      {"an empty text", Language::Plain, true, 4, "", "", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IndentLayout layout;
    layout.tabs = row.tabs;
    layout.tabWidth = row.width;
    FixReport report;
    EXPECT_EQ(Fixed(layout, row.language, row.text, report), row.fixed);
    // Only whether something changed is held here, in both directions, not how many lines did.
    EXPECT_EQ(report.changed != 0, row.fixed != row.text);
  }
}

// Every line comes out as W columns laid out the one way, whatever blanks it had: held to a
// plain reference on random leading blanks at several widths.
TEST(FixIndent, AnyLeadingBlanksComeOutLaidOut) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245U + 12345U;
    // The multiplier and the increment are both odd, so the lowest bit of the seed simply
    // alternates. Without the shift, the choice by next() % 2 below would follow that pattern.
    return seed >> 16;
  };
  for (const std::int32_t width : {1, 2, 3, 4, 8}) {
    for (const bool tabs : {true, false}) {
      std::string text;
      std::string want;
      for (int line = 0; line < 300; ++line) {
        std::string lead;
        std::uint32_t column = 0;
        for (std::uint32_t n = next() % 7; n > 0; --n) {
          const bool tab = next() % 2 == 0;
          lead += tab ? '\t' : ' ';
          // A tab goes to the next multiple of the width, even from a stop: at width 4, column 5
          // gives 5 - 1 + 4 = 8, and column 8 gives 12.
          column = tab ? column - column % width + width : column + 1;
        }
        text += lead + "x\n";
        // With tabs, 11 columns at width 4 are two tabs and three spaces; without them stops is 0
        // and all 11 are spaces.
        const std::uint32_t stops = tabs ? column / width : 0;
        want += std::string(stops, '\t') + std::string(column - stops * width, ' ') + "x\n";
      }
      SCOPED_TRACE(std::to_string(width) + (tabs ? " tabs" : " spaces"));
      IndentLayout layout;
      layout.tabs = tabs;
      layout.tabWidth = width;
      FixReport report;
      EXPECT_EQ(Fixed(layout, Language::Plain, text, report), want);
    }
  }
}

// The stops lie at columns 4 and 10, so twelve spaces become two tabs and the two columns left
// over. The layout points at the list, which has to outlive the calls.
TEST(FixIndent, ListedStops) {
  const std::int32_t stops[] = {4, 10};
  const kvfilter::TabStopList plain{stops, 2, kvfilter::StopsAfter::None, 0};
  const kvfilter::TabStopList multiples{stops, 2, kvfilter::StopsAfter::Multiples, 8};
  IndentLayout layout;
  layout.tabs = true;
  layout.stops = &plain;
  FixReport report;
  EXPECT_EQ(Fixed(layout, Language::Plain, "            x\n", report), "\t\t  x\n");
  // Past a plain list's last stop a tab is one column, and no tab is laid out there.
  EXPECT_EQ(Fixed(layout, Language::Plain, "\t\t\tx\n", report), "\t\t x\n");
  // After column 10 the stops go on at multiples of 8, the next being 16, so sixteen spaces are
  // exactly three tabs.
  layout.stops = &multiples;
  EXPECT_EQ(Fixed(layout, Language::Plain, "                x\n", report), "\t\t\tx\n");
}

// A thousand tabs of 2^31 - 1 columns each come to about 2 * 10^12 columns, far past 32 bits and
// far too many spaces to write, so the line has to come back as it was.
TEST(FixIndent, BlanksTooWideToLayOutStay) {
  IndentLayout layout;
  layout.tabs = false;
  layout.tabWidth = INT32_MAX;
  const std::string text = std::string(1000, '\t') + "x\n";
  FixReport report;
  EXPECT_EQ(Fixed(layout, Language::Plain, text, report), text);
  EXPECT_EQ(report.changed, 0U);
}

TEST(FixIndent, LanguagesVetoWhatTheyReadAsSyntax) {
  const std::vector<Row> rows = {
      {"make: no tab added before a space-led line",
       Language::Make,
       true,
       2,
       "ifdef X\n  NO_AUTO_SRC := 1\nendif\n",
       "ifdef X\n  NO_AUTO_SRC := 1\nendif\n",
       {{2, Reason::MakeSyntax}}},
      {"make: a recipe keeps its tab, what follows is laid out",
       Language::Make,
       true,
       2,
       "all:\n\t    echo\n",
       "all:\n\t\t\techo\n",
       {}},
      {"make: spaces after a recipe's tab",
       Language::Make,
       false,
       4,
       "all:\n\t\techo\n",
       "all:\n\t    echo\n",
       {}},
      {"YAML takes no tab in its indentation",
       Language::Yaml,
       true,
       2,
       "a:\n  b: 1\n",
       "a:\n  b: 1\n",
       {{2, Reason::YamlIndentation}}},
      {"YAML: spaces stay spaces", Language::Yaml, false, 2, "a:\n\tb: 1\n", "a:\n  b: 1\n", {}},
      {"Markdown at width 2: a tab reads as 4 columns",
       Language::Markdown,
       true,
       2,
       "- a\n  - b\n",
       "- a\n  - b\n",
       {{2, Reason::MarkdownStructure}}},
      {"Markdown at width 4 reads the same",
       Language::Markdown,
       true,
       4,
       "- a\n    - b\n",
       "- a\n\t- b\n",
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    IndentLayout layout;
    layout.tabs = row.tabs;
    layout.tabWidth = row.width;
    FixReport report;
    EXPECT_EQ(Fixed(layout, row.language, row.text, report), row.fixed);
    // The rows with no kept lines matter too: they show that a veto isn't applied where the new
    // layout reads the same.
    ExpectKept(report, row.kept);
  }
}

TEST(FixIndent, PythonBlocksReadTheSameOrStay) {
  IndentLayout layout;
  // This one layout serves each row; the rows' own tabs and width repeat it and aren't read by the
  // loop.
  layout.tabs = true;
  layout.tabWidth = 4;
  const std::vector<Row> rows = {
      {"four spaces a level become a tab a level",
       Language::Python,
       true,
       4,
       "if x:\n    y = 1\n    if y:\n        z = 2\n",
       "if x:\n\ty = 1\n\tif y:\n\t\tz = 2\n",
       {}},
      // Python reads a tab as 8 columns: the sibling that keeps 8 spaces would no longer line up.
      {"a layout Python reads differently stays",
       Language::Python,
       true,
       4,
       "if x:\n    if y:\n        z = 2\n    \tw = 3\n",
       "if x:\n    if y:\n        z = 2\n    \tw = 3\n",
       {{2, Reason::PythonIndentation},
        {3, Reason::PythonIndentation},
        {4, Reason::PythonIndentation}}},
      {"a form feed resets Python's column",
       Language::Python,
       true,
       4,
       "if x:\n\f    y = 1\n    z = 2\n",
       "if x:\n\f    y = 1\n    z = 2\n",
       {{3, Reason::PythonIndentation}}},
      {"a docstring's lines are the string's",
       Language::Python,
       true,
       4,
       "def f():\n    '''a\n        b\n    '''\n",
       "def f():\n\t'''a\n        b\n    '''\n",
       {{3, Reason::PythonString}, {4, Reason::PythonString}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FixReport report;
    EXPECT_EQ(Fixed(layout, row.language, row.text, report), row.fixed);
    ExpectKept(report, row.kept);
  }
}

TEST(FixIndent, ReadersStepOverDoubleByteCharacters) {
  // 0x83 0x5C is one Shift-JIS character, whose second byte is a backslash in ASCII.
  IndentLayout layout;
  layout.tabs = false;
  // Read a byte at a time, the backslash would escape the closing quote, and the string would not
  // end where it does.
  layout.codePage = 932;
  const std::string text = "s = '\x83\x5c'\nif s:\n\tt = 1\n";
  FixReport report;
  EXPECT_EQ(Fixed(layout, Language::Python, text, report), "s = '\x83\x5c'\nif s:\n    t = 1\n");
  EXPECT_TRUE(report.kept.empty());
}

TEST(FixIndent, APatchIsLeftWhole) {
  IndentLayout layout;
  layout.tabs = true;
  // A context line's first space is the diff's marker; the rest must match the source.
  const std::string text = "--- a/x\n+++ b/x\n@@ -1,2 +1,2 @@\n     a\n-b\n+c\n";
  FixReport report;
  EXPECT_EQ(Fixed(layout, Language::Patch, text, report), text);
  // Unchanged text alone could also mean there was nothing to lay out; the flag tells the two
  // apart.
  EXPECT_TRUE(report.patch);
  EXPECT_EQ(report.changed, 0U);
}

}  // namespace
}  // namespace kvconvert
