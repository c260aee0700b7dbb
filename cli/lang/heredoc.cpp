// (being written)
#include "lang/readers.h"

namespace kvconvert::lang {

void ReadShell(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadPerl(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadRuby(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadPhp(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

}  // namespace kvconvert::lang
