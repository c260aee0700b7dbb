// Python's reader: which lines start inside a string, and which lines' leading blanks are the
// block structure's indentation; and the check that laid-out indentation reads as the same blocks.
// Both follow Python's own tokenizer, as of 3.12 (an f-string's replacement fields hold any
// code, quotes of the string's own kind included).
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

// Where the scan is: code (the file's own, or an f-string's replacement field), a string's text,
// or a replacement field's format (after its colon). Every frame knows the string it is in, if any.
enum class Kind : std::uint8_t { Code, Text, Format };

struct Frame {
  Kind kind = Kind::Code;
  std::size_t depth = 0;  // brackets open in this code
  char quote = 0;         // 0: the file's own code, in no string
  bool triple = false;
  bool raw = false;
  bool formatted = false;  // f- or t-string: braces hold code
};

bool IsWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c >= 0x80;
}

struct Prefix {
  bool raw = false;
  bool formatted = false;
};

// The kind of the string whose quote is at `quote`, from the letters right before it. Letters
// that are no prefix are a name, and the quote then opens a plain string. "ur" is Python 2's,
// and "t" the template strings of 3.14, read as f-strings.
Prefix ReadPrefix(std::string_view text, std::size_t quote) {
  std::size_t letters = 0;
  while (letters < 3 && letters < quote &&
         IsWordByte(static_cast<unsigned char>(text[quote - 1 - letters]))) {
    ++letters;
  }
  if (letters == 0 || letters == 3) {
    return {};
  }
  unsigned seen = 0;  // one bit a letter: r, b, u, f or t
  for (std::size_t i = quote - letters; i < quote; ++i) {
    unsigned bit = 0;
    switch (text[i] | 0x20) {
      case 'r':
        bit = 1;
        break;
      case 'b':
        bit = 2;
        break;
      case 'u':
        bit = 4;
        break;
      case 'f':
        bit = 8;
        break;
      case 't':
        bit = 16;
        break;
      default:
        return {};
    }
    if ((seen & bit) != 0) {
      return {};
    }
    seen |= bit;
  }
  // Two letters go together only with an r.
  if (letters == 2 && (seen & 1) == 0) {
    return {};
  }
  return {(seen & 1) != 0, (seen & (8 | 16)) != 0};
}

class Scanner {
 public:
  Scanner(std::string_view text, Reading& reading) : text_(text), reading_(reading) {}

  void Run() {
    // A byte order mark is no indentation.
    const std::string_view bom = "\xEF\xBB\xBF";
    pos_ = text_.substr(0, bom.size()) == bom ? bom.size() : 0;
    stack_.push_back(Frame{});
    if (pos_ < text_.size()) {
      BeginLine();
    }
    while (pos_ < text_.size() && !stopped_) {
      switch (stack_.back().kind) {
        case Kind::Code:
          StepCode();
          break;
        case Kind::Text:
        case Kind::Format:
          StepText();
          break;
      }
    }
    if (!stopped_ && stack_.size() > 1) {
      Unreadable(stringLine_);
    }
  }

 private:
  bool At(std::size_t pos, char c) const { return pos < text_.size() && text_[pos] == c; }

  // From `line` on, nothing can be read with confidence.
  void Unreadable(std::size_t line) {
    for (std::size_t i = line; i < reading_.lines.size(); ++i) {
      reading_.lines[i] = Reason::Unreadable;
      reading_.indentation[i] = false;
    }
    stopped_ = true;
  }

  // A carriage return that no line feed follows, which Python reads as a line break that the
  // lines here do not have, or a null byte, which Python refuses.
  bool Strange(char c) const { return c == '\0' || (c == '\r' && !At(pos_ + 1, '\n')); }

  // Past the line feed at pos_, to the start of the next line.
  void NewLine() {
    const Frame& top = stack_.back();
    if (top.kind != Kind::Code && !top.triple && !joined_) {
      Unreadable(stringLine_);  // a one-quote string that the line ends
      return;
    }
    ++line_;
    ++pos_;
    if (pos_ < text_.size()) {
      BeginLine();
    }
  }

  // At the start of line_: inside a string, inside brackets, after a backslash, or the blanks
  // Python measures for the block structure.
  void BeginLine() {
    const bool joined = joined_;
    joined_ = false;
    if (stack_.size() > 1) {
      reading_.lines[line_] = Reason::PythonString;
      return;
    }
    if (joined || stack_.back().depth > 0) {
      return;
    }
    // A backslash among the blanks joins the next line to them. The first one past column 0
    // fixes the indentation there, and Python then takes that column for both of its measures
    // (a tab as 8 and as 1), which agree with the blanks' own only when they hold no tab: such a
    // line is kept as it is, and after one with a tab nothing can be trusted. Backslashes at
    // column 0 leave it to the next line's blanks.
    std::size_t measured = line_;
    bool found = false;
    bool wide = false;  // blanks past column 0 since the last form feed
    bool tab = false;   // a tab among them
    std::size_t p = pos_;
    for (;;) {
      while (p < text_.size() && (text_[p] == ' ' || text_[p] == '\t' || text_[p] == '\f')) {
        if (text_[p] == '\f') {
          wide = false;
          tab = false;
        } else {
          wide = true;
          tab = tab || text_[p] == '\t';
        }
        ++p;
      }
      if (!At(p, '\\')) {
        break;
      }
      std::size_t feed = p + 1;
      if (At(feed, '\r')) {
        ++feed;
      }
      if (!At(feed, '\n')) {
        break;
      }
      if (!found && wide) {
        found = true;
        measured = line_;
        if (tab) {
          Unreadable(measured);
          return;
        }
      }
      p = feed + 1;
      if (p >= text_.size()) {
        pos_ = p;
        return;
      }
      ++line_;
      if (!found) {
        measured = line_;
      }
    }
    pos_ = p;
    // Lines of blanks and comments leave the indentation as it is.
    if (p >= text_.size() || text_[p] == '#' || text_[p] == '\n' || text_[p] == '\r') {
      return;
    }
    reading_.indentation[measured] = true;
    if (found) {
      reading_.lines[measured] = Reason::PythonIndentation;
    }
  }

  // Python refuses f-strings nested 150 deep, and each takes three frames at most; deeper is no
  // Python, and would cost memory for nothing.
  static constexpr std::size_t MAX_FRAMES = 3 * 150 + 1;

  void Push(const Frame& frame) {
    if (stack_.size() >= MAX_FRAMES) {
      Unreadable(stringLine_);
      return;
    }
    stack_.push_back(frame);
  }

  void OpenString() {
    const char quote = text_[pos_];
    const Prefix prefix = ReadPrefix(text_, pos_);
    Frame frame;
    frame.kind = Kind::Text;
    frame.quote = quote;
    frame.raw = prefix.raw;
    frame.formatted = prefix.formatted;
    frame.triple = At(pos_ + 1, quote) && At(pos_ + 2, quote);
    if (stack_.size() == 1) {
      stringLine_ = line_;
    }
    Push(frame);
    pos_ += frame.triple ? 3 : 1;
  }

  void StepCode() {
    Frame& top = stack_.back();
    const char c = text_[pos_];
    switch (c) {
      case '\n':
        NewLine();
        return;
      case '#':
        while (pos_ < text_.size() && text_[pos_] != '\n') {
          if (Strange(text_[pos_])) {
            Unreadable(line_);
            return;
          }
          ++pos_;
        }
        return;
      case '\'':
      case '"':
        OpenString();
        return;
      case '(':
      case '[':
      case '{':
        ++top.depth;
        break;
      case ')':
      case ']':
        if (top.depth > 0) {
          --top.depth;
        }
        break;
      case '}':
        if (top.depth > 0) {
          --top.depth;
        } else if (stack_.size() > 1) {
          stack_.pop_back();  // the replacement field ends
        }
        break;
      case ':':
        if (top.depth == 0 && stack_.size() > 1) {
          Frame format = top;
          format.kind = Kind::Format;
          Push(format);
        }
        break;
      case '\\':
        if (At(pos_ + 1, '\n') || (At(pos_ + 1, '\r') && At(pos_ + 2, '\n'))) {
          joined_ = true;
          pos_ += At(pos_ + 1, '\r') ? 2 : 1;  // to the line feed
          return;
        }
        break;
      case '\r':
      case '\0':
        if (Strange(c)) {
          Unreadable(line_);
          return;
        }
        break;
      default:
        break;
    }
    ++pos_;
  }

  // A string's text, or a field's format, which reads the same but for its quotes and braces.
  void StepText() {
    const Frame& top = stack_.back();
    const bool format = top.kind == Kind::Format;
    const char quote = top.quote;
    const bool braces = top.formatted;
    for (;;) {
      if (pos_ >= text_.size()) {
        return;
      }
      const char c = text_[pos_];
      if (c == '\\' || c == '\n' || c == '\r' || c == '\0' || (c == quote && !format) ||
          (braces && (c == '{' || c == '}'))) {
        break;
      }
      ++pos_;
    }
    const char c = text_[pos_];
    switch (c) {
      case '\n':
        NewLine();
        return;
      case '\r':
      case '\0':
        if (Strange(c)) {
          Unreadable(line_);
          return;
        }
        ++pos_;
        return;
      case '\\':
        Escape(top);
        return;
      case '{':
        if (!format && At(pos_ + 1, '{')) {
          pos_ += 2;
          return;
        }
        {
          Frame field = top;
          field.kind = Kind::Code;
          field.depth = 0;
          Push(field);
        }
        ++pos_;
        return;
      case '}':
        if (format) {
          stack_.pop_back();  // the format
          stack_.pop_back();  // and its replacement field
          ++pos_;
          return;
        }
        pos_ += At(pos_ + 1, '}') ? 2 : 1;
        return;
      default:  // the quote
        if (!top.triple) {
          stack_.pop_back();
          ++pos_;
        } else if (At(pos_ + 1, quote) && At(pos_ + 2, quote)) {
          stack_.pop_back();
          pos_ += 3;
        } else {
          ++pos_;
        }
        return;
    }
  }

  // The backslash at pos_, in a string's text: what it escapes is text, but a brace after it
  // still opens or closes a replacement field, and \N{...} names a character.
  void Escape(const Frame& top) {
    const std::size_t next = pos_ + 1;
    if (next >= text_.size()) {
      pos_ = next;
      return;
    }
    const char c = text_[next];
    if (top.formatted && (c == '{' || c == '}')) {
      pos_ = next;
      return;
    }
    if (top.formatted && !top.raw && c == 'N' && At(next + 1, '{')) {
      std::size_t end = next + 2;
      while (end < text_.size() && text_[end] != '}' && text_[end] != '\n' &&
             text_[end] != top.quote) {
        ++end;
      }
      pos_ = At(end, '}') ? end + 1 : end;
      return;
    }
    if (c == '\n' || (c == '\r' && At(next + 1, '\n'))) {
      joined_ = true;
      pos_ = c == '\r' ? next + 1 : next;  // to the line feed
      return;
    }
    pos_ = c == '\r' || c == '\0' ? next : next + 1;  // a strange byte is met next
  }

  std::string_view text_;
  Reading& reading_;
  std::vector<Frame> stack_;
  std::size_t pos_ = 0;
  std::size_t line_ = 0;
  std::size_t stringLine_ = 0;  // where the outermost open string started
  bool joined_ = false;         // a backslash ends the line
  bool stopped_ = false;
};

// Python's indentation stack, measuring every line twice: with a tab to the next multiple of 8,
// and with a tab as 1. The two must compare the same with the stack, or Python raises TabError.
class Blocks {
 public:
  // The INDENT (1) or DEDENTs (-n) that the line with leading blanks `lead` brings; false when
  // Python refuses it.
  bool Next(std::string_view lead, std::int64_t& tokens) {
    std::uint64_t col = 0;
    std::uint64_t alt = 0;
    for (const char c : lead) {
      if (c == ' ') {
        ++col;
        ++alt;
      } else if (c == '\t') {
        col = (col / 8 + 1) * 8;
        ++alt;
      } else if (c == '\f') {
        col = 0;
        alt = 0;
      } else {
        return false;
      }
    }
    tokens = 0;
    if (col == stack_.back().col) {
      return alt == stack_.back().alt;
    }
    if (col > stack_.back().col) {
      if (alt <= stack_.back().alt || stack_.size() >= MAX_DEPTH) {
        return false;
      }
      stack_.push_back({col, alt});
      tokens = 1;
      return true;
    }
    while (stack_.size() > 1 && col < stack_.back().col) {
      stack_.pop_back();
      --tokens;
    }
    return col == stack_.back().col && alt == stack_.back().alt;
  }

 private:
  // Python refuses a 100th level.
  static constexpr std::size_t MAX_DEPTH = 100;

  struct Level {
    std::uint64_t col;
    std::uint64_t alt;
  };
  std::vector<Level> stack_{Level{0, 0}};
};

}  // namespace

void ReadPython(std::string_view text, Reading& reading) {
  const std::size_t count = LineCount(text);
  reading.lines.assign(count, Reason::None);
  reading.indentation.assign(count, false);
  Scanner(text, reading).Run();
}

bool PythonIndentationHolds(const std::vector<std::string_view>& old,
                            const std::vector<std::string_view>& fresh) {
  if (old.size() != fresh.size()) {
    return false;
  }
  Blocks before;
  Blocks after;
  for (std::size_t i = 0; i < old.size(); ++i) {
    std::int64_t oldTokens = 0;
    std::int64_t freshTokens = 0;
    if (!before.Next(old[i], oldTokens) || !after.Next(fresh[i], freshTokens) ||
        oldTokens != freshTokens) {
      return false;
    }
  }
  return true;
}

}  // namespace kvconvert::lang
