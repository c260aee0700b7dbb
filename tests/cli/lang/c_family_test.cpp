// The readers of C and C++, C#, Go, Rust and JavaScript: which lines start inside a string. Each
// table gives the reason of every line as a letter: n none, s string, u unreadable. The look-alikes
// end each case with a multi-line string, or a stray opener, whose reading shows a misread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "lang/language.h"
#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

// These tests hand short source texts to the language readers and check, line by line, what each
// line starts inside of. ExpectLines drives the tables: it calls Read for a language, turns the
// answer into letters and compares them with the row. The cut test calls the reader functions
// directly and checks only the number of lines. The last test takes the C reader's answer, changes
// the indentation of the lines it leaves free, and asks clang whether the tokens stayed the same.
// CCases feeds both the C table test and that clang test, so a row added there is checked in both
// ways.
struct Case {
  std::string_view name;
  std::string_view text;
  // One letter for each line of the text, judged at the line's start and not by what the line goes
  // on to open. In the row "raw string" the first line opens the string but starts outside it (n),
  // the next two start inside it (s), and x; is free again (n): "nssn". The final line feed starts
  // no further line.
  std::string_view lines;
};

// A reason outside the three known ones becomes '?', which no table holds, so a new Reason value
// fails the comparison until it is given a letter here.
std::string Letters(const Reading& reading) {
  std::string letters;
  for (const Reason reason : reading.lines) {
    letters += reason == Reason::None         ? 'n'
               : reason == Reason::String     ? 's'
               : reason == Reason::Unreadable ? 'u'
                                              : '?';
  }
  return letters;
}

// EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The trace adds the row's
// name to the failure, and the text itself is printed with it.
void ExpectLines(Language language, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Letters(Read(language, c.text)), c.lines) << c.text;
  }
}

// The table is built on the first call and lives until the program ends, so callers may keep the
// reference. Its views point at string literals, which last as long.
const std::vector<Case>& CCases() {
  static const std::vector<Case> cases = {
      {"raw string", "s = R\"(a\n  b\n)\";\nx;\n", "nssn"},
      {"raw string: )\" inside the delimiter's", "s = R\"x(a)\"\n  b)x\";\nx;\n", "nsn"},
      {"raw string: a quote in the delimiter", "s = R\"q\"(a\n  b)q\"\";\n", "ns"},
      {"raw string prefixes",
       "a = u8R\"(\n  1)\"; b = uR\"(\n  2)\"; c = UR\"(\n  3)\"; d = LR\"(\n  4)\";\n", "nssss"},
      {"R ending an identifier is no prefix", "FOR\"(x\n  y\n", "nn"},
      {"u8 is no raw prefix", "s = u8\"(x\n  y\n", "nn"},
      {"bad delimiter: to the next quote", "s = R\"a b(\n  c\";\nx;\n", "nsn"},
      {"string continued", "s = \"a\\\n  b\";\nx;\n", "nsn"},
      {"string continued before CR LF", "s = \"a\\\r\n  b\";\r\nx;\r\n", "nsn"},
      {"string continued, blanks after the backslash", "s = \"a\\  \n  b\";\n", "ns"},
      {"a splice after an escaped backslash", "s = \"a\\\\\n  b\";\n", "ns"},
      {"a string ends with its line", "s = \"a\n  b\n", "nn"},
      {"char continued", "c = '\\\n  a';\n", "ns"},
      {"line comment continued", "// a \\\n  \"b\\\n  c\n", "nnn"},
      {"// split by a splice", "/\\\n/ \"\\\n  x\n", "nnn"},
      {"block comment", "/* R\"(\n  \" */\n  x\n", "nnn"},
      {"quote in a char", "if (c == '\"') s = R\"(\n  z)\";\n", "ns"},
      {"escaped quote char", "c = '\\''; s = R\"(\n  z)\";\n", "ns"},
      {"digit separators", "x = 1'000'000 + R\"(\n  y)\";\n", "ns"},
      {"hex digit separator", "x = 0x1'FF + R\"(\n  y)\";\n", "ns"},
      {"// in a string", "s = \"//\"; t = R\"(\n  u)\";\n", "ns"},
      {"/* in a string", "s = \"/*\"; t = R\"(\n  u)\";\n", "ns"},
      {"quote in an include's header name", "#include <a\"b.h> /* */ \"\\\n  x\"\n", "ns"},
      {"raw string open at the end", "x;\ns = R\"(\n  a\n", "nuu"},
      {"block comment open at the end", "x;\n/* a\n  b\n", "nuu"},
      {"string continued into the end", "x;\ns = \"a\\\n", "nu"},
      {"unterminated string on the last line", "x;\ns = \"a", "nn"},
  };
  return cases;
}

TEST(CFamilyTest, C) { ExpectLines(Language::C, CCases()); }

TEST(CFamilyTest, CSharp) {
  ExpectLines(
      Language::CSharp,
      {
          {"verbatim", "s = @\"a\n  b \"\" c\n  d\";\nx;\n", "nssn"},
          {"$@ with a string in a hole", "s = $@\"a {F(\"}\")}\n  b\";\n", "ns"},
          {"@$ with a string in a hole", "s = @$\"a {F(\"}\")}\n  b\";\n", "ns"},
          {"raw", "s = \"\"\"\n    a \"\" b\n    \"\"\";\nx;\n", "nssn"},
          {"raw of four quotes", "s = \"\"\"\"\n  \"\"\" in\n  \"\"\"\";\nx;\n", "nssn"},
          {"one-line raw", "s = \"\"\"a\"b\"\"\"; t = @\"\n  c\";\n", "ns"},
          {"raw string in a raw hole", "s = $\"\"\"\n  {F(\"\"\" x \"\"\")}\n  \"\"\";\nx;\n",
           "nssn"},
          {"$$ raw: one brace is text",
           "s = $$\"\"\"\n  { {{F(\"\"\"\" x \"\"\"\")}}\n  \"\"\";\nx;\n", "nssn"},
          {"hole lines are code", "s = $@\"{F(\n  1)}\n  x\";\n", "nns"},
          {"braces in a hole", "s = $@\"{new {\n  A = \"}\" }\n  .A}\n  x\";\n", "nnns"},
          {"nested interpolation", "s = $\"a {$\"b {c}\"} d\"; t = @\"\n  e\";\n", "ns"},
          {"format holding a quote", "s = $\"{x:N'}\"; t = @\"\n  z\";\n", "ns"},
          {"global:: is no format", "s = $@\"{global::X.F(\"a\")}\n  b\";\n", "ns"},
          {"ternary in parentheses", "s = $\"{(a ? \"b\" : \"c\")}\"; t = @\"\n  z\";\n", "ns"},
          {"quote in a char", "c = '\"'; t = @\"\n  x\";\n", "ns"},
          {"escaped quote char", "c = '\\''; t = @\"\n  x\";\n", "ns"},
          {"escaped quote in a string", "s = \"\\\"@\"; t = @\"\n  x\";\n", "ns"},
          {"empty string", "a = \"\"; b = @\"\n  c\";\n", "ns"},
          {"// in a string", "s = \"//\"; t = @\"\n  u\";\n", "ns"},
          {"directive text", "#region Don't @\"\n  x\n", "nn"},
          {"$ string ends with its line", "s = $\"a {b}\n  c\n", "nn"},
          {"verbatim open at the end", "x;\ns = @\"a\n  b\n", "nuu"},
          {"raw open at the end", "s = \"\"\"\n  a\n", "uu"},
          {"block comment open at the end", "x;\n/* @\"\n", "nu"},
      });
}

// Only the backquoted string carries over a line feed here; a double-quoted one stops at its
// line's end, so the backquotes on the next line open and close a string of their own. A line that
// starts inside a closed block comment counts as none, since it is not in a string.
TEST(CFamilyTest, Go) {
  ExpectLines(Language::Go, {
                                {"raw string", "s := `a\n  b\n`\nx\n", "nssn"},
                                {"backquote rune", "r := '`'; s := `\n  x`\n", "ns"},
                                {"escaped quote rune", "r := '\\''; s := `\n  x`\n", "ns"},
                                {"backquote in a string", "s := \"`\"; t := `\n  x`\n", "ns"},
                                {"backquote in a comment", "// `\nx := 1\n", "nn"},
                                {"backquote in a block comment", "/* `\n  */ x := 1\n", "nn"},
                                {"string ends with its line", "s := \"a\n  `b`\n", "nn"},
                                {"raw open at the end", "x\ns := `\n  y\n", "nuu"},
                            });
}

TEST(CFamilyTest, Rust) {
  ExpectLines(
      Language::Rust,
      {
          {"strings span lines", "let s = \"a\n  b\n\";\nx;\n", "nssn"},
          {"continued string", "let s = \"a \\\n    b\";\n", "ns"},
          {"escaped quote", "let s = \"a \\\" \n  b\";\n", "ns"},
          {"raw: no escapes", "let s = r\"C:\\\";\nlet t = 1;\n", "nn"},
          {"raw with #", "let s = r#\"a \"quoted\"\n  b\"#;\n", "ns"},
          {"raw with ##", "let s = r##\"a \"# b\n  c\"##;\nx;\n", "nsn"},
          {"byte and C strings",
           "let a = b\"\n  1\"; let b = br#\"\n  2\"#; let c = c\"\n  3\"; let d = cr\"\n  4\";\n",
           "nssss"},
          {"raw identifier", "let r#type = 1; let s = \"a\n  b\";\n", "ns"},
          {"quote in a char", "let c = '\"'; let s = \"a\n  b\";\n", "ns"},
          {"escapes and UTF-8 chars",
           "let c = ['\\n', '\\'', '\\u{1F600}', '\xc3\xa9']; let s = \"a\n  b\";\n", "ns"},
          {"byte char", "let b = b'\"'; let s = \"a\n  b\";\n", "ns"},
          {"lifetimes", "fn f<'a>(x: &'a str) -> &'a str { \"x\n  y\" }\n", "ns"},
          {"static lifetime and label", "let s: &'static str = \"a\n  b\"; 'outer: loop {}\n",
           "ns"},
          {"nested block comments", "/* a /* b */ \" */\nlet s = 1;\n", "nn"},
          {"// in a string", "let s = \"//\n  a\";\n", "ns"},
          {"string open at the end", "x;\nlet s = \"a\n  b\n", "nuu"},
          {"raw open at the end", "let s = r#\"a\"\n  b\n", "uu"},
          {"nested comment open at the end", "/* /* */\nx\n", "uu"},
      });
}

TEST(CFamilyTest, JavaScript) {
  ExpectLines(Language::JavaScript,
              {
                  {"template", "const s = `a\n  b\n`;\nx;\n", "nssn"},
                  {"hole lines are code", "`${ f({\n  a: 1\n}) }\n  tail`;\n", "nnns"},
                  {"braces in a hole", "`${ {\n  a: 1 }\n  .a }\n  tail`;\n", "nnns"},
                  {"nested template", "`a ${ `b\n  c` }\n  d`;\nx;\n", "nssn"},
                  {"string in a hole", "`${ '`' }\n  a`;\n", "ns"},
                  {"continued strings", "s = 'a\\\n  b'; t = \"c\\\r\n  d\";\n", "nss"},
                  {"string ends with its line", "s = 'a\n  `b`\n", "nn"},
                  {"regex with a quote", "x = /\"/g; s = `\n  y`;\n", "ns"},
                  {"regex with a backquote", "x = s.replace(/`/g, ''); t = `\n  y`;\n", "ns"},
                  {"slash in a class", "x = /[/\"]/; t = `\n  y`;\n", "ns"},
                  {"escaped slash", "x = /\\/'/; t = `\n  y`;\n", "ns"},
                  {"regex after return", "return /'/.test(s) ? `\n  a` : 1;\n", "ns"},
                  {"regex at the start", "/'/.test(s) && `\n  a`;\n", "ns"},
                  {"division", "a = b / 2, s = '/'; t = `\n  y`;\n", "ns"},
                  {"division after a call", "a = f(x) / 2 + '/'; t = `\n  y`;\n", "ns"},
                  {"division after an index", "a = v[0] / 2 + '/'; t = `\n  y`;\n", "ns"},
                  {"division after ++", "a = i++ / 2 + '/'; t = `\n  y`;\n", "ns"},
                  {"a property named return", "a = x.return / 2 + '/'; t = `\n  y`;\n", "ns"},
                  {"backquotes in comments", "// `\n/* ` */ x;\n", "nn"},
                  {"// in a string", "s = '//'; t = `\n  y`;\n", "ns"},
                  {"hashbang", "#!/usr/bin/env node `\nx;\n", "nn"},
                  {"template open at the end", "x;\n`\n  a\n", "nuu"},
                  {"hole open at the end", "`${\n  a\n", "uu"},
              });
}

// Every reader on a text of openers cut short anywhere (the sanitizers watch the reads past its
// end): one reason a line, whatever the cut.
TEST(CFamilyTest, EveryCutHasOneReasonALine) {
  // Openers from all five languages stand side by side, with a backslash before LF and before CR
  // LF, so that cuts fall inside prefixes, delimiters, escapes and holes.
  const std::string_view text =
      "s = R\"x(\n\" $@\"{ `${'\\\n  r#\"/* /* */ '\\u{1}' 'a \"\"\"\n  \\\r\n";
  // The braces make a list of function pointers, so the readers must all share one signature.
  for (const auto reader : {ReadC, ReadCSharp, ReadGo, ReadRust, ReadJavaScript}) {
    // The bound is inclusive: cut 0 gives the empty text and the last cut the whole of it.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      const std::string_view head = text.substr(0, cut);
      // Count the line feeds, then add one for a last line that has none. The first line is 8
      // characters and a line feed: cut 8 gives 0 + 1 = 1, cut 9 gives 1 + 0 = 1, cut 10 gives 1 +
      // 1 = 2, and cut 0 gives 0. The test for empty must come first, because back() on an empty
      // view is undefined.
      const std::size_t expected =
          static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n')) +
          (!head.empty() && head.back() != '\n' ? 1 : 0);
      // A new Reading for each cut, so lines from an earlier one cannot enter the count.
      Reading reading;
      reader(head, reading);
      EXPECT_EQ(reading.lines.size(), expected) << cut;
    }
  }
}

// ----- C and C++ held to clang's lexer -----

// A fix's change: the leading blanks of each line a reader leaves free, laid out differently.
std::string Reindent(std::string_view text, const Reading& reading) {
  std::string out;
  std::size_t start = 0;
  // Reasons and lines advance in step, one reason for each line. With fewer reasons than lines the
  // rest of the text would be missing from the result.
  for (const Reason reason : reading.lines) {
    std::size_t end = text.find('\n', start);
    // The end lies just past the line feed, so a line is copied with its own ending; a last line
    // without one ends with the text.
    end = end == std::string_view::npos ? text.size() : end + 1;
    std::size_t blanks = start;
    while (blanks < end && (text[blanks] == ' ' || text[blanks] == '\t')) ++blanks;
    // String and unreadable lines are copied byte for byte, as are free lines with no leading
    // blanks to change.
    if (reason == Reason::None && blanks > start) {
      // A lone tab becomes three spaces and any other run becomes one tab, so the new blanks
      // always differ from the old. Hence the result equals the input only if no free line was
      // indented.
      out += text.substr(start, blanks - start) == "\t" ? "   " : "\t";
      out += text.substr(blanks, end - blanks);
    } else {
      out += text.substr(start, end - start);
    }
    start = end;
  }
  return out;
}

std::optional<std::string> ReadAll(const std::filesystem::path& path) {
  // Binary mode keeps CR LF as it is, which the comparison of spellings relies on.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// clang's raw tokens of `text`, each as its kind and spelling, without the blanks between them
// and the comments' text (where a fix may change blanks), nor locations and flags.
std::optional<std::vector<std::string>> ClangTokens(const std::filesystem::path& dir,
                                                    std::string_view text) {
  // Both names are fixed within the directory, so each call overwrites the files of the one
  // before. Calls that share a directory must not overlap.
  const std::filesystem::path source = dir / "t.cpp";
  const std::filesystem::path dump = dir / "t.txt";
  {
    // The inner block closes the stream, which flushes the text to disk before clang opens it.
    std::ofstream out(source, std::ios::binary);
    out << text;
  }
  // The dump arrives on standard error, hence the 2>. Raw lexing does no preprocessing: includes
  // are not opened and macros not expanded, so broken or partial texts can still be compared. The
  // inner quotes keep a path with blanks in one argument.
  const std::string command = "clang -cc1 -dump-raw-tokens -x c++ '" + source.string() +
                              "' >/dev/null 2>'" + dump.string() + "'";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  const std::optional<std::string> all = ReadAll(dump);
  if (!all) return std::nullopt;
  // Each token: KIND 'SPELLING'\tFLAGS\tLoc=<FILE:LINE:COLUMN>\n, where the flags may end with
  // [UnClean='RAW'] and a spelling may hold line feeds.
  const std::string location = "\tLoc=<" + source.string() + ":";
  std::vector<std::string> tokens;
  std::size_t start = 0;
  // Records are split at the location mark with this very source path, not at line feeds, because
  // a spelling may itself span lines.
  for (std::size_t at = all->find(location); at != std::string::npos;
       at = all->find(location, start)) {
    std::string record = all->substr(start, at - start);
    const std::size_t end = all->find(">\n", at);
    if (end == std::string::npos) return std::nullopt;
    start = end + 2;
    // This part repeats the raw spelling, which may hold tabs and quotes, so it has to go before
    // the search for the last tab below.
    const std::size_t unclean = record.rfind(" [UnClean='");
    if (unclean != std::string::npos) record.erase(unclean);
    // The last tab is the one before the flags, as a spelling may contain tabs; the first blank
    // and quote end the kind, which contains neither.
    const std::size_t flags = record.rfind('\t');
    const std::size_t quote = record.find(" '");
    if (flags == std::string::npos || quote == std::string::npos || flags < quote + 2) {
      return std::nullopt;
    }
    const std::string kind = record.substr(0, quote);
    // The text between the quotes. For raw_identifier 'x' and a tab, quote is 14 and flags is 18,
    // so one character is taken from position 16: x.
    const std::string spelling = record.substr(quote + 2, flags - 1 - (quote + 2));
    // Blanks between tokens are dumped as unknown tokens, and they are just what Reindent changes.
    // An unknown token with any other character in it, such as a stray quote, is kept.
    if (kind == "unknown" && spelling.find_first_not_of(" \t\r\n\f\v") == std::string::npos) {
      continue;
    }
    // A comment leaves its kind alone, so its place in the sequence is still compared. Literals
    // keep their spelling, which is how a blank changed inside a string shows up.
    tokens.push_back(kind == "comment" ? kind : kind + " " + spelling);
  }
  return tokens;
}

// The shell's exit status tells whether clang is on the path. On Windows the answer is no, since
// the commands here are written for a POSIX shell.
bool HaveClang() {
#ifdef _WIN32
  return false;
#else
  return std::system("command -v clang >/dev/null 2>&1") == 0;
#endif
}

// Texts made of the pieces the reader must get right, in random order, on lines of random
// indentation.
std::vector<std::string> GeneratedTexts() {
  // Whole tokens are mixed with openers and closers that may or may not find their partner. Pieces
  // also join into new ones: x followed directly by R"( makes an identifier ending in R, and /
  // followed by * opens a comment.
  static constexpr std::string_view PIECES[] = {
      "R\"(",   ")\"",    "R\"x(", ")x\"",       "u8R\"--(",     ")--\"",     "LR\"(", "FOR\"(",
      "\"",     "'",      "\\\n",  "\\ \r\n",    "\"a\\\n  b\"", "\"a\\\\\n", "'\\''", "'\"'",
      "1'000",  "0x1'FF", "1'",    "//",         "/*",           "*/",        "/",     "*",
      "\"//\"", "'/*'",   "x",     "int y = 2;", "#define Z",    "R\"a b(",   "\"\"",  "\\",
      "(",      ")",      "u8'a'",
  };
  // The empty break lets two pieces touch; those with blanks after the line feed give Reindent
  // something to change.
  static constexpr std::string_view BREAKS[] = {" ",    "",         "\n",    "\n  ",
                                                "\n\t", "\r\n    ", "\n \t "};
  // The seed is fixed and the generator's sequence is set by the standard. Taking remainders
  // avoids the library's distributions, whose results differ between implementations, so a failing
  // text comes back on the next run.
  std::mt19937 random(20240611);
  std::vector<std::string> texts;
  for (int t = 0; t < 60; ++t) {
    std::string text;
    for (int p = 0; p < 30; ++p) {
      text += PIECES[random() % std::size(PIECES)];
      text += BREAKS[random() % std::size(BREAKS)];
    }
    text += "\n";
    texts.push_back(text);
  }
  return texts;
}

// If the reader calls a line free that really starts inside a literal, Reindent changes that
// literal and the two token lists differ. A line wrongly held back is not changed and passes here;
// the letters in CCases are what catch that.
TEST(CFamilyTest, ClangReadsTheSameTokensAfterAFix) {
  if (!HaveClang()) GTEST_SKIP() << "no clang here";
  std::random_device seed;
  // The random suffix keeps test runs at the same time from writing to each other's files.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kvconvert-c-family-" + std::to_string(seed()));
  std::filesystem::create_directories(dir);
  std::vector<std::string> texts;
  for (const Case& c : CCases()) texts.emplace_back(c.text);
  // A text closer to real code, where each construct that spans lines sits among indented lines
  // that are free to change.
  texts.emplace_back(
      "#include <stdio.h>\n"
      "int main(void) {\n"
      "    const char* a = \"one \\\n"
      "  two\";\n"
      "\tconst char* b = R\"html(\n"
      "  <p>\"quoted\"</p>\n"
      "    )html\";\n"
      "  /* a comment\n"
      "     \"over\" lines */ int n = 1'000;\n"
      "  char q = '\"'; // it's \\\n"
      "     still a comment \"\n"
      "  return n;\n"
      "}\n");
  for (const std::string& text : GeneratedTexts()) texts.push_back(text);
  for (const std::string& text : texts) {
    const Reading reading = Read(Language::C, text);
    const std::string fixed = Reindent(text, reading);
    // With no free indentation there is nothing to compare, which saves two runs of clang.
    if (fixed == text) continue;
    const auto before = ClangTokens(dir, text);
    const auto after = ClangTokens(dir, fixed);
    // Stops the test before the next line dereferences a missing result.
    ASSERT_TRUE(before && after) << "clang failed on:\n" << text;
    EXPECT_EQ(*before, *after) << "before:\n" << text << "\nafter:\n" << fixed;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kvconvert::lang
