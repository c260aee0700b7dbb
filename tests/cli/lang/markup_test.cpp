// The make, YAML and Markdown readers: a table each of the forms that keep their lines and of the
// look-alikes that must not; then each reader held to its language's own tool, which must read a
// file the same after every line the reader leaves free has had its blanks laid out anew.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "cli/lang/letters.h"
#include "lang/language.h"
#include "lang/readers.h"

namespace {

namespace fs = std::filesystem;
using kvconvert::lang::Language;
using kvconvert::lang::Read;
using kvconvert::lang::Reason;

// One letter a line, as letters.h writes them.
std::string Letters(Language language, std::string_view text) {
  return kvtest::Letters(Read(language, text));
}

struct Case {
  std::string_view text;
  std::string_view letters;
};

void ExpectLetters(Language language, const Case* begin, const Case* end) {
  for (const Case* c = begin; c != end; ++c) {
    EXPECT_EQ(Letters(language, c->text), c->letters) << c->text;
  }
}

// Make's verbatim lines: a define's body (nested, with its assignment forms and modifiers), the
// lines joined to a recipe line, and all after .RECIPEPREFIX is set.
constexpr Case MAKE_CASES[] = {
    {"", ""},
    {"define X\n  a\n\tb\nendef\nY = 1\n", ".MM.."},
    {"define X =\n a\nendef\n", ".M."},
    {"define X :=\n a\nendef\n", ".M."},
    {"define X +=\n a\nendef\n", ".M."},
    {"override define X\n a\n  endef # done\n", ".M."},
    {"export define X\n a\nendef", ".M."},
    {"\tdefine X\n a\nendef\n", ".M."},  // a tab line before any rule is no recipe
    {"define A\n define B\n  b\n endef\n a\nendef\nx\n", ".MMMM.."},
    {"define A\n\tendef\nendef\n", ".M."},        // a tab line does not end it
    {"define A\n a \\\nendef\nendef\n", ".MM."},  // nor a line a backslash joins
    {"all:\n\techo a \\\n\t  b \\\n    c\n\techo d\n", "..MM."},
    {"all:\n\techo a \\\\\n    b: c\n", "..."},  // an even count joins nothing
    {"all: ; echo a \\\n  b\n", ".M"},
    {"x:\n\t@echo \\\r\n  b\r\n", "..M"},
    {"\techo a \\\n  b\n", ".."},                 // before the first rule: no recipe
    {"all:\nX = 1\n\techo a \\\n  b\n", "...."},  // an assignment ends the rule's context
    {"all:\nifdef X\nY = 1\nendif\n\techo a \\\n  b\n", ".....M"},
    {"all:\n# note \\\n\techo a \\\n  b\n", "...."},  // joined to a comment: comment
    {"SRCS = a.c \\\n\tb.c \\\n    c.c\nall:\n", "...."},
    {"ifeq ($(X),a=b)\nall:\nendif\n\techo \\\n x\n", "....M"},
    {"x := a:b\n\techo \\\n y\n", "..."},
    {"x: a=b\n\techo \\\n y\n", "..M"},  // a target's variable: read as a rule, keeping more
    {".RECIPEPREFIX = >\nall:\n> echo\n", ".UU"},
    {"all:\n\techo\n.RECIPEPREFIX := >", "..."},
    {"override .RECIPEPREFIX := >\n\n", ".U"},
    {"all:\n\techo .RECIPEPREFIX = x\n\ty\n", "..."},  // in a recipe it is only text
    {".RECIPEPREFIXES = 1\n\ty\n", ".."},
};

TEST(ReadMake, Table) {
  ExpectLetters(Language::Make, std::begin(MAKE_CASES), std::end(MAKE_CASES));
}

// YAML: block scalars by their header, quoted scalars past their first line, and the look-alikes
// (a `|` inside a plain scalar, in quotes, in a comment, in flow).
constexpr Case YAML_CASES[] = {
    {"", ""},
    {"a: |\n  x\n\n   y\nb: 1\n", ".YYY."},
    {"a: >-\n  x\n  y\n", ".YY"},
    {"a: |+ # keep\n  x\n\n", ".YY"},
    {"a: |2\n    x\n   y\nb:\n", ".YY."},
    {"a: >1-\n x\n", ".Y"},
    {"- |\n  x\n- y\n", ".Y."},
    {"- a: |\n    x\n  b: 1\n", ".Y."},  // content sets the indentation it keeps to
    {"  k: !!str &a |\n    x\n  j: 1\n", ".Y."},
    {"a:\n  b: |\n    x\n\n  c: 1\n", "..YY."},
    {"a: |\nb: 1\n", ".."},             // empty: the next line is less indented than content may be
    {"a: |\n  x\n \t\n  y\n", ".YYY"},  // a line of blanks is content
    {"--- |\nroot\n  text\n---\nb: 1\n", ".YY.."},
    {"--- >\n x\n...\n", ".Y."},
    {"\"k\": |\n  x\n", ".Y"},
    {"a: \"x\n  y\n  z\"\nb: 1\n", ".SS."},
    {"a: 'it''s\n  x'\nb: 'y'\n", ".S."},
    {"a: \"x\\\"\n  y\\\\\"\nb: 1\n", ".S."},
    {"- [a, \"b\n   c\"]\n", ".S"},
    {"a: \"x\n  y\n", ".U"},  // unclosed: nothing after its start can be read
    {"a: \"x\" # \"\nb: |\n  c\n", "..Y"},
    // Look-alikes.
    {"a: b |\n  c\n", ".."},        // a plain scalar that goes on
    {"a: x\n  \"y\n  z\n", "..."},  // a quote inside a plain scalar
    {"a: it's\n  b\n", ".."},
    {"a: '|'\n  b\n", ".."},
    {"a: [b, c] # |\n  d\n", ".."},
    {"a: |x\n  b\n", ".."},
    {"# a: |\n  b\n", ".."},
    {"a: >\n\n", ".Y"},
    {"key: value\n\"x\": y\n", ".."},
};

TEST(ReadYaml, Table) {
  ExpectLetters(Language::Yaml, std::begin(YAML_CASES), std::end(YAML_CASES));
}

// Markdown: fenced and indented code, in lists and quotes, <pre> blocks, hard breaks; and nested
// lists and paragraph continuations that only look like code.
constexpr Case MARKDOWN_CASES[] = {
    {"", ""},
    {"a\n\n```c\n  x\n\n```\nb\n", "..CCCC."},
    {"~~~~\n~~~\n ~~~~~ \n  x\n", "CCC."},
    {"```\n~~~\n    ```\n", "CCC"},  // another mark, or indented 4, closes nothing
    {"```\n  x\n", "CC"},            // unclosed: code to the end
    {"``` a`b\nx\n", ".."},          // a backtick in the info string: inline code
    {"- a\n\n  ```\n    x\n  ```\n- b\n", "..CCC."},
    {"- a\n  ```\n  x\nb\n", ".CC."},  // the item's end ends its fence
    {"> ```\n> x\n\ny\n", "CC.."},
    {"    x\n\n\ty\n  \nz\n", "CCC.."},
    {"a\n    b\n", ".."},  // a paragraph's continuation
    {"# h\n    x\n", ".C"},
    {"- a\n\n    b\n", "..."},    // the item's paragraph
    {"- a\n\n      b\n", "..C"},  // four past its content
    {"1. a\n\n       b\n", "..C"},
    {"10. a\n\n       b\n", "..."},
    {"- a\n    - b\n\n        c\n", "...."},
    {"- a\n\n    - b\n", "..."},  // a nested list, not code
    {"-     a\n", "C"},           // code in the item: five blanks after the marker
    {"-\tx\n\n\t    y\n", "..C"},
    {"> a\n>\n>     b\n", "..C"},
    {"* * *\n    x\n", ".C"},
    {"- a\nb\n\n      c\n", "...C"},  // a lazy line keeps the item open
    {"<pre>\n  x\n</pre>\n  y\n", "CCC."},
    {"<PRE class=\"a\">x</pre>\n  y\n", "C."},
    {"<pre\n x\n", "CC"},
    {"<preview>\n x\n", ".."},
    {"a  \nb\n", "B."},
    {"a \t\nb\n", "B."},
    {"a\t\nb\n", "B."},
    {"a  \r\nb\r\n", "B."},
    {"a \nb\n", ".."},  // one space breaks no line
    {"a  \n\nb  \n", "..."},
    {"- a  \n  b\n", "B."},
    {"    x  \ny\n", "C."},
    {"# h  \nb\n", ".."},
};

TEST(ReadMarkdown, Table) {
  ExpectLetters(Language::Markdown, std::begin(MARKDOWN_CASES), std::end(MARKDOWN_CASES));
}

// ---------------------------------------------------------------------------------------------
// Held to the tools.

// A line's leading blanks laid out anew, keeping their width at 4 columns a tab: tabs become
// spaces and spaces tabs, as far as the fixer would go. Make: a line's leading tab stays and none
// is put at the start of a line; YAML: no tab is put in at all. For YAML and Markdown the line's
// trailing blanks go too.
std::string Relaid(Language language, std::string_view line) {
  std::string_view feed;
  if (!line.empty() && line.back() == '\n') {
    feed = line.substr(line.size() - 1);
    line.remove_suffix(1);
  }
  std::size_t lead = 0;
  while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) {
    ++lead;
  }
  std::string_view body = line.substr(lead);
  if (language != Language::Make) {
    while (!body.empty() && (body.back() == ' ' || body.back() == '\t')) {
      body.remove_suffix(1);
    }
  }
  const std::string_view old = line.substr(0, lead);
  std::string fresh;
  std::size_t column = 0;
  std::size_t from = 0;
  if (language == Language::Make && !old.empty() && old[0] == '\t') {
    fresh = "\t";
    column = 4;
    from = 1;
  }
  std::size_t width = column;
  bool tabs = false;
  for (std::size_t i = from; i < old.size(); ++i) {
    tabs = tabs || old[i] == '\t';
    width = old[i] == '\t' ? width - width % 4 + 4 : width + 1;
  }
  const bool toTabs = !tabs && (language == Language::Markdown || fresh == "\t");
  while (toTabs && column - column % 4 + 4 <= width) {
    fresh += '\t';
    column = column - column % 4 + 4;
  }
  fresh.append(width - column, ' ');
  return fresh + std::string(body) + std::string(feed);
}

// `text` with its free lines (all of them with `all`) laid out anew.
std::string RelaidText(Language language, std::string_view text, bool all) {
  const std::vector<Reason> reasons = Read(language, text).lines;
  std::string out;
  std::size_t index = 0;
  for (std::size_t start = 0; start < text.size(); ++index) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed + 1;
    const std::string_view line = text.substr(start, end - start);
    out += all || reasons[index] == Reason::None ? Relaid(language, line) : std::string(line);
    start = end;
  }
  return out;
}

// A folder of the test's own for the files given to the tools.
class Scratch {
 public:
  Scratch() {
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::path(testing::TempDir()) /
           (std::string("kv_markup_") + info->test_suite_name() + "_" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~Scratch() {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  std::string Write(const std::string& name, std::string_view text) const {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    return path.string();
  }
  const fs::path& dir() const { return dir_; }

 private:
  fs::path dir_;
};

// The standard output (and error) of a shell command.
std::string Run(const std::string& command) {
  std::string out;
#ifndef _WIN32
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) {
    return out;
  }
  char buffer[4096];
  for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) != 0;) {
    out.append(buffer, got);
  }
  pclose(pipe);
#else
  (void)command;
#endif
  return out;
}

bool Have(const std::string& probe) {
#ifdef _WIN32
  (void)probe;
  return false;  // under Wine none of the tools is there
#else
  return std::system((probe + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

// The tools read many files a run, each file's reading after a line of its own.
constexpr std::string_view YAML_SCRIPT =
    "import sys, yaml\n"
    "for name in sys.argv[1:]:\n"
    "    print('=== file')\n"
    "    try:\n"
    "        print(list(yaml.safe_load_all(open(name, encoding='utf-8'))))\n"
    "    except Exception as e:\n"
    "        print('error', type(e).__name__)\n";
// Python-Markdown keeps a paragraph's trailing blanks before its closing tag and its line
// breaks, where a browser shows none: they go, outside <pre>.
constexpr std::string_view MARKDOWN_SCRIPT =
    "import re, sys, markdown\n"
    "for name in sys.argv[1:]:\n"
    "    print('=== file')\n"
    "    html = markdown.markdown(open(name, encoding='utf-8').read())\n"
    "    parts = re.split(r'(<pre>.*?</pre>)', html, flags=re.S)\n"
    "    print(''.join(p if p.startswith('<pre>') else re.sub(r'[ \\t]+(?=\\n|<|$)', '', p)\n"
    "                  for p in parts))\n";

// Each file's reading by a script, in order.
std::vector<std::string> ReadAll(const Scratch& scratch, std::string_view script,
                                 const std::vector<std::string>& files) {
  std::string command = "/usr/bin/python3 " + scratch.Write("tool.py", script);
  for (const std::string& file : files) {
    command += " " + file;
  }
  const std::string out = Run(command);
  std::vector<std::string> readings;
  for (std::size_t at = out.find("=== file\n"); at != std::string::npos;) {
    const std::size_t next = out.find("=== file\n", at + 1);
    readings.push_back(out.substr(at + 9, next == std::string::npos ? next : next - at - 9));
    at = next;
  }
  return readings;
}

// make's database of the makefile in `dir`, without what changes from run to run (dates, the
// string cache's figures) and with the blanks after the tab that starts a recipe line, which the
// shell splits on; the lines a backslash joins to it are shown as they are.
std::string MakeDatabase(const fs::path& dir) {
  const std::string out = Run("cd '" + dir.string() + "' && make -pn -f Makefile");
  constexpr std::string_view VARYING[] = {
      "printed on",   "Finished Make data base", "hash-table", "# Load=", "strcache", "current buf",
      "Last modified"};
  std::string kept;
  bool joined = false;  // the line before ended in a backslash
  for (std::size_t start = 0; start < out.size();) {
    const std::size_t feed = out.find('\n', start);
    const std::size_t end = feed == std::string::npos ? out.size() : feed;
    std::string_view line = std::string_view(out).substr(start, end - start);
    start = end + 1;
    bool varying = false;
    for (const std::string_view v : VARYING) {
      varying =
          varying || (!line.empty() && line[0] == '#' && line.find(v) != std::string_view::npos);
    }
    if (varying) {
      continue;
    }
    const bool starts = !joined && !line.empty() && line[0] == '\t';
    joined = !line.empty() && line.back() == '\\';
    if (starts) {
      kept += '\t';
      const std::size_t text = line.find_first_not_of(" \t");
      line.remove_prefix(text == std::string_view::npos ? line.size() : text);
    }
    kept += line;
    kept += '\n';
  }
  return kept;
}

// Where two readings first differ, for the failure's message.
std::string Difference(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) {
    ++at;
  }
  const std::size_t from = a.rfind('\n', at) == std::string_view::npos ? 0 : a.rfind('\n', at) + 1;
  return "\n--- first difference:\n" + std::string(a.substr(from, at - from + 60)) +
         "\n--- against:\n" + std::string(b.substr(from, at - from + 60)) + "\n";
}

struct Fixture {
  std::string_view text;
  // Whether laying out every line, the kept ones too, changes what the tool reads: the fixture
  // then shows that what the reader keeps matters.
  bool kept = true;
};

// Fixtures for each tool, and a generated set: documents made of random pieces.
constexpr Fixture MAKE_FIXTURES[] = {
    {"define RULE\n$(1):\n\t@printf '%s\\n' \\\n\t    \"$(1)  a\" \\\n    \t\"b\"\nendef\n"
     "$(eval $(call RULE,one))\n    X  = 1\nall: one\n\t  @echo $(X) \\\n\t\t  two\n"},
    {"all:\n\t@echo a \\\n  \t  b\n\t  @echo \"  c\"\nifdef NONE\n  Y = 2\nendif\n"},
    {"  X = a \\\n\t    b\nall:\n\t@echo '$(X)'\n", false},
    {"all: ; @echo a \\\n\t    \"  b\"\n"},
    {".RECIPEPREFIX = >\nall:\n>  @echo a \\\n\t    b\n"},
};

constexpr std::string_view MAKE_PIECES[] = {
    "define T@\n  \tline one\n\t    line two\n    endef\n",
    "V@ = a \\\n  \tb\n",
    "t@:\n\t@echo t@ \\\n\t    \"   x\" \\\n  \t y\n\t    @echo '  z'\n",
    "ifdef V@\n  W@ := $(V@)\nelse\n\tW@ = none\nendif\n",
    "# a comment \\\n\t  continued\n",
    "u@: ; @echo u@ \\\n   \"  y\"\n",
    "define R@ =\nr@:\n\t@echo r@ \\\n\t    \"  v\"\nendef\n$(eval $(R@))\n",
};

// PyYAML takes a tab in few places: in block scalars' content and in quoted scalars.
constexpr Fixture YAML_FIXTURES[] = {
    {"a: |\n  x\n  \ty  \n\n   z\t\nb: 1\n"},
    {"- run: |\n    make \\\n    \t  all  \n  name: build\n- >-\n  folded\n  \tlines\n"},
    {"--- |\n body\n  \tmore  \n---\nq: \"a\n  \tb  \\\n  c\"\ns: 'x  \n\ty'\n"},
    {"k: plain\n  goes on  \n# note\t\nm: [a,  \n  b]  \n", false},
};

constexpr std::string_view YAML_PIECES[] = {
    "k@: |\n  l1\n  \tl2  \n\n    l3\n",
    "s@:\n  - >+\n    f1\n    \tf2\n\n  - x\n",
    "q@: \"a  \\\n  \tb \\\t\n  c\"\n",
    "p@: plain\n  more  \n",
    "m@:\n  n: !!str |2\n     x\n    \ty\n",
    "f@: {a: 1,\n  b: 'two\n  \tlines'}\n",
    "c@: 1 # |\n",
};

constexpr Fixture MARKDOWN_FIXTURES[] = {
    {"Para  \nwith a break\n\n    code  \n\t  more  \n\nend\n"},
    {"- item  \n  goes on\n\n        code  \n\n- next\n"},
    {"> quote  \n> goes on\n\n<pre>\n  pre  \n</pre>\n", true},
    {"```\nfenced  \nfence\n```\n\ntext \n\n  * a\n\n      * b\n", false},
};

constexpr std::string_view MARKDOWN_PIECES[] = {
    "Line one  \nline two\t\n\n",
    "    code one  \n\n\t  code two  \n\n",
    "- item\n\n        item code  \n\n  item text  \n  more\n\n",
    "1. one\n   goes  \non lazily\n\n",
    "> q  \n> r\n\n",
    "<pre>\n  kept  \n</pre>\n\n",
    "# Heading  \n\ntext\n\n",
    "```\nfence  \nx\n```\n\n",
};

template <std::size_t N>
std::vector<std::string> Generated(const std::string_view (&pieces)[N], std::size_t count) {
  std::mt19937 random(20240101);
  std::vector<std::string> texts;
  for (std::size_t t = 0; t < count; ++t) {
    std::string text;
    const std::size_t length = 2 + random() % 5;
    for (std::size_t p = 0; p < length; ++p) {
      std::string piece(pieces[random() % N]);
      for (std::size_t at = piece.find('@'); at != std::string::npos; at = piece.find('@')) {
        piece.replace(at, 1, std::to_string(p));
      }
      text += piece;
    }
    texts.push_back(text);
  }
  return texts;
}

template <std::size_t N>
std::vector<std::string> Texts(const Fixture (&fixtures)[N]) {
  std::vector<std::string> texts;
  for (const Fixture& f : fixtures) {
    texts.emplace_back(f.text);
  }
  return texts;
}

// Reads each text, its free lines laid out anew and all its lines laid out anew with a script;
// expects the first two the same, and the third different where the fixture says so.
void HoldToScript(Language language, std::string_view script, const std::vector<std::string>& texts,
                  const std::vector<bool>& kept) {
  const Scratch scratch;
  std::vector<std::string> files;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string n = std::to_string(i);
    files.push_back(scratch.Write(n + "-old", texts[i]));
    files.push_back(scratch.Write(n + "-new", RelaidText(language, texts[i], false)));
    files.push_back(scratch.Write(n + "-all", RelaidText(language, texts[i], true)));
  }
  const std::vector<std::string> readings = ReadAll(scratch, script, files);
  ASSERT_EQ(readings.size(), files.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& old = readings[3 * i];
    EXPECT_EQ(old.find("error"), std::string::npos) << texts[i] << old;
    EXPECT_EQ(readings[3 * i + 1], old) << texts[i] << Difference(readings[3 * i + 1], old);
    if (i < kept.size() && kept[i]) {
      EXPECT_TRUE(readings[3 * i + 2] != old) << "kept lines that do not matter:\n" << texts[i];
    }
  }
}

template <std::size_t N>
std::vector<bool> Kept(const Fixture (&fixtures)[N]) {
  std::vector<bool> kept;
  for (const Fixture& f : fixtures) {
    kept.push_back(f.kept);
  }
  return kept;
}

TEST(ReadMake, HeldToMake) {
  if (!Have("make --version")) {
    GTEST_SKIP() << "no make";
  }
  std::vector<std::string> texts = Texts(MAKE_FIXTURES);
  const std::vector<std::string> generated = Generated(MAKE_PIECES, 20);
  texts.insert(texts.end(), generated.begin(), generated.end());
  const Scratch scratch;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    scratch.Write("Makefile", texts[i]);
    const std::string old = MakeDatabase(scratch.dir());
    const std::size_t stop = old.find("*** ");
    EXPECT_TRUE(stop == std::string::npos || old.find("*** No targets.") == stop)
        << texts[i] << old.substr(stop, 200);
    scratch.Write("Makefile", RelaidText(Language::Make, texts[i], false));
    const std::string fresh = MakeDatabase(scratch.dir());
    EXPECT_EQ(fresh, old) << texts[i] << Difference(fresh, old);
    if (i < std::size(MAKE_FIXTURES) && MAKE_FIXTURES[i].kept) {
      scratch.Write("Makefile", RelaidText(Language::Make, texts[i], true));
      EXPECT_TRUE(MakeDatabase(scratch.dir()) != old) << "kept lines that do not matter:\n"
                                                      << texts[i];
    }
  }
}

TEST(ReadYaml, HeldToPyYaml) {
  if (!Have("/usr/bin/python3 -c 'import yaml'")) {
    GTEST_SKIP() << "no /usr/bin/python3 with yaml";
  }
  std::vector<std::string> texts = Texts(YAML_FIXTURES);
  const std::vector<std::string> generated = Generated(YAML_PIECES, 30);
  texts.insert(texts.end(), generated.begin(), generated.end());
  HoldToScript(Language::Yaml, YAML_SCRIPT, texts, Kept(YAML_FIXTURES));
}

TEST(ReadMarkdown, HeldToPythonMarkdown) {
  if (!Have("/usr/bin/python3 -c 'import markdown'")) {
    GTEST_SKIP() << "no /usr/bin/python3 with markdown";
  }
  std::vector<std::string> texts = Texts(MARKDOWN_FIXTURES);
  const std::vector<std::string> generated = Generated(MARKDOWN_PIECES, 30);
  texts.insert(texts.end(), generated.begin(), generated.end());
  HoldToScript(Language::Markdown, MARKDOWN_SCRIPT, texts, Kept(MARKDOWN_FIXTURES));
}

}  // namespace
