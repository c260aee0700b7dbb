// (being written)
#include "lang/readers.h"

namespace kvconvert::lang {

void ReadPython(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

}  // namespace kvconvert::lang
