// The four-byte character escape, recognised byte by byte.
#ifndef KVFILTER_ENGINE_TEXT_UNIT_H
#define KVFILTER_ENGINE_TEXT_UNIT_H

#include <cstddef>
#include <cstdint>

#include "convert.h"

namespace kvfilter::detail {

// Whether an escape starts at p: four bytes of text there, or a NUL-terminated text (each test
// short-circuits, and a NUL fails the test of bytes 1..3, so the reading stops at the NUL).
inline bool IsEscapeAt(const std::uint8_t* p) noexcept {
  return p[0] == CharEscape::INTRODUCER && (p[1] & 0x80U) != 0 && (p[2] & 0x80U) != 0 &&
         static_cast<std::int8_t>(p[3]) <= 15 && (p[3] & 0x04U) != 0;
}

// Whether the bytes from p to the text's end, at most three, could still become an escape if
// more text followed.
inline bool IsEscapePrefix(const std::uint8_t* p, const std::uint8_t* end) noexcept {
  const std::ptrdiff_t n = end - p;
  return n < static_cast<std::ptrdiff_t>(CharEscape::LENGTH) && p[0] == CharEscape::INTRODUCER &&
         (n < 2 || (p[1] & 0x80U) != 0) && (n < 3 || (p[2] & 0x80U) != 0);
}

// Columns of the escape at p (IsEscapeAt holds): bit 3 of its last byte makes it two wide.
constexpr std::uint32_t EscapeWidth(const std::uint8_t* p) noexcept {
  return (p[3] & 0x08U) != 0 ? 2U : 1U;
}

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_TEXT_UNIT_H
