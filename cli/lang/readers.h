// Each language's reader, for Read (read.cpp). Every one fills `reading.lines` with one entry a
// line of `text` (line_count(text) entries, see language.h), Reason::None where nothing protects
// the line. Where a construct cannot be read with confidence (an unterminated here-document, an
// unclosed string), it and every line after it are Reason::Unreadable.
#ifndef KVFILTER_CLI_LANG_READERS_H
#define KVFILTER_CLI_LANG_READERS_H

#include <cstddef>
#include <string_view>

#include "lang/language.h"

namespace kvconvert::lang {

// The lines of a text, one at a time: `line` without its line feed or the carriage return before
// it.
class LineReader {
 public:
  explicit LineReader(std::string_view text) : text_(text) {}

  bool Next(std::string_view& line) {
    if (at_ >= text_.size()) {
      return false;
    }
    const std::size_t feed = text_.find('\n', at_);
    const std::size_t end = feed == std::string_view::npos ? text_.size() : feed;
    line = text_.substr(at_, end - at_);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    at_ = end + 1;
    return true;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// The lines of `text`: one for each line feed, and one more when the text does not end in one.
std::size_t LineCount(std::string_view text);

void ReadMake(std::string_view text, Reading& reading);        // markup.cpp
void ReadYaml(std::string_view text, Reading& reading);        // markup.cpp
void ReadMarkdown(std::string_view text, Reading& reading);    // markup.cpp
void ReadShell(std::string_view text, Reading& reading);       // heredoc.cpp
void ReadPerl(std::string_view text, Reading& reading);        // heredoc.cpp
void ReadRuby(std::string_view text, Reading& reading);        // heredoc.cpp
void ReadPhp(std::string_view text, Reading& reading);         // heredoc.cpp
void ReadPython(std::string_view text, Reading& reading);      // python.cpp
void ReadC(std::string_view text, Reading& reading);           // c_family.cpp
void ReadCSharp(std::string_view text, Reading& reading);      // c_family.cpp
void ReadGo(std::string_view text, Reading& reading);          // c_family.cpp
void ReadRust(std::string_view text, Reading& reading);        // c_family.cpp
void ReadJavaScript(std::string_view text, Reading& reading);  // c_family.cpp

// Whether `text` is a unified diff or a mail patch (detect.cpp).
bool LooksLikePatch(std::string_view text);

}  // namespace kvconvert::lang

#endif  // KVFILTER_CLI_LANG_READERS_H
