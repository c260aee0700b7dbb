// The readers of the languages with here-documents: shell, Perl, Ruby and PHP. Each reads the
// text in one pass, following the language's quoting closely enough to know, at each line's start,
// whether the line is inside a here-document, a string or some other text whose blanks are data.
// Where a reader cannot tell, it protects: a line left alone wrongly only keeps its old blanks,
// while a string's line laid out anew changes what the program does.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsIdentStart(char c) { return IsAlpha(c) || c == '_'; }

bool IsWordChar(char c) { return IsIdentStart(c) || IsDigit(c); }

// The closing delimiter of a quote that opened with `open`: brackets pair, other bytes close
// themselves.
char Closer(char open) {
  switch (open) {
    case '(':
      return ')';
    case '[':
      return ']';
    case '{':
      return '}';
    case '<':
      return '>';
    default:
      return open;
  }
}

std::string_view StripLeadingBlanks(std::string_view line) {
  std::size_t k = 0;
  while (k < line.size() && IsBlank(line[k])) {
    ++k;
  }
  return line.substr(k);
}

// Whether `line` (without its feed) is `word`, or `word` then the carriage return of a CRLF file.
bool IsWordLine(std::string_view line, std::string_view word) {
  if (!line.empty() && line.back() == '\r' && line.size() == word.size() + 1) {
    line.remove_suffix(1);
  }
  return line == word;
}

// The cursor of a reader: the byte read next and the line that holds it.
struct Scan {
  std::string_view text;
  std::vector<Reason>& lines;
  std::size_t i = 0;
  std::size_t line = 0;

  bool More() const { return i < text.size(); }
  // The byte at `k`, or a NUL past the end (callers never take a NUL for a delimiter).
  char At(std::size_t k) const { return k < text.size() ? text[k] : '\0'; }
  bool Has(std::size_t k, char c) const { return k < text.size() && text[k] == c; }
  std::size_t LineEnd(std::size_t from) const {
    const std::size_t feed = text.find('\n', from);
    return feed == std::string_view::npos ? text.size() : feed;
  }
  // Steps over the line feed at the cursor.
  void NextLine() {
    ++i;
    ++line;
  }
  void Mark(Reason reason) {
    if (line < lines.size()) {
      lines[line] = reason;
    }
  }
  // Every line from `first` on is `reason`; the scan is over.
  void MarkFrom(std::size_t first, Reason reason) {
    for (std::size_t k = first; k < lines.size(); ++k) {
      lines[k] = reason;
    }
    i = text.size();
  }
  // Steps over a backslash and the byte it escapes. A line feed is left for the caller to step
  // over, so that every line's start is seen.
  void Escape() { i += Has(i + 1, '\n') || i + 1 >= text.size() ? 1 : 2; }
};

// Marks the lines from the cursor on as `reason`, through the first one (its text without the
// line feed) that `ends` accepts; the cursor is then at the start of the line after it. False when
// the text ends first.
template <typename Ends>
bool MarkThrough(Scan& s, Reason reason, Ends&& ends) {
  while (s.More()) {
    const std::size_t end = s.LineEnd(s.i);
    const std::string_view content = s.text.substr(s.i, end - s.i);
    s.Mark(reason);
    const bool last = ends(content);
    s.i = end;
    if (s.More()) {
      s.NextLine();
    }
    if (last) {
      return true;
    }
  }
  return false;
}

// A here-document whose body starts at the next line break.
struct Pending {
  std::string_view word;  // the terminator, its quotes removed
  std::size_t line = 0;   // the line holding the operator
  bool indented = false;  // the terminator may be indented (shell's <<- strips tabs only)
  bool quoted = false;    // no expansion in the body (shell: no backslash-newline either)
};

// ---------------------------------------------------------------------------------------------
// Shell. The frames follow the quoting of the POSIX shell and of bash, ksh and zsh, which agree on
// everything that decides where a here-document's body or a string's text lies.

enum class ShKind : std::uint8_t {
  Code,          // the script's own commands
  Subst,         // $( ... )
  Backtick,      // ` ... `
  Arith,         // $(( ... )) or (( ... ))
  ArithBracket,  // $[ ... ]
  Single,        // ' ... '
  Double,        // " ... "
  DollarSingle,  // $' ... '
  Param,         // ${ ... }
};

struct ShFrame {
  ShKind kind = ShKind::Code;
  std::size_t line = 0;   // where it opened
  std::size_t depth = 0;  // parentheses (or brackets) open inside it
  std::size_t cases = 0;  // case commands open: their patterns' ) closes no $(
  bool command = true;    // the next word is a command's first, where keywords count
  bool word = true;       // at a word's start, where # begins a comment
  bool let = false;       // in a let command's arguments: << is a shift
  bool quoted = false;    // Param inside double quotes: ' is a plain byte there
};

bool IsShellCode(ShKind kind) {
  return kind == ShKind::Code || kind == ShKind::Subst || kind == ShKind::Backtick;
}

Reason ShellLineReason(ShKind kind) {
  switch (kind) {
    case ShKind::Single:
    case ShKind::Double:
    case ShKind::DollarSingle:
    case ShKind::Param:
      return Reason::String;
    case ShKind::Code:
    case ShKind::Subst:
    case ShKind::Backtick:
    case ShKind::Arith:
    case ShKind::ArithBracket:
      break;
  }
  return Reason::None;
}

// The bytes that end an unquoted word.
bool IsShellBreak(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case ';':
    case '&':
    case '|':
    case '<':
    case '>':
    case '(':
    case ')':
      return true;
    default:
      return false;
  }
}

// Whether `word` is one of `words`.
template <std::size_t N>
bool OneOf(std::string_view word, const std::string_view (&words)[N]) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

// Reserved words after which the next word still starts a command.
bool KeepsCommand(std::string_view word) {
  constexpr std::string_view WORDS[] = {"if",    "then",  "else", "elif", "do",
                                        "while", "until", "time", "fi",   "done"};
  return OneOf(word, WORDS);
}

struct ShellReader {
  Scan s;
  std::vector<ShFrame> frames;
  std::vector<Pending> pending;
  // The words of the pending here-documents that had quotes or backslashes, unquoted; such a
  // word's view is set from here once the line is read, when the buffer no longer grows.
  std::string words;
  struct Span {
    std::size_t from = 0;
    std::size_t size = 0;
    bool used = false;
  };
  std::vector<Span> unquoted;  // one a pending here-document

  void Push(ShKind kind, std::size_t skip) {
    ShFrame frame;
    frame.kind = kind;
    frame.line = s.line;
    frame.quoted =
        !frames.empty() && (frames.back().kind == ShKind::Double ||
                            (frames.back().kind == ShKind::Param && frames.back().quoted));
    frames.back().word = false;
    frames.back().command = false;
    frames.push_back(frame);
    s.i += skip;
  }

  void Pop(std::size_t skip) {
    frames.pop_back();
    frames.back().word = false;
    s.i += skip;
  }

  // At a `$`: the expansion it opens, if any. `code` where $'...' and $"..." are quotes.
  void Dollar(bool code) {
    const char next = s.At(s.i + 1);
    if (next == '(') {
      if (s.Has(s.i + 2, '(')) {
        Push(ShKind::Arith, 3);
      } else {
        Push(ShKind::Subst, 2);
      }
    } else if (next == '{') {
      Push(ShKind::Param, 2);
    } else if (next == '[') {
      Push(ShKind::ArithBracket, 2);
    } else if (code && next == '\'') {
      Push(ShKind::DollarSingle, 2);
    } else if (code && next == '"') {
      Push(ShKind::Double, 2);
    } else {
      // $# and $$ are parameters: the # after a $ starts no comment.
      frames.back().word = false;
      frames.back().command = false;
      s.i += (next == '#' || next == '$') ? 2 : 1;
    }
  }

  // At `<<` (not `<<<`) in commands: the here-document's word, queued for the next line break.
  // False when the word cannot be read; the rest of the text is then unreadable.
  bool HereDocument() {
    std::size_t j = s.i + 2;
    Pending doc;
    doc.line = s.line;
    if (s.Has(j, '-')) {
      doc.indented = true;
      ++j;
    }
    while (IsBlank(s.At(j))) {
      ++j;
    }
    const std::size_t start = j;
    bool plain = true;  // no quote or backslash: the word is the text itself
    while (j < s.text.size() && !IsShellBreak(s.text[j])) {
      const char c = s.text[j];
      if (c == '\'' || c == '"' || c == '\\') {
        plain = false;
      }
      if (c == '\'') {
        const std::size_t close = s.text.find('\'', j + 1);
        if (close == std::string_view::npos || s.text.find('\n', j) < close) {
          return false;
        }
        j = close + 1;
      } else if (c == '"') {
        ++j;
        while (j < s.text.size() && s.text[j] != '"') {
          if (s.text[j] == '\n') {
            return false;
          }
          j += s.text[j] == '\\' && j + 1 < s.text.size() && s.text[j + 1] != '\n' ? 2 : 1;
        }
        if (j >= s.text.size()) {
          return false;
        }
        ++j;
      } else if (c == '\\') {
        if (j + 1 >= s.text.size() || s.text[j + 1] == '\n') {
          return false;
        }
        j += 2;
      } else {
        ++j;
      }
    }
    if (j == start) {
      return false;
    }
    doc.quoted = !plain;
    if (plain) {
      doc.word = s.text.substr(start, j - start);
      unquoted.push_back({});
    } else {
      const std::size_t from = words.size();
      for (std::size_t k = start; k < j;) {
        const char c = s.text[k];
        if (c == '\'') {
          const std::size_t close = s.text.find('\'', k + 1);
          words.append(s.text.substr(k + 1, close - k - 1));
          k = close + 1;
        } else if (c == '"') {
          for (++k; s.text[k] != '"'; ++k) {
            if (s.text[k] == '\\') {
              const char e = s.text[k + 1];
              if (e == '$' || e == '`' || e == '"' || e == '\\') {
                ++k;
              }
            }
            words.push_back(s.text[k]);
          }
          ++k;
        } else if (c == '\\') {
          words.push_back(s.text[k + 1]);
          k += 2;
        } else {
          words.push_back(c);
          ++k;
        }
      }
      unquoted.push_back({from, words.size() - from, true});
    }
    pending.push_back(doc);
    s.i = j;
    frames.back().word = false;
    return true;
  }

  // After a line break in commands: the bodies of the here-documents queued on the line before,
  // in order. False when one never ends.
  bool Bodies() {
    for (std::size_t n = 0; n < pending.size(); ++n) {
      Pending& doc = pending[n];
      if (unquoted[n].used) {
        doc.word = std::string_view(words).substr(unquoted[n].from, unquoted[n].size);
      }
      bool continued = false;
      const bool ended = MarkThrough(s, Reason::HereDocument, [&](std::string_view line) {
        std::string_view bare = line;
        if (doc.indented) {
          std::size_t k = 0;
          while (k < bare.size() && bare[k] == '\t') {
            ++k;
          }
          bare.remove_prefix(k);
        }
        const bool last = !continued && bare == doc.word;
        // Where the body is expanded, a backslash before the line feed joins the next line to
        // this one, and that line is then no terminator.
        std::size_t backslashes = 0;
        while (backslashes < line.size() && line[line.size() - 1 - backslashes] == '\\') {
          ++backslashes;
        }
        continued = !doc.quoted && backslashes % 2 == 1;
        return last;
      });
      if (!ended) {
        s.MarkFrom(doc.line, Reason::Unreadable);
        return false;
      }
    }
    pending.clear();
    unquoted.clear();
    words.clear();
    return true;
  }

  // A word of letters at a word's start: the keywords that change how ) and << read.
  void Word() {
    ShFrame& f = frames.back();
    std::size_t j = s.i;
    while (j < s.text.size() && IsWordChar(s.text[j])) {
      ++j;
    }
    const std::string_view word = s.text.substr(s.i, j - s.i);
    const bool whole = j >= s.text.size() || IsShellBreak(s.text[j]);
    const bool command = f.command;
    f.command = false;
    f.word = false;
    s.i = j;
    if (!command || !whole) {
      return;
    }
    if (word == "case") {
      ++f.cases;
    } else if (word == "esac") {
      if (f.cases > 0) {
        --f.cases;
      }
    } else if (word == "let") {
      f.let = true;
    } else if (KeepsCommand(word)) {
      f.command = true;
    }
  }

  void Commands(char c) {
    ShFrame& f = frames.back();
    switch (c) {
      case '\\':
        f.word = false;
        f.command = false;
        s.Escape();
        return;
      case ' ':
      case '\t':
        f.word = true;
        ++s.i;
        return;
      case '\'':
        Push(ShKind::Single, 1);
        return;
      case '"':
        Push(ShKind::Double, 1);
        return;
      case '`':
        if (f.kind == ShKind::Backtick) {
          Pop(1);
        } else {
          Push(ShKind::Backtick, 1);
        }
        return;
      case '$':
        Dollar(true);
        return;
      case '#':
        if (!f.word) {
          ++s.i;
          return;
        }
        // A comment, to the line's end; inside backticks the closing backtick ends it too.
        while (s.More() && s.text[s.i] != '\n' &&
               !(f.kind == ShKind::Backtick && s.text[s.i] == '`')) {
          ++s.i;
        }
        return;
      case '(':
        if (f.word && s.Has(s.i + 1, '(')) {
          Push(ShKind::Arith, 2);
          return;
        }
        ++f.depth;
        f.word = f.command = true;
        ++s.i;
        return;
      case ')':
        ++s.i;
        if (f.depth > 0) {
          --f.depth;
        } else if (f.kind == ShKind::Subst && f.cases == 0) {
          Pop(0);
          return;
        }
        f.word = f.command = true;
        return;
      case ';':
      case '&':
      case '|':
        f.word = f.command = true;
        f.let = false;
        ++s.i;
        return;
      case '<':
        if (s.Has(s.i + 1, '<')) {
          if (s.Has(s.i + 2, '<')) {
            s.i += 3;  // a here-string
          } else if (f.let) {
            s.i += 2;  // let's arguments are arithmetic
          } else if (!HereDocument()) {
            s.MarkFrom(s.line, Reason::Unreadable);
            return;
          }
          f.word = true;
          return;
        }
        f.word = true;
        ++s.i;
        return;
      case '>':
        f.word = true;
        ++s.i;
        return;
      default:
        break;
    }
    if (f.word && IsIdentStart(c)) {
      Word();
      return;
    }
    // `{` and `!` alone keep the command's start: `{ case ...`.
    f.command =
        (c == '{' || c == '!') && (s.i + 1 >= s.text.size() || IsShellBreak(s.text[s.i + 1]));
    f.word = false;
    ++s.i;
  }

  void Arithmetic(char c) {
    ShFrame& f = frames.back();
    const char open = f.kind == ShKind::Arith ? '(' : '[';
    const char close = f.kind == ShKind::Arith ? ')' : ']';
    if (c == open) {
      ++f.depth;
      ++s.i;
    } else if (c == close) {
      if (f.depth > 0) {
        --f.depth;
        ++s.i;
      } else {
        Pop(f.kind == ShKind::Arith && s.Has(s.i + 1, ')') ? 2 : 1);
      }
    } else if (c == '\\') {
      s.Escape();
    } else if (c == '\'') {
      Push(ShKind::Single, 1);
    } else if (c == '"') {
      Push(ShKind::Double, 1);
    } else if (c == '`') {
      Push(ShKind::Backtick, 1);
    } else if (c == '$') {
      Dollar(false);
    } else {
      ++s.i;
    }
  }

  void Quoted(char c) {
    const ShFrame& f = frames.back();
    switch (f.kind) {
      case ShKind::Single:
        if (c == '\'') {
          Pop(1);
        } else {
          ++s.i;
        }
        return;
      case ShKind::DollarSingle:
        if (c == '\\') {
          s.Escape();
        } else if (c == '\'') {
          Pop(1);
        } else {
          ++s.i;
        }
        return;
      case ShKind::Double:
        if (c == '\\') {
          s.Escape();
        } else if (c == '"') {
          Pop(1);
        } else if (c == '$') {
          Dollar(false);
        } else if (c == '`') {
          Push(ShKind::Backtick, 1);
        } else {
          ++s.i;
        }
        return;
      default:  // Param
        if (c == '\\') {
          s.Escape();
        } else if (c == '}') {
          Pop(1);
        } else if (c == '\'' && !f.quoted) {
          Push(ShKind::Single, 1);
        } else if (c == '"') {
          Push(ShKind::Double, 1);
        } else if (c == '$') {
          Dollar(!f.quoted);
        } else if (c == '`') {
          Push(ShKind::Backtick, 1);
        } else {
          ++s.i;
        }
        return;
    }
  }

  void Run() {
    frames.push_back(ShFrame{});
    bool escapedFeed = false;  // the line feed at the cursor follows a backslash
    while (s.More()) {
      const char c = s.text[s.i];
      if (c == '\n') {
        ShFrame& f = frames.back();
        const bool token = !escapedFeed && IsShellCode(f.kind);
        escapedFeed = false;
        s.NextLine();
        if (token) {
          f.word = f.command = true;
          f.let = false;
          if (!pending.empty() && !Bodies()) {
            return;
          }
        }
        s.Mark(ShellLineReason(frames.back().kind));
        continue;
      }
      escapedFeed = c == '\\' && s.Has(s.i + 1, '\n') && frames.back().kind != ShKind::Single;
      const ShKind kind = frames.back().kind;
      if (IsShellCode(kind)) {
        Commands(c);
      } else if (kind == ShKind::Arith || kind == ShKind::ArithBracket) {
        Arithmetic(c);
      } else {
        Quoted(c);
      }
    }
    if (!pending.empty()) {
      s.MarkFrom(pending.front().line, Reason::Unreadable);
    } else if (frames.size() > 1) {
      s.MarkFrom(frames[1].line, Reason::Unreadable);
    }
  }
};

// The bodies of `pending`, in order, after a line break: each through the line that is its word
// (after leading blanks where it may be indented). False when one never ends.
bool ReadBodies(Scan& s, std::vector<Pending>& pending) {
  for (const Pending& doc : pending) {
    const bool ended = MarkThrough(s, Reason::HereDocument, [&](std::string_view line) {
      return IsWordLine(doc.indented ? StripLeadingBlanks(line) : line, doc.word);
    });
    if (!ended) {
      s.MarkFrom(doc.line, Reason::Unreadable);
      return false;
    }
  }
  pending.clear();
  return true;
}

// ---------------------------------------------------------------------------------------------
// Perl. Perl finds the end of a string or quote-like operator before it reads what is inside, so
// one level of quoting is all there is. Whether `/` opens a pattern or divides hangs on what came
// before, as Perl's own tokenizer guesses it.

struct PerlQuote {
  char open = 0;
  char close = 0;
  std::size_t depth = 0;  // nested brackets of a bracket delimiter
  int parts = 0;          // left to read: s, tr and y have two
  bool between = false;   // between the bracketed parts of s{}{}: the second's opener is next
  bool flags = false;     // letters after the end are its modifiers (m//x), no word
  std::size_t line = 0;
};

// Words after which a term is expected: `/` there opens a pattern.
bool PerlTakesTerm(std::string_view word) {
  constexpr std::string_view WORDS[] = {
      "if",   "unless",  "while", "until",  "and",     "or",   "not",     "xor",  "return", "split",
      "grep", "map",     "join",  "push",   "unshift", "when", "lt",      "gt",   "le",     "ge",
      "eq",   "ne",      "cmp",   "x",      "print",   "say",  "die",     "warn", "elsif",  "else",
      "do",   "defined", "ref",   "scalar", "lc",      "uc",   "foreach", "for"};
  return OneOf(word, WORDS);
}

bool IsPerlQuoteWord(std::string_view word) {
  return word == "q" || word == "qq" || word == "qw" || word == "qx" || word == "m" ||
         word == "qr" || word == "s" || word == "tr" || word == "y";
}

struct PerlReader {
  Scan s;
  std::vector<Pending> pending;
  PerlQuote quote;
  bool inQuote = false;
  bool term = true;  // a term is expected next, not an operator

  void Open(char open, std::size_t skip, int parts, bool flags) {
    quote = PerlQuote{};
    quote.open = open;
    quote.close = Closer(open);
    quote.parts = parts;
    quote.flags = flags;
    quote.line = s.line;
    inQuote = true;
    s.i += skip;
  }

  void InQuote(char c) {
    if (quote.between) {
      if (c == '#') {
        s.i = s.LineEnd(s.i);
      } else if (IsBlank(c) || c == '\r') {
        ++s.i;
      } else {
        quote.open = c;
        quote.close = Closer(c);
        quote.between = false;
        ++s.i;
      }
      return;
    }
    if (c == '\\') {
      s.Escape();
    } else if (quote.open != quote.close && c == quote.open) {
      ++quote.depth;
      ++s.i;
    } else if (c == quote.close) {
      ++s.i;
      if (quote.depth > 0) {
        --quote.depth;
      } else if (--quote.parts > 0) {
        // s/a/b/ goes on with the same delimiter; s{a}{b} opens the second part anew.
        quote.between = quote.open != quote.close;
      } else {
        inQuote = false;
        term = false;
        if (quote.flags) {
          while (s.More() && IsAlpha(s.text[s.i])) {
            ++s.i;
          }
        }
      }
    } else {
      ++s.i;
    }
  }

  // Reads the identifier (with :: parts) at the cursor, if any.
  void Name() {
    while (s.More() && (IsWordChar(s.text[s.i]) || (s.text[s.i] == ':' && s.Has(s.i + 1, ':')))) {
      s.i += s.text[s.i] == ':' ? 2 : 1;
    }
  }

  // At `<<`: a here-document, or a shift. Forms: <<"EOF", <<'EOF', <<`EOF`, <<EOF, <<\EOF, and
  // each with ~ (indented terminator), and a quoted word after blanks. False when a quoted word
  // does not close on its line.
  bool Shift() {
    std::size_t j = s.i + 2;
    Pending doc;
    doc.line = s.line;
    if (s.Has(j, '~')) {
      doc.indented = true;
      ++j;
    }
    std::size_t k = j;
    while (IsBlank(s.At(k))) {
      ++k;
    }
    const char c = s.At(k);
    if (c == '"' || c == '\'' || c == '`') {
      const std::size_t end = s.LineEnd(k);
      const std::size_t close = s.text.substr(0, end).find(c, k + 1);
      if (close == std::string_view::npos) {
        return false;
      }
      doc.word = s.text.substr(k + 1, close - k - 1);
      s.i = close + 1;
    } else if (k == j && (IsIdentStart(c) || (c == '\\' && IsIdentStart(s.At(k + 1))))) {
      const std::size_t from = c == '\\' ? k + 1 : k;
      std::size_t end = from;
      while (end < s.text.size() && IsWordChar(s.text[end])) {
        ++end;
      }
      doc.word = s.text.substr(from, end - from);
      s.i = end;
    } else {
      s.i += s.Has(s.i + 2, '=') ? 3 : 2;
      term = true;
      return true;
    }
    pending.push_back(doc);
    term = false;
    return true;
  }

  // A bareword at the cursor: a quote-like operator, the data section's start, or a name.
  void Word() {
    const std::size_t start = s.i;
    Name();
    const std::string_view word = s.text.substr(start, s.i - start);
    if (word == "__END__" || word == "__DATA__") {
      s.MarkFrom(s.line, Reason::DataSection);
      return;
    }
    if (word == "sub" || word == "package" || word == "format") {
      // The name that follows is no operator: sub s { ... }.
      while (IsBlank(s.At(s.i))) {
        ++s.i;
      }
      Name();
      term = true;
      return;
    }
    if (IsPerlQuoteWord(word)) {
      std::size_t k = s.i;
      while (IsBlank(s.At(k))) {
        ++k;
      }
      const char d = s.At(k);
      // Perl takes any other byte for the delimiter, `,` and `)` included, except in a
      // hash key ({s}) and before a fat comma (s => 1).
      const bool delimiter = k < s.text.size() && !IsWordChar(d) && !IsBlank(d) && d != '\n' &&
                             d != '\r' && d != '}' && !(d == '#' && k > s.i) &&
                             !(d == '=' && s.Has(k + 1, '>'));
      if (delimiter) {
        const bool two = word == "s" || word == "tr" || word == "y";
        Open(d, k + 1 - s.i, two ? 2 : 1, two || word == "m" || word == "qr");
        return;
      }
    }
    term = PerlTakesTerm(word);
  }

  // At a line's start in code: POD, through its =cut line, and a format's picture lines through
  // the lone dot. False when the scan is over.
  bool LineStart() {
    while (s.More()) {
      if (s.text[s.i] == '=' && IsAlpha(s.At(s.i + 1))) {
        const bool ended = MarkThrough(s, Reason::Pod, [](std::string_view line) {
          return line.substr(0, 4) == "=cut" && (line.size() == 4 || !IsWordChar(line[4]));
        });
        if (!ended) {
          return false;
        }
        continue;
      }
      // format NAME =
      std::size_t word = s.i;
      while (IsBlank(s.At(word))) {
        ++word;
      }
      if (!s.Has(word, 'f')) {
        return true;
      }
      const std::string_view line = s.text.substr(word, s.LineEnd(word) - word);
      if (line.substr(0, 6) == "format" && (line.size() == 6 || !IsWordChar(line[6]))) {
        std::size_t k = 6;
        while (k < line.size() && (IsBlank(line[k]) || IsWordChar(line[k]) || line[k] == ':')) {
          ++k;
        }
        if (k < line.size() && line[k] == '=') {
          ++k;
          while (k < line.size() && (IsBlank(line[k]) || line[k] == '\r')) {
            ++k;
          }
          if (k == line.size()) {
            const std::size_t first = s.line;
            s.i = s.LineEnd(s.i);
            bool ended = false;
            if (s.More()) {
              s.NextLine();
              ended = MarkThrough(s, Reason::String,
                                  [](std::string_view l) { return IsWordLine(l, "."); });
            }
            if (!ended) {
              s.MarkFrom(first, Reason::Unreadable);
              return false;
            }
            continue;
          }
        }
      }
      return true;
    }
    return false;
  }

  void Code(char c) {
    switch (c) {
      case '#':
        s.i = s.LineEnd(s.i);
        return;
      case '\'':
      case '"':
      case '`':
        Open(c, 1, 1, false);
        return;
      case '$':
        ++s.i;
        if (s.Has(s.i, '#')) {
          ++s.i;  // $#array, $#{...}, $#$ref: no comment
        } else if (s.Has(s.i, '^')) {
          s.i += 2;
        } else if (s.Has(s.i, '$')) {
          while (s.Has(s.i, '$')) {
            ++s.i;
          }
        } else if (s.More() && !IsWordChar(s.text[s.i]) && s.text[s.i] != '{' &&
                   s.text[s.i] != ':' && !IsBlank(s.text[s.i]) && s.text[s.i] != '\n') {
          ++s.i;  // a punctuation variable: $' $" $/ $; ...
        }
        Name();
        term = false;
        return;
      case '@':
        ++s.i;
        while (s.Has(s.i, '$')) {
          ++s.i;
        }
        Name();
        term = false;
        return;
      case '%':
        ++s.i;
        if (term) {
          while (s.Has(s.i, '$')) {
            ++s.i;
          }
          Name();
          term = false;
        }
        return;
      case '&':
        ++s.i;
        if (s.Has(s.i, '&')) {
          ++s.i;
        } else {
          Name();  // &name: a call, no operator
        }
        term = true;
        return;
      case '/':
        if (term) {
          Open('/', 1, 1, true);
          return;
        }
        s.i += s.Has(s.i + 1, '/') ? 2 : 1;
        term = true;
        return;
      case '<':
        if (s.Has(s.i + 1, '<')) {
          if (!Shift()) {
            s.MarkFrom(s.line, Reason::Unreadable);
          }
          return;
        }
        ++s.i;
        term = true;
        return;
      case '-':
        if (s.Has(s.i + 1, '>')) {
          s.i += 2;
          if (IsIdentStart(s.At(s.i))) {
            Name();  // a method: no operator
            term = false;
          } else {
            term = true;
          }
          return;
        }
        // A file test (-s $file, -e) is no operator s or y.
        s.i += IsAlpha(s.At(s.i + 1)) && !IsWordChar(s.At(s.i + 2)) ? 2 : 1;
        term = true;
        return;
      case ')':
      case ']':
      case '}':
        ++s.i;
        term = false;
        return;
      case ' ':
      case '\t':
      case '\r':
        ++s.i;
        return;
      default:
        break;
    }
    if (IsDigit(c)) {
      while (s.More() && (IsWordChar(s.text[s.i]) || s.text[s.i] == '.')) {
        ++s.i;
      }
      term = false;
    } else if (IsIdentStart(c)) {
      Word();
    } else {
      ++s.i;
      term = true;
    }
  }

  void Run() {
    if (!LineStart()) {
      return;
    }
    while (s.More()) {
      const char c = s.text[s.i];
      if (c == '\n') {
        s.NextLine();
        if (!pending.empty() && !ReadBodies(s, pending)) {
          return;
        }
        if (inQuote) {
          s.Mark(Reason::String);
        } else if (!LineStart()) {
          return;
        }
        continue;
      }
      if (inQuote) {
        InQuote(c);
      } else {
        Code(c);
      }
    }
    if (!pending.empty()) {
      s.MarkFrom(pending.front().line, Reason::Unreadable);
    } else if (inQuote) {
      s.MarkFrom(quote.line, Reason::Unreadable);
    }
  }
};

// ---------------------------------------------------------------------------------------------
// Ruby. Strings nest: "#{...}" holds code, strings in it included. A literal that opens with `/`,
// `%` or `<<` after a method's name and a blank is read as Ruby reads a command's argument.

struct RbFrame {
  bool code = true;
  char open = 0;  // a string's delimiters
  char close = 0;
  bool interpolates = false;
  bool flags = false;     // a pattern: letters after its end are its options (/x/i)
  std::size_t depth = 0;  // nested brackets (a string) or braces (code)
  std::size_t line = 0;
};

bool RubyTakesTerm(std::string_view word) {
  constexpr std::string_view WORDS[] = {
      "if",     "unless", "while", "until", "and",  "or",    "not",   "return", "when",
      "in",     "case",   "then",  "do",    "else", "elsif", "yield", "begin",  "rescue",
      "ensure", "raise",  "puts",  "print", "p",    "break", "next",  "redo",   "require"};
  return OneOf(word, WORDS);
}

struct RubyReader {
  Scan s;
  std::vector<RbFrame> frames;
  std::vector<Pending> pending;
  bool term = true;   // a term is expected next
  bool name = false;  // the token before was a method's or variable's name

  void Open(char open, std::size_t skip, bool interpolates) {
    RbFrame frame;
    frame.code = false;
    frame.open = open;
    frame.close = Closer(open);
    frame.interpolates = interpolates;
    frame.line = s.line;
    frames.push_back(frame);
    s.i += skip;
  }

  // Whether the byte at the cursor opens a literal as a command's first argument: `puts /x/`,
  // `p %w[a]`, `foo <<~EOS`; but `x / 2`, `x /= 2` and `a << b` are operators.
  bool Argument(std::size_t after, bool afterName) const {
    return afterName && s.i > 0 && IsBlank(s.text[s.i - 1]) && after < s.text.size() &&
           !IsBlank(s.text[after]) && s.text[after] != '=' && s.text[after] != '\n';
  }

  // At `<<`: a here-document (<<~ID, <<-ID, <<ID, quoted forms), else the operator.
  void Shift() {
    std::size_t j = s.i + 2;
    Pending doc;
    doc.line = s.line;
    if (term || Argument(j, name)) {
      if (s.Has(j, '~') || s.Has(j, '-')) {
        doc.indented = true;
        ++j;
      }
      const char c = s.At(j);
      if (c == '"' || c == '\'' || c == '`') {
        const std::size_t end = s.LineEnd(j);
        const std::size_t close = s.text.substr(0, end).find(c, j + 1);
        if (close == std::string_view::npos) {
          s.MarkFrom(s.line, Reason::Unreadable);
          return;
        }
        doc.word = s.text.substr(j + 1, close - j - 1);
        s.i = close + 1;
        pending.push_back(doc);
        term = false;
        return;
      }
      if (IsIdentStart(c)) {
        std::size_t end = j;
        while (end < s.text.size() && IsWordChar(s.text[end])) {
          ++end;
        }
        doc.word = s.text.substr(j, end - j);
        s.i = end;
        pending.push_back(doc);
        term = false;
        return;
      }
    }
    s.i += 2;
    term = true;
  }

  // At `%` where a literal may start: %q() %Q[] %w{} %i<> %r|| %x() %s() and %() itself.
  bool Percent() {
    const char kind = s.At(s.i + 1);
    std::size_t open = s.i + 1;
    bool interpolates = true;
    if (kind == 'q' || kind == 'w' || kind == 'i' || kind == 's') {
      interpolates = false;
      ++open;
    } else if (kind == 'Q' || kind == 'W' || kind == 'I' || kind == 'r' || kind == 'x') {
      ++open;
    }
    const char d = s.At(open);
    if (open >= s.text.size() || IsWordChar(d) || IsBlank(d) || d == '\n' || d == '\r' ||
        (open == s.i + 1 && d == '=')) {
      return false;
    }
    Open(d, open + 1 - s.i, interpolates);
    frames.back().flags = kind == 'r';
    return true;
  }

  bool LineStart() {
    if (frames.size() != 1 || !s.More() || (s.text[s.i] != '_' && s.text[s.i] != '=')) {
      return true;
    }
    const std::string_view line = s.text.substr(s.i, s.LineEnd(s.i) - s.i);
    if (IsWordLine(line, "__END__")) {
      s.MarkFrom(s.line, Reason::DataSection);
      return false;
    }
    if (line.substr(0, 6) == "=begin" &&
        (line.size() == 6 || IsBlank(line[6]) || line[6] == '\r')) {
      // A comment: its lines may be laid out, but none of them is code.
      const std::size_t first = s.line;
      const bool ended = MarkThrough(s, Reason::None, [](std::string_view l) {
        return l.substr(0, 4) == "=end" && (l.size() == 4 || IsBlank(l[4]) || l[4] == '\r');
      });
      if (!ended) {
        s.MarkFrom(first, Reason::Unreadable);
        return false;
      }
      return LineStart();
    }
    return true;
  }

  void InString(char c) {
    RbFrame& f = frames.back();
    if (c == '\\') {
      s.Escape();
    } else if (f.interpolates && c == '#' && s.Has(s.i + 1, '{')) {
      RbFrame code;
      code.line = s.line;
      frames.push_back(code);
      s.i += 2;
      term = true;
    } else if (f.open != f.close && c == f.open) {
      ++f.depth;
      ++s.i;
    } else if (c == f.close) {
      ++s.i;
      if (f.depth > 0) {
        --f.depth;
      } else {
        const bool flags = f.flags;
        frames.pop_back();
        term = false;
        name = false;
        if (flags) {
          while (s.More() && IsAlpha(s.text[s.i])) {
            ++s.i;
          }
        }
      }
    } else {
      ++s.i;
    }
  }

  void Code(char c) {
    RbFrame& f = frames.back();
    const bool wasName = name;
    // Only blanks keep it: Argument() asks it of the byte after them.
    name = false;
    switch (c) {
      case ' ':
      case '\t':
      case '\r':
        name = wasName;
        ++s.i;
        return;
      case '#':
        s.i = s.LineEnd(s.i);
        return;
      case '\'':
        Open(c, 1, false);
        return;
      case '"':
      case '`':
        Open(c, 1, true);
        return;
      case ':': {
        const char next = s.At(s.i + 1);
        if (next == ':') {
          s.i += 2;
          term = true;
        } else if (next == '"' || next == '\'') {
          ++s.i;
          Open(next, 1, next == '"');
        } else if (IsIdentStart(next)) {
          ++s.i;
          while (s.More() && IsWordChar(s.text[s.i])) {
            ++s.i;
          }
          term = false;
        } else if ((term || (s.i > 0 && IsBlank(s.text[s.i - 1]))) && next != '\0' &&
                   std::string_view("/%<>`+-*=!~^&|[").find(next) != std::string_view::npos) {
          // An operator's symbol, :/ or :<< or :[]: no literal opens there.
          ++s.i;
          while (s.More() &&
                 std::string_view("/%<>`+-*=!~^&|[]").find(s.text[s.i]) != std::string_view::npos) {
            ++s.i;
          }
          term = false;
        } else {
          ++s.i;
          term = true;
        }
        return;
      }
      case '?': {
        const char next = s.At(s.i + 1);
        if (term && s.i + 1 < s.text.size() && !IsBlank(next) && next != '\n' &&
            (next == '\\' || !IsWordChar(s.At(s.i + 2)))) {
          s.i += next == '\\' ? 3 : 2;  // a character: ?" or ?'
          term = false;
          return;
        }
        ++s.i;
        term = true;
        return;
      }
      case '$':
        ++s.i;
        if (IsIdentStart(s.At(s.i))) {
          while (s.More() && IsWordChar(s.text[s.i])) {
            ++s.i;
          }
        } else if (s.Has(s.i, '-') && IsWordChar(s.At(s.i + 1))) {
          s.i += 2;
        } else if (s.More() && !IsBlank(s.text[s.i]) && s.text[s.i] != '\n') {
          ++s.i;  // $' $" $/ $; ...
        }
        term = false;
        return;
      case '@':
        while (s.Has(s.i, '@')) {
          ++s.i;
        }
        while (s.More() && IsWordChar(s.text[s.i])) {
          ++s.i;
        }
        term = false;
        return;
      case '/':
        if (term || Argument(s.i + 1, wasName)) {
          Open('/', 1, true);
          frames.back().flags = true;
          return;
        }
        ++s.i;
        term = true;
        return;
      case '%':
        if ((term || Argument(s.i + 1, wasName)) && Percent()) {
          return;
        }
        ++s.i;
        term = true;
        return;
      case '<':
        if (s.Has(s.i + 1, '<')) {
          name = wasName;
          Shift();
          name = false;
          return;
        }
        ++s.i;
        term = true;
        return;
      case '{':
        ++f.depth;
        ++s.i;
        term = true;
        return;
      case '}':
        ++s.i;
        if (f.depth > 0) {
          --f.depth;
        } else if (frames.size() > 1) {
          frames.pop_back();  // the end of "#{...}"
          return;
        }
        term = false;
        return;
      case ')':
      case ']':
        ++s.i;
        term = false;
        return;
      default:
        break;
    }
    if (IsDigit(c)) {
      while (s.More() && (IsWordChar(s.text[s.i]) || s.text[s.i] == '.')) {
        ++s.i;
      }
      term = false;
    } else if (IsIdentStart(c) || static_cast<unsigned char>(c) >= 0x80) {
      const std::size_t start = s.i;
      while (s.More() &&
             (IsWordChar(s.text[s.i]) || static_cast<unsigned char>(s.text[s.i]) >= 0x80)) {
        ++s.i;
      }
      if ((s.Has(s.i, '?') || s.Has(s.i, '!')) && !s.Has(s.i + 1, '=')) {
        ++s.i;
      }
      const std::string_view word = s.text.substr(start, s.i - start);
      term = RubyTakesTerm(word);
      name = !term;
    } else {
      ++s.i;
      term = true;
    }
  }

  void Run() {
    frames.push_back(RbFrame{});
    if (!LineStart()) {
      return;
    }
    while (s.More()) {
      const char c = s.text[s.i];
      if (c == '\n') {
        s.NextLine();
        name = false;
        if (!pending.empty() && !ReadBodies(s, pending)) {
          return;
        }
        if (!frames.back().code) {
          s.Mark(Reason::String);
        } else if (!LineStart()) {
          return;
        }
        continue;
      }
      if (frames.back().code) {
        Code(c);
      } else {
        InString(c);
      }
    }
    if (!pending.empty()) {
      s.MarkFrom(pending.front().line, Reason::Unreadable);
    } else if (frames.size() > 1) {
      s.MarkFrom(frames[1].line, Reason::Unreadable);
    }
  }
};

// ---------------------------------------------------------------------------------------------
// PHP. Outside <?php ... ?> the file is text the script prints. Inside, "..." holds code in
// {$...} and ${...}, strings in it included.

bool IsPhpNameChar(char c) { return IsWordChar(c) || static_cast<unsigned char>(c) >= 0x80; }

struct PhpFrame {
  bool code = true;
  char close = 0;  // a string's quote
  bool interpolates = false;
  std::size_t depth = 0;  // braces open in code
  std::size_t line = 0;
};

struct PhpReader {
  Scan s;
  std::vector<PhpFrame> frames;
  std::vector<Pending> pending;
  bool php = false;      // inside <?php ... ?>
  bool comment = false;  // inside /* ... */
  std::size_t commentLine = 0;

  void Open(char quote, bool interpolates) {
    PhpFrame frame;
    frame.code = false;
    frame.close = quote;
    frame.interpolates = interpolates;
    frame.line = s.line;
    frames.push_back(frame);
    ++s.i;
  }

  // The text outside PHP, up to the next <?php or <?=.
  void Text() {
    const std::size_t feed = s.LineEnd(s.i);
    const std::size_t tag = s.text.substr(0, feed).find("<?", s.i);
    if (tag == std::string_view::npos) {
      s.i = feed;
      return;
    }
    s.i = tag + 2;
    if (s.Has(s.i, '=')) {
      ++s.i;
      php = true;
      return;
    }
    const std::string_view word = s.text.substr(s.i, 3);
    if (word.size() == 3 && (word[0] | 0x20) == 'p' && (word[1] | 0x20) == 'h' &&
        (word[2] | 0x20) == 'p' && (s.i + 3 >= s.text.size() || !IsPhpNameChar(s.text[s.i + 3]))) {
      s.i += 3;
      php = true;
    }
  }

  // At `<<<`: a heredoc or nowdoc, its word then a line break; its body is read after the break.
  void Heredoc() {
    std::size_t j = s.i + 3;
    while (IsBlank(s.At(j))) {
      ++j;
    }
    const char quote = s.At(j) == '"' || s.At(j) == '\'' ? s.At(j) : '\0';
    if (quote != '\0') {
      ++j;
    }
    const std::size_t start = j;
    if (j < s.text.size() && !IsDigit(s.text[j])) {
      while (j < s.text.size() && IsPhpNameChar(s.text[j])) {
        ++j;
      }
    }
    Pending doc;
    doc.word = s.text.substr(start, j - start);
    doc.line = s.line;
    doc.indented = true;
    if (quote != '\0') {
      if (!s.Has(j, quote)) {
        doc.word = {};
      }
      ++j;
    }
    if (s.Has(j, '\r')) {
      ++j;
    }
    if (doc.word.empty() || !(s.Has(j, '\n') || j >= s.text.size())) {
      s.i += 3;  // no heredoc: PHP refuses it, and nothing here can be trusted more
      return;
    }
    pending.push_back(doc);
    s.i = j;
  }

  // The body of the heredoc opened on the line before, through its closing word, which may be
  // indented and followed by code on its line: the cursor is left after the word.
  bool Body() {
    const Pending doc = pending.front();
    pending.clear();
    while (s.More()) {
      const std::size_t end = s.LineEnd(s.i);
      const std::string_view line = s.text.substr(s.i, end - s.i);
      s.Mark(Reason::HereDocument);
      const std::string_view bare = StripLeadingBlanks(line);
      if (bare.substr(0, doc.word.size()) == doc.word &&
          (bare.size() == doc.word.size() || !IsPhpNameChar(bare[doc.word.size()]))) {
        s.i += line.size() - bare.size() + doc.word.size();
        return true;
      }
      s.i = end;
      if (s.More()) {
        s.NextLine();
      }
    }
    s.MarkFrom(doc.line, Reason::Unreadable);
    return false;
  }

  void Code(char c) {
    PhpFrame& f = frames.back();
    switch (c) {
      case '?':
        if (s.Has(s.i + 1, '>') && frames.size() == 1) {
          s.i += 2;
          php = false;
          return;
        }
        break;
      case '#':
        if (!s.Has(s.i + 1, '[')) {
          LineComment();
          return;
        }
        break;  // #[ an attribute
      case '/':
        if (s.Has(s.i + 1, '/')) {
          LineComment();
          return;
        }
        if (s.Has(s.i + 1, '*')) {
          comment = true;
          commentLine = s.line;
          s.i += 2;
          return;
        }
        break;
      case '\'':
        Open(c, false);
        return;
      case '"':
      case '`':
        Open(c, true);
        return;
      case '<':
        if (s.Has(s.i + 1, '<') && s.Has(s.i + 2, '<')) {
          Heredoc();
          return;
        }
        break;
      case '{':
        ++f.depth;
        break;
      case '}':
        if (f.depth > 0) {
          --f.depth;
        } else if (frames.size() > 1) {
          frames.pop_back();  // the end of "{$...}"
        }
        break;
      default:
        break;
    }
    ++s.i;
  }

  // To the line's end, or to a ?> that ends PHP first.
  void LineComment() {
    while (s.More() && s.text[s.i] != '\n') {
      if (s.text[s.i] == '?' && s.Has(s.i + 1, '>') && frames.size() == 1) {
        return;
      }
      ++s.i;
    }
  }

  void InString(char c) {
    const PhpFrame& f = frames.back();
    if (c == '\\') {
      s.Escape();
    } else if (c == f.close) {
      frames.pop_back();
      ++s.i;
    } else if (f.interpolates &&
               ((c == '{' && s.Has(s.i + 1, '$')) || (c == '$' && s.Has(s.i + 1, '{')))) {
      PhpFrame code;
      code.line = s.line;
      frames.push_back(code);
      s.i += c == '{' ? 1 : 2;
    } else {
      ++s.i;
    }
  }

  void Run() {
    frames.push_back(PhpFrame{});
    while (s.More()) {
      const char c = s.text[s.i];
      if (c == '\n') {
        s.NextLine();
        if (!pending.empty() && !Body()) {
          return;
        }
        if (php && !comment && !frames.back().code) {
          s.Mark(Reason::String);
        }
        continue;
      }
      if (!php) {
        Text();
      } else if (comment) {
        if (c == '*' && s.Has(s.i + 1, '/')) {
          comment = false;
          s.i += 2;
        } else {
          ++s.i;
        }
      } else if (frames.back().code) {
        Code(c);
      } else {
        InString(c);
      }
    }
    if (!pending.empty()) {
      s.MarkFrom(pending.front().line, Reason::Unreadable);
    } else if (frames.size() > 1) {
      s.MarkFrom(frames[1].line, Reason::Unreadable);
    } else if (comment) {
      s.MarkFrom(commentLine, Reason::Unreadable);
    }
  }
};

}  // namespace

void ReadShell(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
  ShellReader reader{Scan{text, reading.lines}, {}, {}, {}, {}};
  reader.Run();
}

void ReadPerl(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
  PerlReader reader{Scan{text, reading.lines}, {}, {}};
  reader.Run();
}

void ReadRuby(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
  RubyReader reader{Scan{text, reading.lines}, {}, {}};
  reader.Run();
}

void ReadPhp(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
  PhpReader reader{Scan{text, reading.lines}, {}, {}};
  reader.Run();
}

}  // namespace kvconvert::lang
