// The tidy mode's properties: each value's fix and problems, the edges that matter (empty texts,
// texts of line breaks, a last line without one, lone CRs, a mark and nothing else, a line at the
// limit, tabs and wide characters), and a second run that changes nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/language.h"
#include "rules/tidy.h"

namespace kvconvert {
namespace {

using lang::Language;

// Runs Tidy on short texts and holds the fixed text, the problems named and the lines kept to what
// is written out here. Small builders such as Trim and Final make a TidyRules with few properties
// set, and Hold takes a table of Rows through two runs each, the second on the first one's result.
// Said turns a report's problems into strings for that comparison. The last tests call Tidy
// directly, for the limit on problems named, for all properties together and for languages whose
// blanks carry meaning.
struct Row {
  const char* name;
  TidyRules rules;
  std::string text;
  std::string fixed;
  // "LINE:COLUMN property: message", one a problem, in the report's order.
  std::vector<std::string> problems;
};

// Like the builders below, this leaves the other rules at their defaults, so a row's expected
// problems come from the properties it sets.
TidyRules Trim() {
  TidyRules rules;
  rules.trim = true;
  return rules;
}
// The two optional rules are here because they bear on the final line break: endOfLine decides the
// kind of break added, and trim whether blanks around the last breaks go with them.
TidyRules Final(FinalNewline value, EndOfLine eol = EndOfLine::Unset, bool trim = false) {
  TidyRules rules;
  rules.finalNewline = value;
  rules.endOfLine = eol;
  rules.trim = trim;
  return rules;
}
TidyRules Eol(EndOfLine value) {
  TidyRules rules;
  rules.endOfLine = value;
  return rules;
}
TidyRules Set(Charset value) {
  TidyRules rules;
  rules.charset = value;
  return rules;
}
// The width goes into the layout even though indent isn't turned on, since line lengths are
// measured with its tab width as well.
TidyRules Max(std::uint64_t length, std::int32_t width = 4) {
  TidyRules rules;
  rules.maxLineLength = length;
  rules.layout.tabWidth = width;
  return rules;
}

// Plain strings let one comparison check the problems' order, place and wording, and a failure
// prints them readably.
std::vector<std::string> Said(const TidyReport& report) {
  std::vector<std::string> said;
  for (const Problem& problem : report.problems) {
    said.push_back(std::to_string(problem.line) + ":" + std::to_string(problem.column) + " " +
                   std::string(PropertyName(problem.property)) + ": " + problem.message);
  }
  return said;
}

// Each text is tidied as Language::Plain; what other languages protect is tested separately below.
void Hold(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Starting from the text makes a run with nothing to fix compare equal, whether or not Tidy
    // writes its output then.
    std::string fixed = row.text;
    TidyReport report;
    Tidy(row.rules, Language::Plain, row.text, fixed, report);
    EXPECT_EQ(fixed, row.fixed);
    EXPECT_EQ(report.fixed, row.fixed != row.text);
    EXPECT_EQ(Said(report), row.problems);
    // A second run finds nothing more to fix.
    std::string again = fixed;
    TidyReport second;
    Tidy(row.rules, Language::Plain, fixed, again, second);
    EXPECT_FALSE(second.fixed);
    EXPECT_EQ(again, fixed);
    // Problems may remain, such as a line that is too long or bytes that aren't UTF-8, but none
    // that a run could still have fixed.
    for (const Problem& problem : second.problems) {
      EXPECT_FALSE(problem.fixable) << problem.message;
    }
  }
}

TEST(Tidy, TrimTrailingWhitespace) {
  Hold({
      {"blanks before line breaks",
       Trim(),
       "a  \nb\t\n",
       "a\nb\n",
       {"1:2 trim_trailing_whitespace: 2 blanks at the end of the line",
        "2:2 trim_trailing_whitespace: 1 blank at the end of the line"}},
      {"at the end of the file",
       Trim(),
       "a \t",
       "a",
       {"1:2 trim_trailing_whitespace: 2 blanks at the end of the file"}},
      {"a line of blanks alone",
       Trim(),
       "   \n",
       "\n",
       {"1:1 trim_trailing_whitespace: 3 blanks at the end of the line"}},
      {"before CR LF and a lone CR",
       Trim(),
       "a \r\nb \rc",
       "a\r\nb\rc",
       {"1:2 trim_trailing_whitespace: 1 blank at the end of the line",
        "2:2 trim_trailing_whitespace: 1 blank at the end of the line"}},
      {"an empty text", Trim(), "", "", {}},
      {"columns count characters",
       Trim(),
       "\xE6\x97\xA5 \n",
       "\xE6\x97\xA5\n",
       {"1:2 trim_trailing_whitespace: 1 blank at the end of the line"}},
  });
}

// Trimming counts as done before the final break is judged. So "a\n" followed by two blanks
// already ends in a break once they are gone, and with No the blank between two final breaks goes
// along with them without a problem of its own. A CR LF counts as one break.
TEST(Tidy, InsertFinalNewline) {
  Hold({
      {"a line break added",
       Final(FinalNewline::Yes),
       "a",
       "a\n",
       {"1:2 insert_final_newline: no line break at the end of the file"}},
      {"of the kind the last one is",
       Final(FinalNewline::Yes),
       "a\r\nb",
       "a\r\nb\r\n",
       {"2:2 insert_final_newline: no line break at the end of the file"}},
      {"of end_of_line's kind",
       Final(FinalNewline::Yes, EndOfLine::CrLf),
       "a",
       "a\r\n",
       {"1:2 insert_final_newline: no line break at the end of the file"}},
      {"an empty text stays empty", Final(FinalNewline::Yes), "", "", {}},
      {"a text of line breaks", Final(FinalNewline::Yes), "\n\n", "\n\n", {}},
      {"false: the final ones removed",
       Final(FinalNewline::No),
       "a\n\n\n",
       "a",
       {"1:2 insert_final_newline: 3 line breaks at the end of the file"}},
      {"false: a text of line breaks",
       Final(FinalNewline::No),
       "\r\n\n",
       "",
       {"1:1 insert_final_newline: 2 line breaks at the end of the file"}},
      {"false, with trim: blanks between them go too",
       Final(FinalNewline::No, EndOfLine::Unset, true),
       "a \n \n",
       "a",
       {"1:2 trim_trailing_whitespace: 1 blank at the end of the line",
        "1:2 insert_final_newline: 2 line breaks at the end of the file"}},
      {"false, with trim: a break behind the last blanks goes",
       Final(FinalNewline::No, EndOfLine::Unset, true),
       "a\n ",
       "a",
       {"1:2 insert_final_newline: 1 line break at the end of the file"}},
      {"true, with trim: a break before the last blanks is the final one",
       Final(FinalNewline::Yes, EndOfLine::Unset, true),
       "a\n  ",
       "a\n",
       {"2:1 trim_trailing_whitespace: 2 blanks at the end of the file"}},
      {"false, without trim: blanks stay",
       Final(FinalNewline::No),
       "a \n",
       "a ",
       {"1:3 insert_final_newline: 1 line break at the end of the file"}},
  });
}

// The problem stands one column past the line's last character. Only breaks that exist are
// converted: a last line without one gets none from this rule.
TEST(Tidy, EndOfLine) {
  Hold({
      {"lf",
       Eol(EndOfLine::Lf),
       "a\r\nb\rc\n",
       "a\nb\nc\n",
       {"1:2 end_of_line: CR LF line break, not LF", "2:2 end_of_line: CR line break, not LF"}},
      {"crlf, a last line without a break",
       Eol(EndOfLine::CrLf),
       "a\nb",
       "a\r\nb",
       {"1:2 end_of_line: LF line break, not CR LF"}},
      {"cr", Eol(EndOfLine::Cr), "a\n", "a\r", {"1:2 end_of_line: LF line break, not CR"}},
      {"already so", Eol(EndOfLine::CrLf), "a\r\n\r\n", "a\r\n\r\n", {}},
  });
}

// The UTF-16 texts are built with a length because they hold NUL bytes; from the literal alone,
// "a\0b\0" would end after the "a". Those rows expect the text back unchanged, even when the mark
// is missing.
TEST(Tidy, Charset) {
  Hold({
      {"utf-8: the mark removed",
       Set(Charset::Utf8),
       "\xEF\xBB\xBFx\n",
       "x\n",
       {"1:1 charset: a UTF-8 byte-order mark"}},
      {"marks repeated all go",
       Set(Charset::Utf8),
       "\xEF\xBB\xBF\xEF\xBB\xBFx",
       "x",
       {"1:1 charset: a UTF-8 byte-order mark"}},
      {"a mark and nothing else",
       Set(Charset::Utf8),
       "\xEF\xBB\xBF",
       "",
       {"1:1 charset: a UTF-8 byte-order mark"}},
      {"utf-8-bom: the mark added",
       Set(Charset::Utf8Bom),
       "x\n",
       "\xEF\xBB\xBFx\n",
       {"1:1 charset: no UTF-8 byte-order mark"}},
      {"utf-8-bom: an empty text needs none", Set(Charset::Utf8Bom), "", "", {}},
      {"latin1: no UTF-8 mark, and any byte",
       Set(Charset::Latin1),
       "\xEF\xBB\xBF\xE9\n",
       "\xE9\n",
       {"1:1 charset: a UTF-8 byte-order mark"}},
      {"invalid UTF-8 is said, never fixed",
       Set(Charset::Utf8),
       "ok\na\xFF\xFE\n",
       "ok\na\xFF\xFE\n",
       {"2:2 charset: not valid UTF-8"}},
      {"utf-16le: the mark checked only",
       Set(Charset::Utf16Le),
       std::string("a\0b\0", 4),
       std::string("a\0b\0", 4),
       {"1:1 charset: no UTF-16LE byte-order mark"}},
      {"utf-16be with its mark",
       Set(Charset::Utf16Be),
       std::string("\xFE\xFF\0a", 4),
       std::string("\xFE\xFF\0a", 4),
       {}},
  });
}

// The column named is the first character that passes the limit, while the message counts screen
// columns: a tab of 4 and "ab" make 6 columns, and "a" is character 2. The literal is split before
// "ab" because a hex escape would otherwise take in those letters as digits.
TEST(Tidy, MaxLineLength) {
  Hold({
      {"a line at the limit, one past it",
       Max(4),
       "abcd\nabcde\n",
       "abcd\nabcde\n",
       {"2:5 max_line_length: 5 columns, more than 4"}},
      {"tabs to their stops",
       Max(4, 4),
       "\tab\n",
       "\tab\n",
       {"1:2 max_line_length: 6 columns, more than 4"}},
      {"wide characters two columns, combining marks none",
       Max(3),
       "e\xCC\x81"
       "ab\n\xE6\x97\xA5\xE6\x9C\xAC\n",
       "e\xCC\x81"
       "ab\n\xE6\x97\xA5\xE6\x9C\xAC\n",
       {"2:2 max_line_length: 4 columns, more than 3"}},
  });
}

TEST(Tidy, AtMostTwentyLinesNamedAProperty) {
  std::string text;
  for (int i = 0; i < 25; ++i) {
    text += "x \n";
  }
  std::string fixed;
  TidyReport report;
  Tidy(Trim(), Language::Plain, text, fixed, report);
  EXPECT_EQ(report.problems.size(), 20U);
  // The lines beyond the limit are only counted: 20 named and 5 more make up the 25 in counts,
  // which leaves none out.
  EXPECT_EQ(report.more[static_cast<std::size_t>(Property::TrimTrailingWhitespace)], 5U);
  EXPECT_EQ(report.counts[static_cast<std::size_t>(Property::TrimTrailingWhitespace)], 25U);
}

TEST(Tidy, EveryPropertyAtOnceInAnyOrderGivesOneText) {
  TidyRules rules;
  rules.indent = true;
  rules.layout.tabs = true;
  rules.layout.tabWidth = 4;
  rules.trim = true;
  rules.finalNewline = FinalNewline::Yes;
  rules.endOfLine = EndOfLine::Lf;
  rules.charset = Charset::Utf8Bom;
  // The third line holds nothing but blanks and must come out empty, not as a tab, and the last
  // line has no break, so each property set above has something to do.
  const std::string text = "int f() {  \r\n        return 1; \r\n    \r\n}";
  std::string fixed;
  TidyReport report;
  Tidy(rules, Language::C, text, fixed, report);
  EXPECT_EQ(fixed, "\xEF\xBB\xBFint f() {\n\t\treturn 1;\n\n}\n");
  // The same, property by property, one after another.
  std::string step = text;
  // When Final has its turn the breaks are already LF, so the one it adds, of the kind the last
  // one is, is LF as well.
  for (TidyRules one :
       {Trim(), Eol(EndOfLine::Lf), Final(FinalNewline::Yes), Set(Charset::Utf8Bom)}) {
    // The next step's input has to be complete even if this one changes nothing, hence the copy.
    std::string next = step;
    TidyReport part;
    Tidy(one, Language::C, step, next, part);
    step = next;
  }
  TidyRules indent;
  indent.indent = true;
  // The same layout as in the combined run, or the two results could not be compared.
  indent.layout = rules.layout;
  std::string last = step;
  TidyReport part;
  Tidy(indent, Language::C, step, last, part);
  EXPECT_EQ(last, fixed);
}

TEST(Tidy, ProtectedLinesKeepTheirBlanks) {
  // This string is used again by the checks below, while each of them has a report of its own, so
  // kept lines and problems don't mix.
  std::string fixed;
  TidyReport report;
  // A Markdown hard break is two spaces before a line that follows.
  const std::string markdown = "a  \nb\n";
  Tidy(Trim(), Language::Markdown, markdown, fixed, report);
  EXPECT_FALSE(report.fixed);
  ASSERT_EQ(report.kept.size(), 1U);
  EXPECT_EQ(report.kept[0].reason, lang::Reason::MarkdownHardBreak);
  // A make variable keeps the blanks that end its value; a recipe's are the shell's.
  const std::string make = "X = a  \nall:\n\techo $(X)  \n";
  TidyReport values;
  Tidy(Trim(), Language::Make, make, fixed, values);
  EXPECT_EQ(fixed, "X = a  \nall:\n\techo $(X)\n");
  ASSERT_EQ(values.kept.size(), 1U);
  EXPECT_EQ(values.kept[0].reason, lang::Reason::TrailingData);
  // A blank after a backslash is an escaped one.
  TidyReport escaped;
  const std::string shell = "echo a\\ \n";
  // Cutting the blank would leave the backslash right before the line feed, which a shell reads as
  // a line continuation.
  fixed = shell;
  Tidy(Trim(), Language::Shell, shell, fixed, escaped);
  EXPECT_EQ(fixed, shell);
  // A line that ends inside a string: its trailing blanks and its line break are the string's.
  for (const auto& [language, text] :
       {std::pair{Language::Python, std::string("s = '''a  \r\nb'''\r\n")},
        std::pair{Language::C, std::string("auto s = R\"(a  \r\nb)\";\r\n")},
        std::pair{Language::JavaScript, std::string("s = `a  \r\nb`;\r\n")}}) {
    TidyRules rules = Trim();
    // With this set, the CR LF inside the string is at stake along with the blanks before it.
    rules.endOfLine = EndOfLine::Lf;
    fixed = text;
    TidyReport string;
    Tidy(rules, language, text, fixed, string);
    // Only the first line, with its line feed, is compared: it ends inside the string. The second
    // line's CR LF lies outside it and may be converted.
    EXPECT_EQ(fixed.substr(0, fixed.find('\n') + 1), text.substr(0, text.find('\n') + 1))
        << lang::LanguageName(language);
  }
  // A patch is left whole.
  const std::string patch = "--- a/x\n+++ b/x\n@@ -1 +1 @@\n-a \n+b \n";
  TidyReport whole;
  Tidy(Trim(), Language::Patch, patch, fixed, whole);
  EXPECT_FALSE(whole.fixed);
  EXPECT_TRUE(whole.patch);
  // As plain text, both changed lines would have a trailing blank to report; in a patch not even a
  // problem is named.
  EXPECT_TRUE(whole.problems.empty());
}

}  // namespace
}  // namespace kvconvert
