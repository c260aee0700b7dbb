/*
 * Computes how many bytes a text needs once its tabs are expanded, terminator included, without
 * converting it. One pass finds the length and the tab count, and each tab is then charged the
 * full width wherever it stands. The 64-bit result saturates instead of wrapping, and the 32-bit
 * entry point maps what it cannot hold to a marker value.
 */
#include <cstdint>

#include "column.h"
#include "convert.h"
#include "page.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvfilter {
namespace {

#if defined(__SSE2__)
KVF_NO_SANITIZE_ADDRESS inline __m128i Load16(const std::uint8_t* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
#endif

// Length before the NUL and number of tabs, in one pass.
void MeasureText(const char* text, std::uint64_t& length, std::uint64_t& tabs) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  std::uint64_t count = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time, never across a page end, with per-byte-lane tab counters summed
  // before they can wrap; the NUL's block and page ends are done bytewise.
  __m128i lanes = _mm_setzero_si128();
  unsigned pending = 0;
  auto flush = [&] {
    // Each half sums eight lanes, at most 8 * 255 = 2040, so the low 32 bits hold it.
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    lanes = _mm_setzero_si128();
    pending = 0;
  };
  for (;;) {
    if (detail::FitsInPage(p, 16)) {
      const __m128i v = Load16(p);
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0) {
        // A matching lane compares to 0xFF, which is -1, so subtracting it adds one.
        lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        p += 16;
        if (++pending == 255) {
          flush();
        }
        continue;
      }
    }
    // Bytewise steps cover a block near a page end or one holding the NUL; only the NUL leaves p
    // short of stop.
    const std::uint8_t* stop = p + 16;
    for (; p != stop && *p != 0; ++p) {
      count += *p == '\t' ? 1U : 0U;
    }
    if (p != stop) {
      break;
    }
  }
  flush();
#else
  for (; *p != 0; ++p) {
    count += *p == '\t' ? 1U : 0U;
  }
#endif
  length = static_cast<std::uint64_t>(p - reinterpret_cast<const std::uint8_t*>(text));
  tabs = count;
}

}  // namespace

TextMeasure MeasureExpansion(const char* text, std::int32_t tabWidth) noexcept {
  std::uint64_t length = 0;
  std::uint64_t tabs = 0;
  MeasureText(text, length, tabs);
  const std::uint64_t extraPerTab = detail::NormalizeTabWidth(tabWidth) - 1U;
  const std::uint64_t base = length + 1U;
  // Dividing keeps the test itself from overflowing. With width 8, length 5 and 2 tabs, the size
  // is 6 + 2 * 7 = 20.
  if (extraPerTab != 0 && tabs > (UINT64_MAX - base) / extraPerTab) {
    return {length, UINT64_MAX};
  }
  return {length, base + tabs * extraPerTab};
}

std::uint64_t ExpandedSizeWide(const char* text, std::int32_t tabWidth) noexcept {
  return MeasureExpansion(text, tabWidth).expandedSize;
}

std::int32_t ExpandedSize(const char* text, std::int32_t tabWidth) noexcept {
  const std::uint64_t size = ExpandedSizeWide(text, tabWidth);
  return size > static_cast<std::uint64_t>(INT32_MAX) ? EXPANDED_SIZE_TOO_LARGE
                                                      : static_cast<std::int32_t>(size);
}

}  // namespace kvfilter
