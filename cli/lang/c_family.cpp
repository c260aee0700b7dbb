// The readers of the languages whose blocks are braces: C and C++, C#, Go, Rust, JavaScript and
// TypeScript. In these the leading blanks of a line mean nothing, except where the line starts
// inside a string literal, whose blanks are its content. Each reader goes through the text once,
// recognising just enough tokens (comments, character literals, the prefixes and delimiters of
// raw strings, the holes of interpolated strings) to know where strings start and end.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

// The reason of each line as a reader crosses its line feeds.
class Marks {
 public:
  Marks(std::string_view text, Reading& reading) : lines_(reading.lines) {
    lines_.assign(LineCount(text), Reason::None);
  }

  std::size_t Line() const { return line_; }

  // A line feed: the line after it starts inside a string when `inside`.
  void Feed(bool inside) {
    ++line_;
    if (inside && line_ < lines_.size()) {
      lines_[line_] = Reason::String;
    }
  }

  // A construct opened on line `from` is still open at the end of the text: what the reader made
  // of the lines from there on cannot be trusted.
  void LoseFooting(std::size_t from) {
    for (std::size_t line = from; line < lines_.size(); ++line) {
      lines_[line] = Reason::Unreadable;
    }
  }

 private:
  std::vector<Reason>& lines_;
  std::size_t line_ = 0;
};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAsciiWord(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A byte of an identifier or a number; bytes of UTF-8 sequences count, as identifiers may hold
// letters of any script.
bool IsWord(char c) { return IsAsciiWord(c) || c == '$' || static_cast<unsigned char>(c) >= 0x80; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The index after the line feed that ends the line holding `i`, or the text's size.
std::size_t LineEnd(std::string_view text, std::size_t i) {
  const std::size_t feed = text.find('\n', i);
  return feed == std::string_view::npos ? text.size() : feed;
}

// The first `length` bytes of a word, to compare with a short prefix.
struct Word {
  std::array<char, 3> head{};
  std::size_t length = 0;
  bool number = false;

  void Add(char c) {
    if (length == 0) {
      number = IsDigit(c);
    }
    if (length < head.size()) {
      head[length] = c;
    }
    ++length;
  }
  bool Is(std::string_view prefix) const {
    return !number && length == prefix.size() &&
           std::string_view(head.data(), length < head.size() ? length : head.size()) == prefix;
  }
};

// ----- C and C++ -----

// The end of the line splice at `i`: a backslash, blanks (compilers accept them with a warning),
// then a line break. `i` itself when there is none.
std::size_t SpliceEnd(std::string_view text, std::size_t i) {
  if (i >= text.size() || text[i] != '\\') {
    return i;
  }
  std::size_t j = i + 1;
  while (j < text.size() && IsBlank(text[j])) {
    ++j;
  }
  if (j >= text.size()) {
    return i;
  }
  if (text[j] == '\n') {
    return j + 1;
  }
  if (text[j] == '\r') {
    return j + 1 < text.size() && text[j + 1] == '\n' ? j + 2 : j + 1;
  }
  return i;
}

// Steps over the line splices at `i`; the lines they start are inside a string when `inside`.
std::size_t SkipSplices(std::string_view text, std::size_t i, Marks& marks, bool inside) {
  for (std::size_t end = SpliceEnd(text, i); end != i; end = SpliceEnd(text, i)) {
    if (text[end - 1] == '\n') {
      marks.Feed(inside);
    }
    i = end;
  }
  return i;
}

// The same without marking, to look ahead.
std::size_t PeekSplices(std::string_view text, std::size_t i) {
  for (std::size_t end = SpliceEnd(text, i); end != i; end = SpliceEnd(text, i)) {
    i = end;
  }
  return i;
}

// After an `#include`, `#include_next` or `#import` header name in angle brackets, where a quote
// starts no string; `i` (a line's start) when the line is no such directive.
std::size_t IncludeEnd(std::string_view text, std::size_t i) {
  std::size_t j = i;
  while (j < text.size() && IsBlank(text[j])) {
    ++j;
  }
  if (j >= text.size() || text[j] != '#') {
    return i;
  }
  ++j;
  while (j < text.size() && IsBlank(text[j])) {
    ++j;
  }
  const std::size_t name = j;
  while (j < text.size() && IsAsciiWord(text[j])) {
    ++j;
  }
  const std::string_view directive = text.substr(name, j - name);
  if (directive != "include" && directive != "include_next" && directive != "import") {
    return i;
  }
  while (j < text.size() && IsBlank(text[j])) {
    ++j;
  }
  if (j >= text.size() || text[j] != '<') {
    return i;
  }
  const std::size_t end = LineEnd(text, j);
  const std::size_t close = text.substr(0, end).find('>', j);
  return close == std::string_view::npos ? end : close + 1;
}

// A string or character literal from its opening `quote` at `i`; the index after it. It ends at
// its closing quote or, unterminated, before the line feed that ends its line; a splice carries
// it on to the next line.
std::size_t ScanCQuoted(std::string_view text, std::size_t i, Marks& marks, bool& open) {
  const char quote = text[i];
  const std::size_t line = marks.Line();
  std::size_t j = i + 1;
  while (true) {
    j = SkipSplices(text, j, marks, true);
    if (j >= text.size()) {
      // Open at the end of the text: lost once a splice carried it past its own line.
      open = marks.Line() != line;
      return j;
    }
    const char c = text[j];
    if (c == quote) {
      return j + 1;
    }
    if (c == '\n') {
      return j;
    }
    ++j;
    if (c == '\\') {
      // The escaped character, which a splice may put on the next line.
      j = SkipSplices(text, j, marks, true);
      if (j < text.size() && text[j] != '\n') {
        ++j;
      }
    }
  }
}

// The bytes a raw string's delimiter may hold.
bool IsRawDelimiter(char c) {
  return IsAsciiWord(c) ||
         std::string_view("{}[]#<>%:;.?*+-/^&|~!=,\"'").find(c) != std::string_view::npos;
}

// A raw string from the quote at `i`: `"delim( ... )delim"`, read byte for byte (splices do not
// apply inside). A delimiter that is not followed by `(` makes the literal run to the next quote,
// as compilers recover.
std::size_t ScanCRaw(std::string_view text, std::size_t i, Marks& marks, bool& open) {
  std::size_t j = i + 1;
  while (j < text.size() && j - (i + 1) < 16 && IsRawDelimiter(text[j])) {
    ++j;
  }
  const std::string_view delimiter = text.substr(i + 1, j - (i + 1));
  const bool valid = j < text.size() && text[j] == '(';
  for (j = valid ? j + 1 : i + 1; j < text.size(); ++j) {
    const char c = text[j];
    if (c == '\n') {
      marks.Feed(true);
    } else if (!valid && c == '"') {
      return j + 1;
    } else if (valid && c == ')' && text.substr(j + 1, delimiter.size()) == delimiter &&
               j + 1 + delimiter.size() < text.size() && text[j + 1 + delimiter.size()] == '"') {
      return j + 2 + delimiter.size();
    }
  }
  open = true;
  return j;
}

// A comment from its second character at `second`, `/` or `*`: the index after it (before the
// line feed that ends a line comment).
std::size_t ScanCComment(std::string_view text, std::size_t second, Marks& marks, bool& open) {
  std::size_t j = second + 1;
  if (text[second] == '/') {
    // To the end of the line, which a splice carries on to the next.
    while (true) {
      j = SkipSplices(text, j, marks, false);
      if (j >= text.size() || text[j] == '\n') {
        return j;
      }
      ++j;
    }
  }
  bool star = false;
  while (true) {
    j = SkipSplices(text, j, marks, false);
    if (j >= text.size()) {
      open = true;
      return j;
    }
    const char c = text[j++];
    if (star && c == '/') {
      return j;
    }
    star = c == '*';
    if (c == '\n') {
      marks.Feed(false);
    }
  }
}

bool IsCRawPrefix(const Word& word) {
  return word.Is("R") || word.Is("u8R") || word.Is("uR") || word.Is("UR") || word.Is("LR");
}

// ----- C# -----

enum class CsKind : std::uint8_t {
  Hole,          // code between braces in an interpolated string
  Interpolated,  // $"...": one line, holes
  Verbatim,      // @"..." and $@"...": `""` is a quote
  Raw,           // """...""" and $"""...""": `quotes` quotes close it
};

struct CsFrame {
  CsKind kind = CsKind::Hole;
  bool interpolated = false;
  std::uint32_t quotes = 0;
  std::uint32_t dollars = 0;  // braces that open a hole: 1, or a raw string's `$` count
  std::uint32_t braces = 0;   // in a hole, the braces its code holds open
  std::uint32_t parens = 0;   // and its parentheses and brackets
  std::size_t line = 0;
};

// Deeper nesting than any real source holds: the reader gives up there.
constexpr std::size_t MAX_DEPTH = 64;

std::size_t RunLength(std::string_view text, std::size_t i, char c) {
  std::size_t j = i;
  while (j < text.size() && text[j] == c) {
    ++j;
  }
  return j - i;
}

// A character literal, or a one-line string from its quote at `i`: the index after it, or before
// the line feed of a literal left unterminated.
std::size_t ScanLineQuoted(std::string_view text, std::size_t i) {
  const char quote = text[i];
  std::size_t j = i + 1;
  while (j < text.size() && text[j] != '\n') {
    const char c = text[j++];
    if (c == quote) {
      return j;
    }
    if (c == '\\' && j < text.size() && text[j] != '\n') {
      ++j;
    }
  }
  return j;
}

// ----- Rust -----

// The length of the UTF-8 sequence that starts with `lead`; 1 for a stray byte.
std::size_t Utf8Length(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  if (byte >= 0xF0) {
    return 4;
  }
  if (byte >= 0xE0) {
    return 3;
  }
  if (byte >= 0xC0) {
    return 2;
  }
  return 1;
}

// ----- JavaScript -----

// Words after which a `/` starts a regular expression rather than dividing.
bool StartsExpression(std::string_view word) {
  constexpr std::array<std::string_view, 14> WORDS = {
      "return", "typeof", "instanceof", "in", "of",   "new",   "delete",
      "void",   "throw",  "case",       "do", "else", "yield", "await"};
  for (const std::string_view candidate : WORDS) {
    if (word == candidate) {
      return true;
    }
  }
  return false;
}

// A regular expression literal from its `/` at `i`, with its flags: the index after it. A `/` in
// a class `[...]` or after a backslash does not end it; a line feed does (unterminated).
std::size_t ScanRegex(std::string_view text, std::size_t i) {
  std::size_t j = i + 1;
  bool inClass = false;
  while (j < text.size() && text[j] != '\n') {
    const char c = text[j++];
    if (c == '\\') {
      if (j < text.size() && text[j] != '\n') {
        ++j;
      }
    } else if (c == '[') {
      inClass = true;
    } else if (c == ']') {
      inClass = false;
    } else if (c == '/' && !inClass) {
      while (j < text.size() && IsWord(text[j])) {
        ++j;
      }
      return j;
    }
  }
  return j;
}

// A JavaScript string from its quote at `i`. A backslash before a line break carries it on.
std::size_t ScanJsQuoted(std::string_view text, std::size_t i, Marks& marks, bool& open) {
  const char quote = text[i];
  const std::size_t line = marks.Line();
  std::size_t j = i + 1;
  while (j < text.size()) {
    const char c = text[j];
    if (c == quote) {
      return j + 1;
    }
    if (c == '\n') {
      return j;
    }
    ++j;
    if (c == '\\' && j < text.size()) {
      if (text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') {
        ++j;
      }
      if (text[j] == '\n') {
        marks.Feed(true);
      }
      ++j;
    }
  }
  open = marks.Line() != line;
  return j;
}

enum class JsKind : std::uint8_t { Template, Hole };

struct JsFrame {
  JsKind kind = JsKind::Template;
  std::uint32_t braces = 0;
  std::size_t line = 0;
};

}  // namespace

void ReadC(std::string_view text, Reading& reading) {
  Marks marks(text, reading);
  const std::size_t size = text.size();
  Word word;
  bool lineStart = true;
  std::size_t i = 0;
  while (i < size) {
    if (lineStart) {
      lineStart = false;
      i = IncludeEnd(text, i);
      continue;
    }
    const char c = text[i];
    if (c == '\\') {
      const std::size_t next = SkipSplices(text, i, marks, false);
      if (next != i) {
        i = next;
        continue;
      }
    }
    const std::size_t line = marks.Line();
    bool open = false;
    if (c == '\n') {
      marks.Feed(false);
      lineStart = true;
      word = Word();
      ++i;
      continue;
    }
    // A number goes on over `.`, an exponent's sign, and C++14's digit separators: 1'000.
    const bool inNumber = word.length > 0 && word.number;
    if (IsWord(c) || (inNumber && (c == '.' || ((c == '+' || c == '-') &&
                                                std::string_view("eEpP").find(text[i - 1]) !=
                                                    std::string_view::npos)))) {
      word.Add(c);
      ++i;
      continue;
    }
    if (c == '\'' && inNumber) {
      const std::size_t after = PeekSplices(text, i + 1);
      if (after < size && IsAsciiWord(text[after])) {
        word.Add(c);
        ++i;
        continue;
      }
    }
    const Word before = word;
    word = Word();
    if (c == '"' && IsCRawPrefix(before)) {
      i = ScanCRaw(text, i, marks, open);
    } else if (c == '"' || c == '\'') {
      i = ScanCQuoted(text, i, marks, open);
    } else if (c == '/') {
      const std::size_t second = SkipSplices(text, i + 1, marks, false);
      i = second < size && (text[second] == '/' || text[second] == '*')
              ? ScanCComment(text, second, marks, open)
              : second;
    } else {
      ++i;
    }
    if (open) {
      marks.LoseFooting(line);
      return;
    }
  }
}

void ReadCSharp(std::string_view text, Reading& reading) {
  Marks marks(text, reading);
  const std::size_t size = text.size();
  std::array<CsFrame, MAX_DEPTH> stack{};
  std::size_t depth = 0;
  std::size_t rawOpen = 0;  // raw strings on the stack
  bool lineStart = true;
  // A line inside a hole of a raw string is protected too: the raw string's content lines are
  // measured against its closing line.
  const auto inside = [&] {
    return depth > 0 && (stack[depth - 1].kind != CsKind::Hole || rawOpen > 0);
  };
  const auto push = [&](CsFrame frame) {
    if (depth == MAX_DEPTH) {
      return false;
    }
    frame.line = marks.Line();
    if (frame.kind == CsKind::Raw) {
      ++rawOpen;
    }
    stack[depth++] = frame;
    return true;
  };
  const auto pop = [&] {
    if (stack[depth - 1].kind == CsKind::Raw) {
      --rawOpen;
    }
    --depth;
  };
  std::size_t i = 0;
  while (i < size) {
    const char c = text[i];
    if (c == '\n') {
      // A $"..." string ends with its line, closed or not.
      if (depth > 0 && stack[depth - 1].kind == CsKind::Interpolated) {
        pop();
      }
      marks.Feed(inside());
      ++i;
      lineStart = true;
      continue;
    }
    const bool wasLineStart = lineStart;
    lineStart = lineStart && IsBlank(c);
    if (depth > 0 && stack[depth - 1].kind != CsKind::Hole) {
      CsFrame& frame = stack[depth - 1];
      const std::size_t run = RunLength(text, i, c);
      if (frame.kind == CsKind::Interpolated && c == '\\') {
        i += i + 1 < size && text[i + 1] != '\n' ? 2 : 1;
      } else if (c == '"' && frame.kind == CsKind::Verbatim) {
        i += run >= 2 ? 2 : 1;
        if (run == 1) {
          pop();
        }
      } else if (c == '"' && frame.kind == CsKind::Raw) {
        i += run;
        if (run >= frame.quotes) {
          pop();
        }
      } else if (c == '"') {
        ++i;
        pop();
      } else if (c == '{' && frame.interpolated) {
        if (frame.kind != CsKind::Raw && run >= 2) {
          i += 2;  // {{ is a brace
        } else if (run >= frame.dollars) {
          i += run;
          CsFrame hole;
          hole.dollars = frame.dollars;
          if (!push(hole)) {
            break;
          }
        } else {
          i += run;
        }
      } else {
        ++i;
      }
      continue;
    }
    // Code, at the top or in a hole.
    const std::size_t line = marks.Line();
    if (wasLineStart && depth == 0 && c == '#') {
      // A directive takes the rest of its line as it is: #region Don't panic.
      i = LineEnd(text, i);
      continue;
    }
    if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      i = LineEnd(text, i);
    } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? size : close + 2;
      for (std::size_t j = i; j < end; ++j) {
        if (text[j] == '\n') {
          marks.Feed(inside());
        }
      }
      if (close == std::string_view::npos) {
        marks.LoseFooting(depth > 0 ? stack[0].line : line);
        return;
      }
      i = end;
    } else if (c == '\'') {
      i = ScanLineQuoted(text, i);
    } else if (c == '"' || c == '@' || c == '$') {
      std::size_t j = i;
      bool verbatim = text[j] == '@';
      if (verbatim) {
        ++j;
      }
      const std::size_t dollars = RunLength(text, j, '$');
      j += dollars;
      if (!verbatim && dollars > 0 && j < size && text[j] == '@') {
        verbatim = true;
        ++j;
      }
      if (j >= size || text[j] != '"') {
        i = j > i ? j : i + 1;
        continue;
      }
      const std::size_t quotes = RunLength(text, j, '"');
      CsFrame frame;
      frame.interpolated = dollars > 0;
      frame.dollars = dollars > 0xFFFF ? 0xFFFF : static_cast<std::uint32_t>(dollars);
      if (verbatim) {
        frame.kind = CsKind::Verbatim;
        frame.dollars = 1;
        i = j + 1;
      } else if (quotes >= 3) {
        frame.kind = CsKind::Raw;
        frame.quotes = quotes > 0xFFFF ? 0xFFFF : static_cast<std::uint32_t>(quotes);
        i = j + quotes;
      } else if (quotes == 2) {
        i = j + 2;  // ""
        continue;
      } else if (dollars > 0) {
        frame.kind = CsKind::Interpolated;
        frame.dollars = 1;
        i = j + 1;
      } else {
        i = ScanLineQuoted(text, j);
        continue;
      }
      if (!push(frame)) {
        break;
      }
    } else if (depth > 0) {
      CsFrame& hole = stack[depth - 1];
      ++i;
      if (c == '{') {
        ++hole.braces;
      } else if (c == '}' && hole.braces > 0) {
        --hole.braces;
      } else if (c == '}') {
        // The hole's closing braces: as many as opened it.
        const std::size_t run = RunLength(text, i - 1, '}');
        i += (run < hole.dollars ? run : hole.dollars) - 1;
        pop();
      } else if (c == '(' || c == '[') {
        ++hole.parens;
      } else if ((c == ')' || c == ']') && hole.parens > 0) {
        --hole.parens;
      } else if (c == ':' && i < size && text[i] == ':') {
        ++i;  // global::Name
      } else if (c == ':' && hole.braces == 0 && hole.parens == 0) {
        // A format, {x:N2}: text of the string up to the closing brace, which the string skips.
        pop();
      }
    } else {
      ++i;
    }
  }
  if (depth > 0) {
    marks.LoseFooting(stack[0].line);
  }
}

void ReadGo(std::string_view text, Reading& reading) {
  Marks marks(text, reading);
  const std::size_t size = text.size();
  std::size_t i = 0;
  while (i < size) {
    const char c = text[i];
    if (c == '\n') {
      marks.Feed(false);
      ++i;
    } else if (c == '"' || c == '\'') {
      i = ScanLineQuoted(text, i);
    } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      i = LineEnd(text, i);
    } else if (c == '`' || (c == '/' && i + 1 < size && text[i + 1] == '*')) {
      // A raw string, whose lines are its content, or a block comment.
      const std::string_view close = c == '`' ? "`" : "*/";
      const std::size_t from = c == '`' ? i + 1 : i + 2;
      const std::size_t found = text.find(close, from);
      const std::size_t end = found == std::string_view::npos ? size : found + close.size();
      const std::size_t line = marks.Line();
      for (std::size_t j = from; j < end; ++j) {
        if (text[j] == '\n') {
          marks.Feed(c == '`');
        }
      }
      if (found == std::string_view::npos) {
        marks.LoseFooting(line);
        return;
      }
      i = end;
    } else {
      ++i;
    }
  }
}

void ReadRust(std::string_view text, Reading& reading) {
  Marks marks(text, reading);
  const std::size_t size = text.size();
  Word word;
  std::size_t i = 0;
  while (i < size) {
    const char c = text[i];
    if (IsWord(c) && c != '$') {
      word.Add(c);
      ++i;
      continue;
    }
    const Word before = word;
    word = Word();
    const std::size_t line = marks.Line();
    const bool rawPrefix = before.Is("r") || before.Is("br") || before.Is("cr");
    const std::size_t hashes = rawPrefix ? RunLength(text, i, '#') : 0;
    if (c == '\n') {
      marks.Feed(false);
      ++i;
    } else if (rawPrefix && i + hashes < size && text[i + hashes] == '"') {
      // r#"..."#: ends at a quote followed by as many #.
      std::size_t j = i + hashes + 1;
      while (true) {
        const std::size_t quote = text.find_first_of("\"\n", j);
        if (quote == std::string_view::npos) {
          marks.LoseFooting(line);
          return;
        }
        j = quote + 1;
        if (text[quote] == '\n') {
          marks.Feed(true);
        } else if (RunLength(text, j, '#') >= hashes) {
          break;
        }
      }
      i = j + hashes;
    } else if (c == '"') {
      // Strings span lines: every line they reach starts inside one.
      std::size_t j = i + 1;
      while (j < size && text[j] != '"') {
        if (text[j] == '\n') {
          marks.Feed(true);
        }
        if (text[j] == '\\' && j + 1 < size && text[j + 1] != '\n') {
          ++j;
        }
        ++j;
      }
      if (j >= size) {
        marks.LoseFooting(line);
        return;
      }
      i = j + 1;
    } else if (c == '\'') {
      // A character ('a', '\n', '\u{1F600}', 'é') or a lifetime or label ('a, 'static).
      if (i + 1 < size && text[i + 1] == '\\') {
        i = ScanLineQuoted(text, i);
      } else if (const std::size_t after = i + 1 + (i + 1 < size ? Utf8Length(text[i + 1]) : 1);
                 i + 1 < size && text[i + 1] != '\n' && after < size && text[after] == '\'') {
        i = after + 1;
      } else {
        ++i;
        while (i < size && IsWord(text[i])) {
          ++i;
        }
      }
    } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      i = LineEnd(text, i);
    } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
      // Block comments nest.
      std::size_t nesting = 1;
      std::size_t j = i + 2;
      while (nesting > 0 && j < size) {
        if (text[j] == '\n') {
          marks.Feed(false);
        } else if (text[j] == '/' && j + 1 < size && text[j + 1] == '*') {
          ++nesting;
          ++j;
        } else if (text[j] == '*' && j + 1 < size && text[j + 1] == '/') {
          --nesting;
          ++j;
        }
        ++j;
      }
      if (nesting > 0) {
        marks.LoseFooting(line);
        return;
      }
      i = j;
    } else {
      ++i;
    }
  }
}

void ReadJavaScript(std::string_view text, Reading& reading) {
  Marks marks(text, reading);
  const std::size_t size = text.size();
  std::array<JsFrame, MAX_DEPTH> stack{};
  std::size_t depth = 0;
  bool regexAllowed = true;  // whether an expression may begin here
  bool afterDot = false;     // a word after `.` is a property, never a keyword
  const auto push = [&](JsKind kind) {
    if (depth == MAX_DEPTH) {
      return false;
    }
    stack[depth++] = JsFrame{kind, 0, marks.Line()};
    return true;
  };
  const auto fail = [&](std::size_t line) { marks.LoseFooting(depth > 0 ? stack[0].line : line); };
  std::size_t i = 0;
  if (text.substr(0, 2) == "#!") {
    i = LineEnd(text, 0);
  }
  while (i < size) {
    const char c = text[i];
    const std::size_t line = marks.Line();
    if (depth > 0 && stack[depth - 1].kind == JsKind::Template) {
      if (c == '`') {
        --depth;
        regexAllowed = false;
        ++i;
      } else if (c == '$' && i + 1 < size && text[i + 1] == '{') {
        if (!push(JsKind::Hole)) {
          break;
        }
        regexAllowed = true;
        i += 2;
      } else {
        if (c == '\\' && i + 1 < size && text[i + 1] != '\n') {
          ++i;
        }
        if (c == '\n') {
          marks.Feed(true);
        }
        ++i;
      }
      continue;
    }
    if (c == '\n') {
      marks.Feed(false);
      ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
      continue;
    }
    const bool dotBefore = afterDot;
    afterDot = c == '.';
    if (IsWord(c)) {
      const std::size_t start = i;
      const bool number = IsDigit(c);
      while (i < size && (IsWord(text[i]) || (number && text[i] == '.'))) {
        ++i;
      }
      regexAllowed = !number && !dotBefore && StartsExpression(text.substr(start, i - start));
      continue;
    }
    bool open = false;
    if (c == '\'' || c == '"') {
      i = ScanJsQuoted(text, i, marks, open);
      regexAllowed = false;
    } else if (c == '`') {
      if (!push(JsKind::Template)) {
        break;
      }
      ++i;
    } else if (c == '/' && i + 1 < size && text[i + 1] == '/') {
      i = LineEnd(text, i);
    } else if (c == '/' && i + 1 < size && text[i + 1] == '*') {
      const std::size_t close = text.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? size : close + 2;
      for (std::size_t j = i; j < end; ++j) {
        if (text[j] == '\n') {
          marks.Feed(false);
        }
      }
      open = close == std::string_view::npos;
      i = end;
    } else if (c == '/' && regexAllowed) {
      i = ScanRegex(text, i);
      regexAllowed = false;
    } else if (c == '}' && depth > 0 && stack[depth - 1].braces == 0) {
      --depth;  // back in the template
      ++i;
    } else {
      if (depth > 0 && c == '{') {
        ++stack[depth - 1].braces;
      }
      if (depth > 0 && c == '}') {
        --stack[depth - 1].braces;
      }
      const bool twice = (c == '+' || c == '-') && i + 1 < size && text[i + 1] == c;
      // After a value a `/` divides; after any other punctuator it starts an expression.
      regexAllowed = !(c == ')' || c == ']' || twice);
      i += twice ? 2 : 1;
    }
    if (open) {
      fail(line);
      return;
    }
  }
  if (depth > 0) {
    fail(0);
  }
}

}  // namespace kvconvert::lang
