// Whole-number command-line arguments, shared by kvconvert and the stand-in editor.
#ifndef KVFILTER_COMMON_PARSE_NUMBER_H
#define KVFILTER_COMMON_PARSE_NUMBER_H

#include <cerrno>
#include <cstdlib>

namespace kvtools {

// A decimal whole number from low to high, the whole text and nothing else.
inline bool ParseNumber(const char* text, long long low, long long high, long long& value) {
  if (text == nullptr || *text == '\0') {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(text, &end, 10);
  if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
    return false;
  }
  value = parsed;
  return true;
}

}  // namespace kvtools

#endif  // KVFILTER_COMMON_PARSE_NUMBER_H
