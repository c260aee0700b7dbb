// (being written)
#include "lang/readers.h"

namespace kvconvert::lang {

void ReadMake(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadYaml(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

void ReadMarkdown(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

}  // namespace kvconvert::lang
