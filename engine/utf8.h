// UTF-8 units for kvconvert's UTF-8 mode: a valid sequence is one unit of its display width,
// any other byte a unit of one byte and one column.
#ifndef KVFILTER_ENGINE_UTF8_H
#define KVFILTER_ENGINE_UTF8_H

#include <array>
#include <cstdint>

namespace kvfilter::detail {

// Aligned to four bytes so that it is returned in one register: GCC assembles a three-byte
// result in memory, and the stalled load that follows would cost more than the decoding.
struct alignas(4) Utf8Unit {
  std::uint8_t length;  // bytes: 2 to 4 for a valid sequence, 1 otherwise
  std::uint8_t width;   // columns: 0 to 2 for a valid sequence, 1 otherwise
  bool truncated;       // the text's end cut a valid beginning of a sequence: more text may
                        // complete it
};

// The unit at p, whose first byte is 0x80 or above, in a text that ends at `end` (after p). A
// valid sequence is in shortest form, is no surrogate and is at most U+10FFFF; anything else (a
// stray continuation byte, a cut or overlong sequence, C0, C1, F5 to FF, a surrogate) is one byte
// of one column. Reads up to the first byte that cannot continue the sequence, and nothing from
// `end` on.
Utf8Unit DecodeUtf8Unit(const std::uint8_t* p, const std::uint8_t* end) noexcept;

// Columns of a code point: 0 for nonspacing and enclosing marks, format characters other than
// U+00AD and U+1160..U+11FF; 2 for East Asian Wide and Fullwidth; 1 otherwise.
std::uint32_t Utf8CharWidth(std::uint32_t codePoint) noexcept;

// The Unicode version the widths come from, as "15.0.0".
const char* Utf8UnicodeVersion() noexcept;

// The widths of the Basic Multilingual Plane, two bits a code point, made from the Unicode ranges
// when the engine is compiled: one load instead of a search.
extern const std::array<std::uint8_t, 0x10000 / 4> UTF8_BMP_WIDTHS;

// The width of a code point below U+10000; the vector paths decode the commonest characters
// themselves and look them up here.
inline std::uint32_t BmpWidth(std::uint32_t codePoint) noexcept {
  return (UTF8_BMP_WIDTHS[codePoint / 4] >> (2 * (codePoint % 4))) & 3U;
}

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_UTF8_H
