#include "utf8.h"

#include <cstddef>
#include <iterator>

namespace kvfilter::detail {

namespace {

struct Utf8WidthRange {
  std::uint32_t first;
  std::uint32_t last;
  std::uint8_t width;
};

#include "utf8_width.inc"

constexpr bool IsContinuation(std::uint8_t byte) noexcept { return (byte & 0xC0U) == 0x80U; }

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

}  // namespace

Utf8Unit DecodeUtf8Unit(const std::uint8_t* p) noexcept {
  constexpr Utf8Unit INVALID{1, 1, false};
  const LeadRule rule = RuleFor(p[0]);
  if (rule.length == 1) {
    return INVALID;
  }
  if (p[1] == 0) {
    return {1, 1, true};
  }
  if (p[1] < rule.low || p[1] > rule.high) {
    return INVALID;
  }
  // The lead byte keeps 5, 4 or 3 bits for sequences of 2, 3 or 4 bytes.
  std::uint32_t codePoint = p[0] & (0x7FU >> rule.length);
  for (std::size_t i = 1; i < rule.length; ++i) {
    if (p[i] == 0) {
      return {1, 1, true};
    }
    if (!IsContinuation(p[i])) {
      return INVALID;
    }
    codePoint = (codePoint << 6) | (p[i] & 0x3FU);
  }
  return {rule.length, static_cast<std::uint8_t>(Utf8CharWidth(codePoint)), false};
}

std::uint32_t Utf8CharWidth(std::uint32_t codePoint) noexcept {
  const Utf8WidthRange* low = UTF8_WIDTH_RANGES;
  const Utf8WidthRange* high = UTF8_WIDTH_RANGES + std::size(UTF8_WIDTH_RANGES);
  if (codePoint < low->first) {
    return 1;  // Latin and the other early scripts
  }
  // The first range that ends at or after the code point.
  while (low < high) {
    const Utf8WidthRange* middle = low + (high - low) / 2;
    if (middle->last < codePoint) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return low != UTF8_WIDTH_RANGES + std::size(UTF8_WIDTH_RANGES) && low->first <= codePoint
             ? low->width
             : 1U;
}

const char* Utf8UnicodeVersion() noexcept { return UTF8_WIDTH_UNICODE_VERSION; }

}  // namespace kvfilter::detail
