// Python's reader and its indentation check: tables of cases, then both held to Python's own
// parser over fixtures and generated programs whose blanks are laid out anew.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "lang/language.h"
#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

// One letter a line: i (indentation), . (free, no indentation), s (Python string),
// u (unreadable), p (indentation kept as it is); ! for a protected line that claims
// indentation.
std::string Letters(const Reading& reading) {
  std::string letters;
  for (std::size_t i = 0; i < reading.lines.size(); ++i) {
    // A list of flags shorter than the list of lines reads as "no indentation" here instead of
    // running past its end; the overload below reports the difference in size on its own.
    const bool indentation = i < reading.indentation.size() && reading.indentation[i];
    switch (reading.lines[i]) {
      case Reason::None:
        letters += indentation ? 'i' : '.';
        break;
      case Reason::PythonString:
        letters += indentation ? '!' : 's';
        break;
      case Reason::Unreadable:
        letters += indentation ? '!' : 'u';
        break;
      case Reason::PythonIndentation:
        // A line kept for its indentation has to be flagged as indentation too. Without the flag
        // it gives a question mark, which none of the expected strings holds, so the case fails.
        letters += indentation ? 'p' : '?';
        break;
      default:
        letters += '?';
        break;
    }
  }
  return letters;
}

// The size check does not end the test when it fails, so the letters are still built and compared.
std::string Letters(std::string_view text) {
  Reading reading;
  ReadPython(text, reading);
  EXPECT_EQ(reading.indentation.size(), reading.lines.size());
  return Letters(reading);
}

// `letters` holds one letter for each line of `text`. A closing line feed opens no further line,
// so "if x:\n  y" and "if x:\n  y\n" both give two letters.
struct ReaderCase {
  const char* name;
  std::string_view text;
  const char* letters;
};

// A letter speaks of the blanks a line begins with, not of the rest of it. In the second case the
// line that closes the triple string is still s, since its blanks lie within the string; "2)" is
// free because a bracket is open, and "y = 3" is indentation again. Where the text cannot be read,
// u starts at the line where the trouble begins and runs to the end: an unclosed string opened on
// the second of three lines gives "iuu".
const ReaderCase READER_CASES[] = {
    {"docstring with a doctest",
     "def f():\n    \"\"\"Doc.\n\n    >>> f()\n    1\n    \"\"\"\n    return 1\n", "iissssi"},
    {"code on both ends of a triple string", "x = 1; s = '''a\n  b\n  c''' + str(\n  2)\ny = 3\n",
     "iss.i"},
    {"two quotes are an empty string, not a triple one", "x = ''\ny = '''\n'''\n", "iis"},
    {"four quotes open a triple string", "x = ''''a\n'''\n", "is"},
    {"an escaped backslash ends no string", "s = '\\\\'\nt = '''\n'''\n", "iis"},
    {"a raw string's backslash still takes a quote", "p = Rb'''a\\'''\n  b'''\nq = 1\n", "isi"},
    {"byte and raw prefixes in any case", "a = bR'x'\nb = rB\"\"\"\n\"\"\"\nc = U'y'\n", "iisi"},
    {"a name ending in f is no prefix", "if x:\n  pass\nelif\"{\"=='\"':\n  y = 1\n", "iiii"},
    {"f-string fields hold their own quotes",
     "x = f\"{d[\"a\"]}\"\nif x:\n  y = f'{f'{z}'}'\n  w = Rf'{q['k']!r:>{n}}'\n", "iiii"},
    {"an f-string's doubled brace is text", "a = f\"{{'''\"\nb = 1\n", "ii"},
    {"a field spanning lines inside a triple f-string",
     "s = f\"\"\"{\n  d[\"\"\"k\"\"\"]\n}\"\"\"\nt = 1\n", "issi"},
    {"a backslash continues a one-quote string", "s = 'abc\\\n    def'\nt = 1\n", "isi"},
    {"a backslash before CRLF continues a string", "s = 'a\\\r\nb'\r\nt = 1\r\n", "isi"},
    {"a one-quote f-string's field spans lines", "x = f\"{1 +\n  2}\"\ny = f'{x:{\n  3}}'\n",
     "isis"},
    {"a backslash continues code", "x = 1 + \\\n    2\ny = 3\n", "i.i"},
    {"strings inside brackets", "v = [\n    '''a\n  b''',\n    \"c\",\n]\nw = 1\n", "i.s..i"},
    {"comments holding quotes", "# it's\nif x:  # don't\n    y = 1\n    # '''\n    z = 2\n",
     ".ii.i"},
    {"triple quotes inside a one-quote string", "a = \"'''\"\nb = 1\nc = '''\"\n\"'''\n", "iiis"},
    {"blank and comment lines", "if x:\n\n   \n  # c\n \t\n  y\n", "i....i"},
    {"form feeds", "\f\nif x:\n\f    y\n  \f  z\n", ".iii"},
    {"a backslash among blanks past column 0 fixes the indentation", "if x:\n    \\\n  y = 1\n",
     "ip."},
    {"and after a tab nothing can be trusted", "if x:\n\t\\\n  y = 1\nz\n", "iuuu"},
    {"a backslash at column 0 leaves it to the next line", "if x:\n\\\n  y = 1\n", "i.i"},
    {"blanks joined to a comment", "if x:\n  \\\n# c\n  y\n", "i..i"},
    {"a last line without a line feed", "if x:\n  y", "ii"},
    {"CRLF line breaks", "if x:\r\n  y = '''\r\n  z'''\r\n  \r\n", "iis."},
    {"a byte order mark", "\xEF\xBB\xBFif x:\n  y\n", "ii"},
    {"brackets left open", "f(1,\n  2\n", "i."},
    {"an unclosed triple string", "a = 1\nb = '''x\ny\n", "iuu"},
    {"an unclosed f-string field", "a = 1\nb = f'''{x\ny\n", "iuu"},
    {"a one-quote string the line ends", "a = 1\nb = 'x\nc = 2\n", "iuu"},
    {"a lone carriage return is a line break Python sees", "a = 1\nb = 2\rc = 3\nd\n", "iuu"},
    {"an empty text", "", ""},
};

TEST(PythonReader, ReadsLinesAsPythonDoes) {
  for (const ReaderCase& c : READER_CASES) {
    EXPECT_EQ(Letters(c.text), c.letters) << c.name;
  }
}

// Python nests f-strings 149 deep at most; deeper is no Python, read or not.
TEST(PythonReader, NestsFStringsAsDeepAsPython) {
  // A depth of 2 would build x = f"{f"{1}"}", the same quote being used again at each level. At
  // 400 the first line cannot be read, and it takes the plain "y = 2" after it along, hence "uu".
  for (const std::size_t depth : {std::size_t{149}, std::size_t{400}}) {
    std::string text = "x = ";
    for (std::size_t i = 0; i < depth; ++i) {
      text += "f\"{";
    }
    text += "1";
    for (std::size_t i = 0; i < depth; ++i) {
      text += "}\"";
    }
    EXPECT_EQ(Letters(text + "\ny = 2\n"), depth < 150 ? "ii" : "uu") << depth;
  }
}

// Element i of `old` and of `fresh` is the leading blanks of the same line before and after a
// change. Just lines whose blanks are indentation belong here, and the text after the blanks is
// left out.
struct HoldsCase {
  const char* name;
  std::vector<std::string_view> old;
  std::vector<std::string_view> fresh;
  bool holds;
};

// Python measures blanks twice, with tab stops every 8 columns and with a tab as one column, and
// both measures must order the lines alike. A tab is 8 and 1, eight spaces are 8 and 8: level by
// the first measure, not by the second, so as siblings they are a TabError. After two spaces (2
// and 2) a tab is deeper by one measure and shallower by the other, which fails as well. Old
// blanks that Python would refuse give false even where the fresh ones are fine.
const std::vector<HoldsCase>& HoldsCases() {
  static const std::vector<HoldsCase> cases = {
      {"nothing to compare", {}, {}, true},
      {"four spaces become tabs",
       {"", "    ", "        ", "    ", ""},
       {"", "\t", "\t\t", "\t", ""},
       true},
      {"tabs become eight spaces",
       {"", "\t", "\t\t", ""},
       {"", "        ", "                ", ""},
       true},
      {"tab at width 4 next to a sibling kept at 8 spaces",
       {"", "    ", "        ", "        "},
       {"", "\t", "\t\t", "        "},
       false},
      {"tab and 8 spaces as siblings", {"", "    ", "    "}, {"", "\t", "        "}, false},
      {"a level split in two", {"", "    ", "    "}, {"", "    ", "        "}, false},
      {"two levels merged", {"", "  ", "    "}, {"", "    ", "    "}, false},
      {"the old one is a TabError", {"", "\t", "        "}, {"", "\t", "\t"}, false},
      {"the old one dedents to no level", {"", "    ", "  "}, {"", "\t", "  "}, false},
      {"the fresh one dedents to no level",
       {"", "  ", "    ", "  "},
       {"", "  ", "    ", " "},
       false},
      {"a tab on a wider level agrees", {"", "  ", "  \t"}, {"", "  ", "        "}, true},
      {"a tab on a narrower level does not", {"", "  ", "        "}, {"", "  ", "\t"}, false},
      {"blanks that compare the same both ways",
       {"", "\t \t", " \t\t"},
       {"", " \t\t", "\t \t"},
       true},
      {"a form feed resets the column", {"", "\f    ", "    "}, {"", "\f    ", "\t"}, false},
      {"blanks before a form feed count for nothing",
       {"", "  \f    ", "    "},
       {"", "\t\f    ", "    "},
       true},
      {"more lines than before", {"", "  "}, {"", "  ", "  "}, false},
      {"not blanks", {"", "  x"}, {"", "  x"}, false},
  };
  return cases;
}

TEST(PythonIndentation, HoldsOnlyForTheSameBlocks) {
  for (const HoldsCase& c : HoldsCases()) {
    EXPECT_EQ(PythonIndentationHolds(c.old, c.fresh), c.holds) << c.name;
  }
}

TEST(PythonIndentation, RefusesAHundredLevels) {
  for (const std::size_t levels : {std::size_t{99}, std::size_t{100}}) {
    std::vector<std::string> leads;
    // Line i is indented by i spaces, so the last line stands `levels` deep, column 0 not counted.
    // The same blanks are passed as old and fresh, which leaves the depth as the sole ground for a
    // refusal.
    for (std::size_t i = 0; i <= levels; ++i) {
      leads.emplace_back(i, ' ');
    }
    // The views point into the strings of `leads`, so they are taken once it has stopped growing;
    // a reallocation would move short strings along with their characters.
    const std::vector<std::string_view> views(leads.begin(), leads.end());
    EXPECT_EQ(PythonIndentationHolds(views, views), levels < 100) << levels;
  }
}

#ifndef _WIN32
// Held to Python's parser, which the Windows build has not at hand.

// A program's lines, each with its line feed.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    // A last line without a line feed is kept as it is, and a closing line feed adds no empty
    // line: "a\nb" gives "a\n" and "b". MakeVariant uses these positions to index the reader's
    // results, so both must count lines the same way.
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    lines.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// Gives the index of the first character past the leading blanks, or the line's size if there is
// nothing else. `formFeeds` says whether a form feed counts as a blank or ends them.
std::size_t LeadEnd(std::string_view line, bool formFeeds) {
  std::size_t i = 0;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || (formFeeds && line[i] == '\f'))) {
    ++i;
  }
  return i;
}

// A xorshift generator. A state of 0 would yield 0 for ever, so seeds must not be zero; the loops
// below count their seeds from 1 for that reason. Fixed seeds let a failing program be built
// again.
struct Rng {
  std::uint64_t state;
  std::uint64_t Next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  // Gives 0 to n - 1; n must not be 0, as it is the divisor.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
};

// Blanks of no meaning to Python: any tabs and spaces.
std::string AnyBlanks(Rng& rng) {
  std::string blanks;
  // Gives none to six blanks, so callers that need at least one have to add it themselves.
  for (std::size_t n = rng.Below(7); n > 0; --n) {
    blanks += rng.Below(3) == 0 ? '\t' : ' ';
  }
  return blanks;
}

// `tabWidth` serves both to measure the old blanks and to write the new ones, and must be positive
// because Relaid divides by it. `tabs` chooses tabs with spaces for the remainder, or spaces
// alone.
struct Layout {
  int tabWidth;
  bool tabs;
};

// The leading blanks `lead` laid out at `layout`: what stands up to a form feed is kept, since
// Python measures from there.
std::string Relaid(std::string_view lead, Layout layout) {
  const std::size_t feed = lead.rfind('\f');
  const std::size_t from = feed == std::string_view::npos ? 0 : feed + 1;
  std::size_t width = 0;
  for (std::size_t i = from; i < lead.size(); ++i) {
    // A tab moves on to the next multiple of the tab width. For two spaces and a tab at width 4,
    // the width goes 1, 2, then (2 / 4 + 1) * 4 = 4, which becomes one tab or four spaces.
    width = lead[i] == '\t' ? (width / static_cast<std::size_t>(layout.tabWidth) + 1) *
                                  static_cast<std::size_t>(layout.tabWidth)
                            : width + 1;
  }
  std::string fresh(lead.substr(0, from));
  // Six columns at width 4 become one tab and the two spaces left over.
  if (layout.tabs) {
    fresh.append(width / static_cast<std::size_t>(layout.tabWidth), '\t');
    width %= static_cast<std::size_t>(layout.tabWidth);
  }
  fresh.append(width, ' ');
  return fresh;
}

// Both texts get the very same new blanks on their free lines, so they can differ in indentation
// alone. If Python reads `kept` as before but `relaid` otherwise, the indentation is the cause.
struct Variant {
  std::string relaid;  // every indentation line laid out, whatever the check says
  std::string kept;    // indentation as it was
  bool holds = false;
};

// `text` with its free lines' blanks replaced by any, and its indentation laid out at `layout`.
Variant MakeVariant(std::string_view text, Layout layout, Rng& rng) {
  Reading reading;
  ReadPython(text, reading);
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<std::string> oldLeads;
  std::vector<std::string> freshLeads;
  Variant variant;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (reading.indentation[i]) {
      const std::size_t end = LeadEnd(line, true);
      oldLeads.push_back(line.substr(0, end));
      // A line whose indentation is fixed by a backslash keeps its blanks, yet it goes into both
      // lists: the check must see it beside siblings that were laid out anew.
      freshLeads.push_back(reading.lines[i] == Reason::None ? Relaid(oldLeads.back(), layout)
                                                            : oldLeads.back());
      variant.relaid += freshLeads.back() + line.substr(end);
      variant.kept += line;
    } else if (reading.lines[i] != Reason::None) {
      // Blanks at the start of these lines may be part of a string's value, so the line is copied
      // byte for byte.
      variant.relaid += line;
      variant.kept += line;
    } else {
      // As a fix would, blanks where there are some (a line that has none, as a backslash at
      // column 0, keeps none).
      const std::size_t end = LeadEnd(line, false);
      // The space in front keeps a line that had blanks from ending up with none.
      const std::string blanks = end == 0 ? "" : " " + AnyBlanks(rng);
      variant.relaid += blanks + line.substr(end);
      variant.kept += blanks + line.substr(end);
    }
  }
  // The views are made after the loop, when the two lists no longer grow. They have the same
  // length, since each indentation line adds one entry to both.
  variant.holds =
      PythonIndentationHolds(std::vector<std::string_view>(oldLeads.begin(), oldLeads.end()),
                             std::vector<std::string_view>(freshLeads.begin(), freshLeads.end()));
  return variant;
}

// A small program that Python reads: nested blocks laid out with the `steps` given, and in them
// docstrings, strings over lines, brackets, continuations and comments whose blanks are any.
class Generator {
 public:
  // `joins`: backslashes among the blanks, which keep their line as it is.
  Generator(std::uint64_t seed, std::vector<std::string_view> steps, bool joins)
      : rng_{seed}, steps_(std::move(steps)), joins_(joins) {}

  std::string Program() {
    std::string out;
    Block(out, "", 0);
    return out;
  }

 private:
  std::string Blanks() { return AnyBlanks(rng_); }
  // The deeper indentation begins with the whole of the outer one, so it is wider by both of
  // Python's measures, whatever mix of tabs and spaces the steps bring. `steps_` must not be
  // empty, and neither may a step.
  std::string Step(const std::string& indent) {
    return indent + std::string(steps_[rng_.Below(steps_.size())]);
  }

  void Block(std::string& out, const std::string& indent, int depth) {
    // A first statement at every level keeps a body from being empty when all that follows is
    // comments and blank lines.
    out += indent + "x = 1\n";
    for (std::size_t n = 1 + rng_.Below(5); n > 0; --n) {
      // Kinds 15 to 20 open a nested block and are drawn at depths 0 to 2 only, which ends the
      // recursion at depth 3. The six of them index HEADERS, so the 21 here and the length of that
      // table must change together.
      const std::size_t kind = rng_.Below(depth < 3 ? 21 : 15);
      if (kind >= 15) {
        static constexpr std::string_view HEADERS[] = {"if a:\n",    "for i in b:\n",
                                                       "while c:\n", "def f(x):\n",
                                                       "class C:\n", "with d as e:\n"};
        out += indent + std::string(HEADERS[kind - 15]);
        // The body draws its own step, as does the else branch below, so the two may be indented
        // differently. Python allows that: only lines within one block must match.
        Block(out, Step(indent), depth + 1);
        if (kind == 15 && rng_.Below(2) == 0) {
          out += indent + "else:\n";
          Block(out, Step(indent), depth + 1);
        }
        continue;
      }
      Statement(out, indent, kind);
    }
  }

  // Where a new line starts inside a string, inside brackets or after a backslash, it gets blanks
  // at random. Lines that start a statement get `indent`, or they would leave their block.
  void Statement(std::string& out, const std::string& indent, std::size_t kind) {
    switch (kind) {
      case 0:
        out += indent + "s = \"\"\"first\n" + Blanks() + "  inner 'q' \"\n\n" + Blanks() + "\n" +
               Blanks() + "end\"\"\" + 'x'\n";
        break;
      case 1:
        out += indent + "y = foo(1,\n" + Blanks() + "2,  # it's\n" + Blanks() + ")\n";
        break;
      case 2:
        out += indent + "z = 1 + \\\n" + Blanks() + "2\n";
        break;
      case 3:
        // A comment line has no indentation of its own, so it stands anywhere without closing the
        // block.
        out += Blanks() + "# it's a \"comment\" '''\n";
        break;
      case 4:
        out += Blanks() + "\n";
        break;
      case 5:
        out += indent + "s = 'abc\\\n" + Blanks() + "def'\n";
        break;
      case 6:
        out += indent + "u = f'''{x!r:>{w}}\n" + Blanks() + "{y}''' + f\"{x['k']:{w}} {{\"\n";
        break;
      case 7:
        // Adding text to bytes would fail when run, but the programs are only parsed. The plus
        // signs are needed even so, since Python's parser refuses text and bytes literals side by
        // side.
        out += indent + "r = r'\\'' + rb\"\\\"\" + Br'''\\'''' + u'''\n" + Blanks() + "'''\n";
        break;
      case 8:
        // Random blanks of two sorts: those before the opening quotes and before the bracket are
        // free, while those before the b are part of the string and must survive unchanged. The
        // reader's letters for these four lines are "i.s.".
        out += indent + "v = [\n" + Blanks() + "'''a\n" + Blanks() + "b''',\n" + Blanks() + "]\n";
        break;
      case 9:
        // The form feed sets the column back to 0, so the blanks in front of it do not count and
        // the statement stands at `indent`, level with its siblings.
        out += Blanks() + "\f" + indent + "w = 2\n";
        break;
      case 10:
        out += indent + "a = '''\n" + Blanks() + "'''; b = \"'''\"  # '''\n";
        break;
      case 11: {
        // Drawn once and used for both the docstring and the return, which are siblings in one
        // body; a second draw could put them at different levels.
        const std::string inner = Step(indent);
        out += indent + "def g():\n" + inner + "\"\"\"Doc.\n\n" + inner + "    >>> g()\n" + inner +
               "    1\n" + Blanks() + "\n" + inner + "\"\"\"\n" + inner + "return 1\n";
        break;
      }
      case 12:
        // A backslash among the blanks: past column 0 it fixes the indentation (and Python
        // measures a tab before it as 8 both ways, which siblings cannot match), at column 0 the
        // next line's blanks do.
        if (!joins_ || indent.find('\t') != std::string::npos) {
          out += indent + "q = 1\n";
        } else if (indent.empty()) {
          // `indent` is empty here, so the line after the backslash starts at column 0 too. Random
          // blanks in that place would count as indentation and push the statement out of its
          // block.
          out += "\\\n" + indent + "q = 1\n";
        } else {
          out += indent + "\\\n" + Blanks() + "q = 1\n";
        }
        break;
      case 13:
        // A triple string within an f-string's field: the blanks of its second line belong to the
        // inner string's value.
        out += indent + "t = f'''{\"\"\"a\n" + Blanks() + "\"\"\"}'''\n";
        break;
      default:
        out += indent + "c = {1: (2 +\n" + Blanks() + "3), 'k': [\n" + Blanks() + "4]}\n";
        break;
    }
  }

  Rng rng_;
  std::vector<std::string_view> steps_;
  bool joins_;
};

// The second program has one body at two tabs and its sibling branch at a tab and four spaces.
// With tabs at width 4 both become two tabs, as 4 + 4 = 8 columns; at width 8 the latter is 12
// columns and stays a tab and four spaces.
constexpr std::string_view FIXTURES[] = {
    R"PY("""A module.

    Indented text in the module's docstring.
"""
import os


class Reader(object):
    """Reads things.

    >>> Reader().read('x')
    'x'
    """

    def read(self, name,
             mode='r'):
        if name:
            return name  # it's there
        else:
                # a comment further in
            return (
        mode)

    def text(self):
        return '''first
  second
	third'''
)PY",
    "if a:\n\tif b:\n\t\tx = 1\n\telse:\n\t    y = '''\n\t  z\n'''\n\t    w = 3\n",
    "def f():\n  \"\"\"Two spaces.\"\"\"\n  for i in range(3):\n      print(f\"{i:>{w}}\",\n"
    "end='')\n  return [x\n for x in y]\n",
};

constexpr Layout LAYOUTS[] = {{4, true}, {8, true}, {4, false}, {8, false}};

// Each file of `dir` as Python parses it: its tree, or why it was refused.
std::map<std::string, std::string> Parse(const std::string& dir) {
  // The script lies in the same directory as the programs, and its .txt ending keeps it out of its
  // own search for *.py.
  const std::string script = dir + "/dump.txt";
  // The unnamed stream is closed at the end of this statement, so the script is complete on disk
  // before Python starts. ast.dump leaves out line and column numbers by default, so two layouts
  // of one program give equal trees, while a changed blank within a string still shows.
  std::ofstream(script) << "import ast, glob, os, sys\n"
                           "for p in sorted(glob.glob(os.path.join(sys.argv[1], '*.py'))):\n"
                           "    try:\n"
                           "        with open(p) as f:\n"
                           "            d = ast.dump(ast.parse(f.read()))\n"
                           "    except Exception as e:\n"
                           "        d = 'refused: ' + type(e).__name__\n"
                           "    print(os.path.basename(p), d)\n";
  std::map<std::string, std::string> trees;
  FILE* pipe = ::popen(("/usr/bin/python3 " + script + " " + dir).c_str(), "r");
  if (pipe == nullptr) {
    // With no trees at all, the caller finds an empty one for its first program and stops there.
    return trees;
  }
  std::string output;
  char buffer[65536];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, n);
  }
  ::pclose(pipe);
  for (const std::string& line : SplitLines(output)) {
    const std::size_t space = line.find(' ');
    if (space != std::string::npos) {
      // Past the name, the space and the closing line feed are dropped, hence the 2: "0.py X\n"
      // has 7 characters with the space at 4, which leaves 7 - 4 - 2 = 1. A dumped tree stays on
      // one line because line feeds in strings are printed as escapes.
      trees[line.substr(0, space)] = line.substr(space + 1, line.size() - space - 2);
    }
  }
  return trees;
}

void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Python reads the same program from every layout the check lets through, and a different one (or
// none) from every layout it stops; blanks the reader calls free never matter.
TEST(PythonReader, HeldToPythonsParser) {
  if (!std::filesystem::exists("/usr/bin/python3")) {
    GTEST_SKIP() << "needs /usr/bin/python3";
  }
  std::vector<std::string> programs(std::begin(FIXTURES), std::end(FIXTURES));
  // Steps of four spaces: every layout at tab width 4 must hold.
  const std::size_t fourSpaces = programs.size();
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    // Without joins no line keeps its old spaces beside siblings turned into tabs, which the check
    // would have to stop.
    programs.push_back(Generator(seed * 7919, {"    "}, false).Program());
  }
  const std::size_t mixed = programs.size();
  for (std::uint64_t seed = 1; seed <= 160; ++seed) {
    // Steps this uneven let a new layout merge two levels or make tabs and spaces disagree, so
    // that the check has something to stop as well as to let through.
    programs.push_back(Generator(seed * 104729,
                                 {"    ", "  ", "\t", "        ", " ", "\t  ", "  \t", " \t\t"},
                                 true)
                           .Program());
  }

  // mkdtemp writes the name it chose over the X's, so this has to be an array that can be written
  // to.
  char pattern[] = "/tmp/kvpython.XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  std::vector<std::vector<Variant>> variants(programs.size());
  Rng rng{12345};
  for (std::size_t p = 0; p < programs.size(); ++p) {
    Write(dir + "/" + std::to_string(p) + ".py", programs[p]);
    for (std::size_t l = 0; l < std::size(LAYOUTS); ++l) {
      variants[p].push_back(MakeVariant(programs[p], LAYOUTS[l], rng));
      // Program p is p.py; its variants at layout l are p_lr.py for `relaid` and p_lk.py for
      // `kept`. The lookups in `trees` below build the same names.
      const std::string name = dir + "/" + std::to_string(p) + "_" + std::to_string(l);
      Write(name + "r.py", variants[p][l].relaid);
      Write(name + "k.py", variants[p][l].kept);
    }
  }
  // One Python process parses all the files, as starting one for each would be slow. The directory
  // goes before the checks start, since a failed ASSERT leaves the test at once; the messages use
  // the texts still in memory.
  std::map<std::string, std::string> trees = Parse(dir);
  std::filesystem::remove_all(dir);

  for (std::size_t p = 0; p < programs.size(); ++p) {
    // A name Python did not report gives an empty string here. The lookups below may add entries
    // to the map as well, which leaves this reference valid.
    const std::string& tree = trees[std::to_string(p) + ".py"];
    // The program itself must parse, or the comparisons mean nothing: two refusals with the same
    // error would count as equal trees.
    ASSERT_FALSE(tree.empty() || tree.rfind("refused", 0) == 0)
        << "Python refuses program " << p << ":\n"
        << programs[p];
    for (std::size_t l = 0; l < std::size(LAYOUTS); ++l) {
      const Variant& variant = variants[p][l];
      const std::string name = std::to_string(p) + "_" + std::to_string(l);
      const Layout layout = LAYOUTS[l];
      if (p >= fourSpaces && p < mixed && layout.tabWidth == 4) {
        EXPECT_TRUE(variant.holds) << "program " << p << " at layout " << l;
      }
      // Checked whatever `holds` says, because the indentation here is the old one and only the
      // free blanks have changed.
      EXPECT_EQ(trees[name + "k.py"], tree) << "free blanks changed program " << p << ":\n"
                                            << programs[p] << "\nto:\n"
                                            << variant.kept;
      if (variant.holds) {
        EXPECT_EQ(trees[name + "r.py"], tree) << "the check let through program " << p << ":\n"
                                              << programs[p] << "\nas:\n"
                                              << variant.relaid;
      } else {
        EXPECT_NE(trees[name + "r.py"], tree) << "the check stopped program " << p << ":\n"
                                              << programs[p] << "\nas:\n"
                                              << variant.relaid;
      }
    }
  }
}
#endif  // _WIN32

}  // namespace
}  // namespace kvconvert::lang
