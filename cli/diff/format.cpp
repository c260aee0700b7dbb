/*
 * Builds the headers, hunk lines and body lines of a diff and gathers them in a fixed buffer that
 * is handed to the report whenever it fills. A body line is one Begin, any number of Bytes calls,
 * then End, which settles a carriage return still held back. Whatever is left in the buffer goes
 * out only through a last call to Flush.
 */
#include "diff/format.h"

#include <algorithm>
#include <cstring>

namespace kvconvert {
namespace {

const char* const BOLD = "\033[1m";
const char* const CYAN = "\033[36m";
const char* const RED = "\033[31m";
const char* const GREEN = "\033[32m";
const char* const RESET = "\033[m";

}  // namespace

// A byte of 0x80 or above does not cause quoting by itself, but is escaped once something else
// does. The prefix goes inside the quotes, the tab after them.
std::string Quoted(const std::string& prefix, const std::string& name) {
  bool quote = !name.empty() && (name.back() == ' ');
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    quote = quote || b < 0x20 || b == 0x7F || c == '"' || c == '\\';
  }
  const bool space = name.find(' ') != std::string::npos;
  if (!quote) {
    return prefix + name + (space ? "\t" : "");
  }
  std::string text = "\"" + prefix;
  for (const char c : name) {
    const auto b = static_cast<unsigned char>(c);
    const char* const named = c == '\a'   ? "\\a"
                              : c == '\b' ? "\\b"
                              : c == '\t' ? "\\t"
                              : c == '\n' ? "\\n"
                              : c == '\v' ? "\\v"
                              : c == '\f' ? "\\f"
                              : c == '\r' ? "\\r"
                              : c == '"'  ? "\\\""
                              : c == '\\' ? "\\\\"
                                          : nullptr;
    if (named != nullptr) {
      text += named;
    } else if (b < 0x20 || b >= 0x7F) {
      // Three octal digits, from the top two bits and then three and three: 0xC3 gives \303.
      text += '\\';
      text += static_cast<char>('0' + (b >> 6));
      text += static_cast<char>('0' + ((b >> 3) & 7));
      text += static_cast<char>('0' + (b & 7));
    } else {
      text += c;
    }
  }
  return text + "\"" + (space ? "\t" : "");
}

std::string Range(std::uint64_t first, std::uint64_t count) {
  return count == 1 ? std::to_string(first) : std::to_string(first) + "," + std::to_string(count);
}

void Printer::Files(const std::string& name) {
  std::string shown = name;
#ifdef _WIN32
  // A Windows name's separators, as the paths of a patch have them.
  std::replace(shown.begin(), shown.end(), '\\', '/');
#endif
  // Repeats, and takes extra slashes along: ".//./x" becomes "./x", then "x". A bare "./" stays as
  // it is.
  while (shown.size() > 2 && shown.compare(0, 2, "./") == 0) {
    shown.erase(0, shown.find_first_not_of('/', 2));
  }
  Meta("--- " + Quoted("a/", shown));
  Meta("+++ " + Quoted("b/", shown));
}

void Printer::Meta(const std::string& text) { Whole(BOLD, text); }

void Printer::Hunk(const std::string& text) { Whole(CYAN, text); }

void Printer::Begin(LineKind kind) {
  if (color_ && kind != LineKind::Context) {
    Text(kind == LineKind::Old ? RED : GREEN);
  }
  const char prefix = kind == LineKind::Context ? ' ' : kind == LineKind::Old ? '-' : '+';
  Put(prefix);
}

void Printer::Bytes(const char* data, std::size_t size) {
  if (size == 0) {
    return;
  }
  // More bytes have come, so the held carriage return was inside the line and is written before
  // them, still in colour.
  if (carriageReturn_) {
    Put('\r');
    carriageReturn_ = false;
  }
  if (color_ && data[size - 1] == '\r') {
    carriageReturn_ = true;
    --size;
  }
  Text(data, size);
}

// Every line's colour is reset, a context line's too, as git does.
void Printer::End(bool feed) {
  if (color_) {
    Text(RESET);
  }
  // Written after the reset: an added "x\r" comes out as green, "+x", reset, "\r", "\n".
  if (carriageReturn_) {
    Put('\r');
    carriageReturn_ = false;
  }
  Put('\n');
  if (!feed) {
    Text("\\ No newline at end of file");
    if (color_) {
      Text(RESET);
    }
    Put('\n');
  }
}

// A failure sticks: later text is still accepted but dropped here, so callers may check once at
// the end.
bool Printer::Flush() {
  if (used_ != 0 && !failed_) {
    failed_ = !report_.Out(buffer_, used_);
  }
  used_ = 0;
  return !failed_;
}

void Printer::Whole(const char* color, const std::string& text) {
  if (color_) {
    Text(color);
  }
  Text(text.data(), text.size());
  if (color_) {
    Text(RESET);
  }
  Put('\n');
}

void Printer::Text(const char* text) { Text(text, std::strlen(text)); }

void Printer::Put(char c) {
  if (used_ == size_ && !Flush()) {
    return;
  }
  buffer_[used_++] = c;
}

void Printer::Text(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == size_ && !Flush()) {
      return;
    }
    const std::size_t n = std::min(size, size_ - used_);
    std::memcpy(buffer_ + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
  }
}

}  // namespace kvconvert
