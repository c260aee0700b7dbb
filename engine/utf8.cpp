/*
 * Decodes one UTF-8 unit at a time and finds its display width. The lead byte selects a packed
 * rule giving the sequence length and the limits of the second byte; later bytes need only be
 * continuations. Widths below U+10000 come from a table built at compile time, the others from a
 * binary search of the ranges. Malformed and cut sequences both count as one byte of one column,
 * and only the truncated flag tells them apart.
 */
#include "utf8.h"

#include <array>
#include <cstddef>
#include <iterator>

namespace kvfilter::detail {

namespace {

// Both ends are inclusive. SearchWidth needs the ranges ascending and disjoint.
struct Utf8WidthRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t width;
};

#include "utf8_width.inc"

constexpr bool IsContinuation(std::uint32_t byte) noexcept { return (byte & 0xC0U) == 0x80U; }

// The bytes allowed right after a lead byte: the other limits exclude overlong forms (E0, F0),
// surrogates (ED) and code points past U+10FFFF (F4). Every later byte is 80..BF.
struct LeadRule {
  std::uint8_t length;
  std::uint8_t low;
  std::uint8_t high;
};

constexpr LeadRule RuleFor(std::uint8_t lead) noexcept {
  if (lead >= 0xC2 && lead <= 0xDF) {
    return {2, 0x80, 0xBF};
  }
  if (lead == 0xE0) {
    return {3, 0xA0, 0xBF};
  }
  if (lead == 0xED) {
    return {3, 0x80, 0x9F};
  }
  if (lead >= 0xE1 && lead <= 0xEF) {
    return {3, 0x80, 0xBF};
  }
  if (lead == 0xF0) {
    return {4, 0x90, 0xBF};
  }
  if (lead >= 0xF1 && lead <= 0xF3) {
    return {4, 0x80, 0xBF};
  }
  if (lead == 0xF4) {
    return {4, 0x80, 0x8F};
  }
  return {1, 0, 0};  // 80..C1 and F5..FF start nothing
}

// The rules packed as length | low << 8 | high << 16, so that they stay in a register.
constexpr std::array<std::uint32_t, 256> LEAD_RULES = [] {
  std::array<std::uint32_t, 256> rules{};
  for (std::size_t byte = 0; byte < rules.size(); ++byte) {
    const LeadRule rule = RuleFor(static_cast<std::uint8_t>(byte));
    // For E0 this packs 3, 0xA0 and 0xBF into 0xBFA003.
    rules[byte] = rule.length | (std::uint32_t{rule.low} << 8) | (std::uint32_t{rule.high} << 16);
  }
  return rules;
}();

constexpr std::uint32_t BMP_END = 0x10000;

constexpr std::array<std::uint8_t, BMP_END / 4> MakeBmpWidths() {
  std::array<std::uint8_t, BMP_END / 4> widths{};
  for (std::uint32_t c = 0; c < BMP_END; ++c) {
    // Every code point starts at width 1, so the ranges need to list only the exceptions.
    widths[c / 4] |= static_cast<std::uint8_t>(1U << (2 * (c % 4)));
  }
  for (const Utf8WidthRange& range : UTF8_WIDTH_RANGES) {
    for (std::uint32_t c = range.first; c <= range.last && c < BMP_END; ++c) {
      // The two bits are cleared first: OR-ing 2 onto the initial 1 would give 3.
      widths[c / 4] = static_cast<std::uint8_t>((widths[c / 4] & ~(3U << (2 * (c % 4)))) |
                                                (range.width << (2 * (c % 4))));
    }
  }
  return widths;
}

std::uint32_t SearchWidth(std::uint32_t codePoint) noexcept {
  const Utf8WidthRange* low = UTF8_WIDTH_RANGES;
  const Utf8WidthRange* high = UTF8_WIDTH_RANGES + std::size(UTF8_WIDTH_RANGES);
  // The first range that ends at or after the code point.
  while (low < high) {
    const Utf8WidthRange* middle = low + (high - low) / 2;
    if (middle->last < codePoint) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // The range found may begin past the code point, which then lies in a gap and is one column
  // wide.
  return low != UTF8_WIDTH_RANGES + std::size(UTF8_WIDTH_RANGES) && low->first <= codePoint
             ? low->width
             : 1U;
}

}  // namespace

constexpr std::array<std::uint8_t, 0x10000 / 4> UTF8_BMP_WIDTHS = MakeBmpWidths();

namespace {

inline std::uint32_t WidthOf(std::uint32_t codePoint) noexcept {
  return codePoint < BMP_END ? BmpWidth(codePoint) : SearchWidth(codePoint);
}

}  // namespace

Utf8Unit DecodeUtf8Unit(const std::uint8_t* p, const std::uint8_t* end) noexcept {
  const std::uint32_t rule = LEAD_RULES[p[0]];
  const std::uint32_t length = rule & 0xFFU;
  if (length == 1) {
    return {1, 1, false};
  }
  const std::ptrdiff_t available = end - p;
  // Each length check follows the acceptance of the bytes before it, so truncated is set only when
  // what is there is a valid beginning.
  if (available < 2) {
    return {1, 1, true};
  }
  const std::uint32_t second = p[1];
  // This one comparison also rejects overlong forms and surrogates: E0 80 fails because 80 is
  // below A0.
  if (second < ((rule >> 8) & 0xFFU) || second > (rule >> 16)) {
    return {1, 1, false};
  }
  // The lead byte keeps 5, 4 or 3 bits for sequences of 2, 3 or 4 bytes.
  std::uint32_t codePoint = ((p[0] & (0x7FU >> length)) << 6) | (second & 0x3FU);
  if (length >= 3) {
    if (available < 3) {
      return {1, 1, true};
    }
    const std::uint32_t third = p[2];
    if (!IsContinuation(third)) {
      return {1, 1, false};
    }
    // For E2 82 AC the first two bytes give (2 << 6) | 2 = 0x82, and this step makes it 0x20AC.
    codePoint = (codePoint << 6) | (third & 0x3FU);
    if (length == 4) {
      if (available < 4) {
        return {1, 1, true};
      }
      const std::uint32_t fourth = p[3];
      if (!IsContinuation(fourth)) {
        return {1, 1, false};
      }
      codePoint = (codePoint << 6) | (fourth & 0x3FU);
    }
  }
  return {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(WidthOf(codePoint)), false};
}

std::uint32_t Utf8CharWidth(std::uint32_t codePoint) noexcept { return WidthOf(codePoint); }

const char* Utf8UnicodeVersion() noexcept { return UTF8_WIDTH_UNICODE_VERSION; }

}  // namespace kvfilter::detail
