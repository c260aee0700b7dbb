// The tidy mode's rules for a file held whole: every whitespace property of its .editorconfig
// checked, and fixed where a fix can be made without changing what the file means. Pure code.
#ifndef KVFILTER_CLI_RULES_TIDY_H
#define KVFILTER_CLI_RULES_TIDY_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lang/language.h"
#include "rules/indent.h"

namespace kvconvert {

enum class FinalNewline : std::uint8_t { Unset, Yes, No };
enum class EndOfLine : std::uint8_t { Unset, Lf, CrLf, Cr };
enum class Charset : std::uint8_t { Unset, Utf8, Utf8Bom, Latin1, Utf16Be, Utf16Le };

// The properties that apply to a file; each one only where it is set.
struct TidyRules {
  bool indent = false;  // indent_style is set: `layout` says how
  IndentLayout layout;  // also the tab stops of max_line_length's columns
  bool trim = false;    // trim_trailing_whitespace = true
  FinalNewline finalNewline = FinalNewline::Unset;
  EndOfLine endOfLine = EndOfLine::Unset;
  Charset charset = Charset::Unset;
  std::uint64_t maxLineLength = 0;  // 0: off or unset
  // How max_line_length counts columns: UTF-8 widths, or else double-byte characters of this
  // code page as two columns.
  bool utf8 = true;
  std::uint16_t codePage = 932;
};

// The properties, in the order a report names them on one line.
enum class Property : std::uint8_t {
  IndentStyle,
  TrimTrailingWhitespace,
  InsertFinalNewline,
  EndOfLine,
  Charset,
  MaxLineLength,
};
constexpr std::size_t PROPERTIES = 6;

// The property's name in a .editorconfig: "trim_trailing_whitespace".
std::string_view PropertyName(Property property);

struct Problem {
  std::uint64_t line = 0;    // counted from 1, as editors count lines (LF, CR LF or a lone CR)
  std::uint64_t column = 0;  // counted from 1, in characters (a tab or a UTF-8 sequence is one)
  Property property = Property::IndentStyle;
  bool fixable = false;  // tidy --in-place fixes it
  std::string message;   // "3 blanks at the end of the line"
};

struct TidyReport {
  // In line, column and property order, at most MAX_NAMED per property; `more` counts the rest.
  std::vector<Problem> problems;
  std::uint64_t more[PROPERTIES] = {};
  std::uint64_t moreUnfixable[PROPERTIES] = {};  // of `more`, those no fix removes
  std::uint64_t counts[PROPERTIES] = {};         // every problem, named or not
  bool fixed = false;                            // `fixed` holds a new text
  bool unfixable = false;                        // a problem that no fix removes remains
  std::vector<KeptLine> kept;                    // lines a fix would have changed, left as they are
  bool patch = false;  // a patch that a fix would have changed, left whole
};

// Checks `text`, read as `language`, against `rules`; `fixed` gets the text with every fixable
// problem fixed when there is one. Fixing the fixed text again changes nothing, and the fixes
// give the same text whatever the order they are thought of in.
void Tidy(const TidyRules& rules, lang::Language language, std::string_view text,
          std::string& fixed, TidyReport& report);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_RULES_TIDY_H
