// The readers of make, YAML and Markdown: each a single pass over the lines, keeping what it has
// to of the lines before, so that a line's reason is known when it is reached (or, for the few
// Markdown lines whose meaning depends on the line after, when that line is).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsBlankLine(std::string_view line) {
  for (const char c : line) {
    if (!IsBlank(c)) {
      return false;
    }
  }
  return true;
}

std::size_t SkipBlanks(std::string_view line, std::size_t at) {
  while (at < line.size() && IsBlank(line[at])) {
    ++at;
  }
  return at;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// ---------------------------------------------------------------------------------------------
// make

// Whether the line ends in an odd number of backslashes: the next line continues it.
bool EndsInBackslash(std::string_view line) {
  std::size_t count = 0;
  while (count < line.size() && line[line.size() - 1 - count] == '\\') {
    ++count;
  }
  return count % 2 == 1;
}

// The word of `line` at `at` (up to a blank), and `at` past the blanks after it.
std::string_view MakeWord(std::string_view line, std::size_t& at) {
  const std::size_t start = at;
  while (at < line.size() && !IsBlank(line[at])) {
    ++at;
  }
  const std::string_view word = line.substr(start, at - start);
  at = SkipBlanks(line, at);
  return word;
}

bool IsModifier(std::string_view word) {
  return word == "override" || word == "export" || word == "private" || word == "unexport";
}

// Whether the line (its leading blanks skipped) opens a define, after any modifiers.
bool OpensDefine(std::string_view line) {
  std::size_t at = SkipBlanks(line, 0);
  std::string_view word = MakeWord(line, at);
  while (IsModifier(word)) {
    word = MakeWord(line, at);
  }
  return word == "define";
}

bool ClosesDefine(std::string_view line) {
  std::size_t at = SkipBlanks(line, 0);
  const std::string_view word = MakeWord(line, at);
  return word == "endef" || StartsWith(word, "endef#");
}

// Whether `.RECIPEPREFIX` is given a value on the line: from then on a recipe line need not start
// with a tab, so which lines are recipes is no longer known.
bool SetsRecipePrefix(std::string_view line) {
  constexpr std::string_view NAME = ".RECIPEPREFIX";
  for (std::size_t at = line.find(NAME); at != std::string_view::npos;
       at = line.find(NAME, at + 1)) {
    const std::string_view rest = line.substr(SkipBlanks(line, at + NAME.size()));
    if (rest.empty() || rest[0] == '=' || StartsWith(rest, ":=") || StartsWith(rest, "::=") ||
        StartsWith(rest, ":::=") || StartsWith(rest, "+=") || StartsWith(rest, "?=") ||
        StartsWith(rest, "!=")) {
      return true;  // empty rest: `define .RECIPEPREFIX` or a name split over lines
    }
  }
  return false;
}

// What a logical line (a line and those its backslashes join to it) is, read a piece at a time:
// an assignment when `=` comes before any `:`, a rule when a `:` comes first; a `;` after a rule's
// `:` starts a recipe on the rule's own line.
class MakeLine {
 public:
  enum Kind : std::uint8_t { Unknown, Assignment, Rule };

  void Feed(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size(); ++i) {
      const char c = piece[i];
      if (comment_ || (c == '#' && depth_ == 0)) {
        comment_ = true;  // to the end of the line and of the lines joined to it
        return;
      }
      if (c == '(' || c == '{') {
        ++depth_;
      } else if ((c == ')' || c == '}') && depth_ > 0) {
        --depth_;
      } else if (depth_ != 0) {
      } else if (kind_ == Unknown && c == '=') {
        kind_ = Assignment;
      } else if (kind_ == Unknown && c == ':') {
        const std::string_view rest = piece.substr(i);
        kind_ = StartsWith(rest, ":=") || StartsWith(rest, "::=") || StartsWith(rest, ":::=")
                    ? Assignment
                    : Rule;
        i += StartsWith(rest, "::") ? 1 : 0;
      } else if (kind_ == Rule && c == ';') {
        recipe_ = true;
      }
    }
  }

  Kind kind() const { return kind_; }
  bool recipe() const { return recipe_; }

 private:
  Kind kind_ = Unknown;
  std::uint32_t depth_ = 0;
  bool recipe_ = false;
  bool comment_ = false;
};

bool IsConditional(std::string_view word) {
  return word == "ifeq" || word == "ifneq" || word == "ifdef" || word == "ifndef";
}

}  // namespace

// Make itself keeps a line's leading tab (the fixer never adds or removes one), so what is left
// here is what make reads verbatim: a define's body, which $(eval) may make recipes of, and the
// lines a backslash joins to a recipe line, which reach the shell as they are. Which tab lines
// are recipes is read with a lean to yes: conditionals are not evaluated, so a rule in any branch
// starts the rule context, and only an assignment outside every conditional ends it.
void ReadMake(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
  enum class Joined : std::uint8_t { Other, Recipe, Define };
  LineReader lines(text);
  std::string_view line;
  std::size_t index = 0;
  std::uint32_t defines = 0;       // nesting of the define being read
  std::uint32_t conditionals = 0;  // nesting of ifeq, ifdef...
  bool rules = false;              // in a rule's context: a tab line is a recipe line
  bool continues = false;          // the line before ended in a backslash
  Joined joined = Joined::Other;   // what that line was
  MakeLine logical;
  // Reads a piece of the logical line that is neither a recipe nor a define.
  const auto classify = [&](std::string_view piece) {
    logical.Feed(piece);
    if (logical.kind() == MakeLine::Rule) {
      rules = true;
    } else if (logical.kind() == MakeLine::Assignment && conditionals == 0) {
      rules = false;
    }
    if (logical.recipe()) {
      joined = Joined::Recipe;  // `target: ; command \`
    }
  };
  for (; lines.Next(line); ++index) {
    Reason& reason = reading.lines[index];
    const bool continued = continues;
    continues = EndsInBackslash(line);
    if (continued) {
      if (joined != Joined::Other) {
        reason = Reason::MakeSyntax;
      } else {
        classify(line);
      }
    } else if (defines != 0) {
      joined = Joined::Define;
      // Make counts nested defines only on lines that do not start with a tab; a define behind
      // modifiers is counted too, which at worst keeps more lines.
      if (line.empty() || line[0] != '\t') {
        if (OpensDefine(line)) {
          ++defines;
        } else if (ClosesDefine(line)) {
          --defines;
        }
      }
      if (defines != 0) {
        reason = Reason::MakeSyntax;
      }
    } else if (!line.empty() && line[0] == '\t' && rules) {
      joined = Joined::Recipe;
    } else {
      joined = Joined::Other;
      logical = MakeLine();
      std::size_t at = SkipBlanks(line, 0);
      const std::string_view word = MakeWord(line, at);
      if (IsConditional(word)) {
        ++conditionals;
      } else if (word == "endif") {
        conditionals -= conditionals != 0 ? 1 : 0;
      } else if (word == "else") {
      } else if (OpensDefine(line)) {
        defines = 1;
      } else {
        classify(line);
      }
    }
    if (joined != Joined::Recipe && SetsRecipePrefix(line)) {
      for (std::size_t rest = index + 1; rest < reading.lines.size(); ++rest) {
        reading.lines[rest] = Reason::Unreadable;
      }
      return;
    }
  }
}

namespace {

// ---------------------------------------------------------------------------------------------
// YAML

std::size_t LeadingSpaces(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && line[i] == ' ') {
    ++i;
  }
  return i;
}

bool IsDocumentMarker(std::string_view line) {
  return (StartsWith(line, "---") || StartsWith(line, "...")) &&
         (line.size() == 3 || IsBlank(line[3]));
}

bool IsFlowIndicator(char c) { return c == ',' || c == '[' || c == ']' || c == '{' || c == '}'; }

// Where the quoted scalar that `quote` opened ends on `line`, scanning from `at`: the index after
// its closing quote, or npos when it goes on to the next line.
std::size_t QuoteEnd(std::string_view line, std::size_t at, char quote) {
  while (at < line.size()) {
    const char c = line[at];
    if (quote == '"' && c == '\\') {
      at += 2;
    } else if (c == quote) {
      if (quote == '\'' && at + 1 < line.size() && line[at + 1] == '\'') {
        at += 2;  // '' is a quote within the scalar
      } else {
        return at + 1;
      }
    } else {
      ++at;
    }
  }
  return std::string_view::npos;
}

// A block scalar's header at `at` (`|`, `>-`, `|2+`...) followed by nothing but a comment: its
// explicit indentation indicator, 0 when none; -1 when there is no header.
int BlockScalarHeader(std::string_view line, std::size_t at) {
  ++at;
  int indentation = 0;
  bool chomping = false;
  for (int i = 0; i < 2 && at < line.size(); ++i, ++at) {
    const char c = line[at];
    if ((c == '+' || c == '-') && !chomping) {
      chomping = true;
    } else if (c >= '1' && c <= '9' && indentation == 0) {
      indentation = c - '0';
    } else {
      break;
    }
  }
  if (at < line.size() && !IsBlank(line[at])) {
    return -1;
  }
  at = SkipBlanks(line, at);
  return at == line.size() || line[at] == '#' ? indentation : -1;
}

struct YamlState {
  // A block scalar whose content is being read.
  bool block = false;
  bool rootBlock = false;         // the document's own node: it runs to the next marker
  std::size_t blockAbove = 0;     // content is indented more than this
  std::size_t contentIndent = 0;  // 0 until the first content line sets it
  // A quoted scalar that goes on past its first line.
  char quote = 0;
  std::size_t quoteLine = 0;
  // A plain scalar that lines indented more than `plainAbove` may go on.
  bool plain = false;
  std::size_t plainAbove = 0;
  std::uint32_t flow = 0;  // depth of [ and {
};

// Reads a line that starts outside any scalar, from `at`, setting what the lines after it
// continue.
void ScanYamlLine(std::string_view line, std::size_t at, bool root, std::size_t index,
                  YamlState& state) {
  const std::size_t indentation = LeadingSpaces(line);
  bool node = true;  // a node may start here
  bool plainLast = false;
  while (at < line.size()) {
    const char c = line[at];
    if (IsBlank(c)) {
      ++at;
      continue;
    }
    if (c == '#' && (at == 0 || IsBlank(line[at - 1]))) {
      break;
    }
    const bool spaced = at + 1 == line.size() || IsBlank(line[at + 1]);
    plainLast = false;
    if ((c == '-' || c == '?' || c == ':') && spaced && (node || c == ':')) {
      node = true;
      root = false;
      ++at;
    } else if (c == ':' && state.flow != 0 && at + 1 < line.size() &&
               IsFlowIndicator(line[at + 1])) {
      node = true;
      ++at;
    } else if (state.flow != 0 && c == ',') {
      node = true;
      ++at;
    } else if (c == '[' || c == '{') {
      ++state.flow;
      node = true;
      ++at;
    } else if (c == ']' || c == '}') {
      state.flow -= state.flow != 0 ? 1 : 0;
      node = false;
      ++at;
    } else if (node && (c == '!' || c == '&' || c == '*')) {
      while (at < line.size() && !IsBlank(line[at]) &&
             !(state.flow != 0 && IsFlowIndicator(line[at]))) {
        ++at;
      }
      node = c != '*';
    } else if (node && (c == '"' || c == '\'')) {
      at = QuoteEnd(line, at + 1, c);
      if (at == std::string_view::npos) {
        state.quote = c;
        state.quoteLine = index + 1;
        return;
      }
      node = false;
      root = false;
    } else if (node && (c == '|' || c == '>') && state.flow == 0) {
      const int header = BlockScalarHeader(line, at);
      if (header >= 0) {
        state.block = true;
        state.rootBlock = root;
        state.blockAbove = indentation;
        // With an explicit indentation, content may start at any column past the parent's.
        state.contentIndent = header != 0 ? indentation + 1 : 0;
        return;
      }
      ++at;
      node = false;
    } else if (node) {
      // A plain scalar: to `: `, ` #`, or in flow, a flow indicator.
      root = false;
      while (at < line.size()) {
        const char p = line[at];
        if (p == ':' && (at + 1 == line.size() || IsBlank(line[at + 1]) ||
                         (state.flow != 0 && IsFlowIndicator(line[at + 1])))) {
          break;
        }
        if (p == '#' && at > 0 && IsBlank(line[at - 1])) {
          break;
        }
        if (state.flow != 0 && IsFlowIndicator(p)) {
          break;
        }
        ++at;
      }
      plainLast = at == line.size();
      node = false;
    } else {
      ++at;
    }
  }
  state.plain = plainLast && state.flow == 0;
  state.plainAbove = indentation;
}

}  // namespace

// Block scalars keep their lines' blanks as content: the lines after the header that are blank or
// indented at least as far as the first content line (which must be indented past the header's
// line: the parent node's indentation would allow less, which keeps more here). A quoted scalar's
// lines after its first are kept too. Plain scalars fold their lines' blanks away.
void ReadYaml(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
  YamlState state;
  LineReader lines(text);
  std::string_view line;
  for (std::size_t index = 0; lines.Next(line); ++index) {
    Reason& reason = reading.lines[index];
    if (state.block) {
      const std::size_t spaces = LeadingSpaces(line);
      if (state.rootBlock
              ? !IsDocumentMarker(line)
              : IsBlankLine(line) || (state.contentIndent == 0 ? spaces > state.blockAbove
                                                               : spaces >= state.contentIndent)) {
        if (state.contentIndent == 0 && !IsBlankLine(line)) {
          state.contentIndent = spaces;
        }
        reason = Reason::YamlBlockScalar;
        continue;
      }
      state.block = false;
    }
    std::size_t at = 0;
    if (state.quote != 0) {
      reason = Reason::String;
      at = QuoteEnd(line, 0, state.quote);
      if (at == std::string_view::npos) {
        continue;
      }
      state.quote = 0;
      ScanYamlLine(line, at, false, index, state);
      continue;
    }
    const std::size_t first = SkipBlanks(line, 0);
    if (first == line.size()) {
      continue;  // a blank line: a plain scalar may go on after it
    }
    if (line[first] == '#') {
      state.plain = false;
      continue;
    }
    if (state.plain && LeadingSpaces(line) > state.plainAbove && !IsDocumentMarker(line)) {
      const std::size_t comment = line.find(" #");
      state.plain = comment == std::string_view::npos && line.find("\t#") == std::string_view::npos;
      continue;
    }
    state.plain = false;
    bool root = LeadingSpaces(line) == 0;
    if (IsDocumentMarker(line)) {
      state.flow = 0;
      if (line[0] == '.') {
        continue;
      }
      at = 3;
    } else if (line[0] == '%') {
      continue;  // a directive
    }
    ScanYamlLine(line, at, root, index, state);
  }
  if (state.quote != 0) {
    for (std::size_t rest = state.quoteLine; rest < reading.lines.size(); ++rest) {
      reading.lines[rest] = Reason::Unreadable;
    }
  }
}

namespace {

// ---------------------------------------------------------------------------------------------
// Markdown

// Markdown's block structure reads a tab as reaching the next multiple of 4.
constexpr std::size_t TAB = 4;

// A place in a line: its byte and its column.
struct Place {
  std::size_t at = 0;
  std::size_t column = 0;
};

// The first byte from `from` that is not a blank, with its column.
Place FirstNonBlank(std::string_view line, Place from) {
  while (from.at < line.size() && IsBlank(line[from.at])) {
    from.column = line[from.at] == '\t' ? from.column - from.column % TAB + TAB : from.column + 1;
    ++from.at;
  }
  return from;
}

// How far `first` is indented past `base`, the column where its container's content starts.
std::size_t Past(Place first, std::size_t base) {
  return first.column > base ? first.column - base : 0;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsFolded(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[i]) != prefix[i]) {
      return false;
    }
  }
  return true;
}

bool ContainsFolded(std::string_view text, std::string_view lower) {
  for (std::size_t i = 0; i + lower.size() <= text.size(); ++i) {
    if (StartsFolded(text.substr(i), lower)) {
      return true;
    }
  }
  return false;
}

// The HTML blocks whose content keeps its blanks, and so stays as it is: <pre> and its kin, which
// run to their closing tag rather than to a blank line. The closing tag, or "" when `rest` opens
// none.
std::string_view RawBlockClose(std::string_view rest) {
  constexpr std::string_view OPEN[] = {"<pre", "<script", "<style", "<textarea"};
  constexpr std::string_view CLOSE[] = {"</pre>", "</script>", "</style>", "</textarea>"};
  for (std::size_t i = 0; i < 4; ++i) {
    if (StartsFolded(rest, OPEN[i]) &&
        (rest.size() == OPEN[i].size() || IsBlank(rest[OPEN[i].size()]) ||
         rest[OPEN[i].size()] == '>')) {
      return CLOSE[i];
    }
  }
  return {};
}

// A thematic break: three or more of the same `-`, `*` or `_`, blanks between them allowed.
bool IsThematicBreak(std::string_view rest) {
  const char mark = rest.empty() ? '\0' : rest[0];
  if (mark != '-' && mark != '*' && mark != '_') {
    return false;
  }
  std::size_t count = 0;
  for (const char c : rest) {
    if (c == mark) {
      ++count;
    } else if (!IsBlank(c)) {
      return false;
    }
  }
  return count >= 3;
}

// The length of a code fence's run at the start of `rest` (``` or ~~~, three or more), 0 when
// it opens none.
std::size_t FenceRun(std::string_view rest, bool opening) {
  const char mark = rest.empty() ? '\0' : rest[0];
  if (mark != '`' && mark != '~') {
    return 0;
  }
  std::size_t run = 0;
  while (run < rest.size() && rest[run] == mark) {
    ++run;
  }
  if (run < 3) {
    return 0;
  }
  const std::string_view info = rest.substr(run);
  if (opening) {
    // A backtick fence's info string takes no backtick (it would be inline code).
    return mark == '`' && info.find('`') != std::string_view::npos ? 0 : run;
  }
  return IsBlankLine(info) ? run : 0;
}

// A list item's marker at the start of `rest`: its length, 0 when none. Ordered markers are
// digits then `.` or `)`; `start1` says whether the number is 1.
std::size_t ListMarker(std::string_view rest, bool& ordered, bool& start1) {
  ordered = false;
  std::size_t length = 0;
  if (!rest.empty() && (rest[0] == '-' || rest[0] == '*' || rest[0] == '+')) {
    length = 1;
  } else {
    while (length < rest.size() && length < 10 && IsDigit(rest[length])) {
      ++length;
    }
    if (length == 0 || length > 9 || length == rest.size() ||
        (rest[length] != '.' && rest[length] != ')')) {
      return 0;
    }
    ordered = true;
    start1 = rest.substr(0, length) == "1";
    ++length;
  }
  return length == rest.size() || IsBlank(rest[length]) ? length : 0;
}

struct Container {
  bool quote = false;
  std::size_t content = 0;  // a list item's content column
};

}  // namespace

// Code blocks keep their blanks as content, and a line ending in two spaces before a line that
// goes on with its paragraph ends in a line break. List items and block quotes are followed
// only as far as it takes to know which lines are code: where a line could be read two ways, it is
// read as code.
void ReadMarkdown(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
  std::vector<Container> open;
  std::vector<std::size_t> blanks;  // blank lines after indented code: code if more follows
  std::size_t fenceDepth = 0;       // containers around the open fence
  char fence = 0;                   // its mark; 0 when none is open
  std::size_t fenceRun = 0;
  std::string_view rawClose;  // the closing tag of an open <pre> block
  bool paragraph = false;     // the line before was a paragraph's
  bool code = false;          // the line before was indented code
  bool breakable = false;     // the line before ends in blanks that may be a line break
  LineReader lines(text);
  std::string_view line;
  for (std::size_t index = 0; lines.Next(line); ++index) {
    Reason& reason = reading.lines[index];
    const bool blankLine = IsBlankLine(line);
    if (breakable && !blankLine) {
      reading.lines[index - 1] = Reason::MarkdownHardBreak;
    }
    breakable = false;
    // The open containers this line goes on.
    Place place;
    std::size_t base = 0;  // the column where the innermost matched container's content starts
    std::size_t matched = 0;
    for (; matched < open.size(); ++matched) {
      const Place first = FirstNonBlank(line, place);
      if (open[matched].quote) {
        if (first.at == line.size() || Past(first, base) > 3 || line[first.at] != '>') {
          break;
        }
        place = {first.at + 1, first.column + 1};
        base = place.column;
        if (place.at < line.size() && IsBlank(line[place.at])) {
          ++base;  // the optional blank after `>` (a tab's first column only)
          if (line[place.at] == ' ') {
            place = {place.at + 1, place.column + 1};
          }
        }
      } else if (first.at == line.size() || first.column >= open[matched].content) {
        base = open[matched].content;
      } else {
        break;
      }
    }
    Place first = FirstNonBlank(line, place);
    std::string_view rest = line.substr(first.at);
    if (matched < open.size()) {
      // A paragraph's line may go on lazily without its containers' markers; code may not.
      bool ordered = false;
      bool start1 = false;
      const bool lazy = paragraph && fence == 0 && rawClose.empty() && !rest.empty() &&
                        rest[0] != '>' && rest[0] != '#' && !IsThematicBreak(rest) &&
                        FenceRun(rest, true) == 0 && ListMarker(rest, ordered, start1) == 0;
      if (lazy) {
        breakable = rest.size() >= 2 && IsBlank(rest.back()) &&
                    (IsBlank(rest[rest.size() - 2]) || rest.back() == '\t');
        continue;
      }
      open.resize(matched);
      if (fence != 0 && fenceDepth > matched) {
        fence = 0;
      }
      paragraph = false;
      code = false;
      blanks.clear();
    }
    if (fence != 0) {
      reason = Reason::MarkdownCode;
      if (Past(first, base) <= 3 && !rest.empty() && rest[0] == fence &&
          FenceRun(rest, false) >= fenceRun) {
        fence = 0;
      }
      continue;
    }
    if (!rawClose.empty()) {
      reason = Reason::MarkdownCode;
      if (ContainsFolded(line, rawClose)) {
        rawClose = {};
      }
      continue;
    }
    // New containers that start on this line.
    bool started = false;
    while (first.at < line.size() && Past(first, base) < 4) {
      bool ordered = false;
      bool start1 = false;
      const std::size_t marker = ListMarker(rest, ordered, start1);
      if (rest[0] == '>') {
        open.push_back({true, 0});
        place = {first.at + 1, first.column + 1};
        base = place.column;
        if (place.at < line.size() && IsBlank(line[place.at])) {
          ++base;
          if (line[place.at] == ' ') {
            place = {place.at + 1, place.column + 1};
          }
        }
      } else if (marker != 0 && !IsThematicBreak(rest)) {
        const Place after = {first.at + marker, first.column + marker};
        const Place content = FirstNonBlank(line, after);
        const bool empty = content.at == line.size();
        // Only a bullet or a 1 with content on its line interrupts a paragraph.
        if (paragraph && !started && (empty || (ordered && !start1))) {
          break;
        }
        const std::size_t width = content.column - after.column;
        const std::size_t column = empty || width > 4 ? after.column + 1 : content.column;
        open.push_back({false, column});
        place = after;
        base = column;
      } else {
        break;
      }
      started = true;
      paragraph = false;
      first = FirstNonBlank(line, place);
      rest = line.substr(first.at);
    }
    if (started) {
      code = false;
      blanks.clear();
    }
    if (first.at == line.size()) {
      if (code) {
        blanks.push_back(index);
      }
      paragraph = false;
      continue;
    }
    if (Past(first, base) >= 4 && !paragraph) {
      reason = Reason::MarkdownCode;
      for (const std::size_t blank : blanks) {
        reading.lines[blank] = Reason::MarkdownCode;
      }
      blanks.clear();
      code = true;
      continue;
    }
    code = false;
    blanks.clear();
    if (Past(first, base) < 4) {
      if (const std::size_t run = FenceRun(rest, true); run != 0) {
        reason = Reason::MarkdownCode;
        fence = rest[0];
        fenceRun = run;
        fenceDepth = open.size();
        paragraph = false;
        continue;
      }
      rawClose = RawBlockClose(rest);
      if (!rawClose.empty()) {
        reason = Reason::MarkdownCode;
        if (ContainsFolded(rest.substr(1), rawClose)) {
          rawClose = {};
        }
        paragraph = false;
        continue;
      }
      if (rest[0] == '#' || IsThematicBreak(rest)) {
        std::size_t hashes = 0;
        while (hashes < rest.size() && rest[hashes] == '#') {
          ++hashes;
        }
        if (rest[0] != '#' || (hashes <= 6 && (hashes == rest.size() || IsBlank(rest[hashes])))) {
          paragraph = false;
          continue;
        }
      }
    }
    paragraph = true;
    breakable = rest.size() >= 2 && IsBlank(rest.back()) &&
                (IsBlank(rest[rest.size() - 2]) || rest.back() == '\t');
  }
}

std::vector<bool> TrailingData(Language language, std::string_view text) {
  std::vector<bool> data;
  if (language != Language::Make) {
    return data;
  }
  std::string storage;
  text = LinesView(text, storage);
  data.reserve(LineCount(text));
  bool joined = false;  // the line before ended a value with a backslash
  LineReader lines(text);
  for (std::string_view line; lines.Next(line);) {
    // A recipe line is the shell's, whose words end at blanks; any other line holding '=' is taken
    // for an assignment, whose value runs to the end of the line, its blanks too.
    const bool value =
        joined || (!line.empty() && line[0] != '\t' && line.find('=') != std::string_view::npos &&
                   line.find('#') > line.find('='));
    data.push_back(value);
    const std::size_t last = line.find_last_not_of(" \t");
    std::size_t backslashes = 0;
    while (last != std::string_view::npos && last >= backslashes &&
           line[last - backslashes] == '\\') {
      ++backslashes;
    }
    joined = value && backslashes % 2 == 1;
  }
  return data;
}

}  // namespace kvconvert::lang
