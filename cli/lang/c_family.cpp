// (being written)
#include "lang/readers.h"

namespace kvconvert::lang {

void ReadC(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadCSharp(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadGo(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadRust(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadJavaScript(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

}  // namespace kvconvert::lang
