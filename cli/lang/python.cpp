// (being written)
#include "lang/readers.h"

namespace kvconvert::lang {

void ReadPython(std::string_view text, Reading& reading) {
  reading.lines.assign(LineCount(text), Reason::None);
}

bool PythonIndentationHolds(const std::vector<std::string_view>& /*old*/,
                            const std::vector<std::string_view>& /*fresh*/) {
  return false;
}

}  // namespace kvconvert::lang
