/*
 * Replaces tabs with spaces up to the next tab stop in NUL-terminated text, and computes
 * beforehand how much room the result can need. The expansion takes no output capacity, so the
 * caller must provide the room first; the size functions give a bound that holds for every start
 * column. One loop serves both the fast and the portable entry, which differ only in the scanner
 * that copies stretches needing no special handling. Whatever stops the scanner is handled in the
 * loop: the end, tabs, double-byte characters, escapes or a plain byte.
 */
#include <cstring>

#include "convert.h"
#include "text_unit.h"

namespace kvfilter {
namespace {

using detail::LeadTable;
using detail::Modulus;
using detail::Stops;

template <class Scanner>
std::size_t Expand(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                   std::uint16_t codePage, LeadBytePredicate isLeadByte, char* output) noexcept {
  LeadTable table;
  detail::BuildLeadTable(codePage, isLeadByte, table);
  const Modulus mod(detail::NormalizeTabWidth(tabWidth));
  const auto* in = reinterpret_cast<const std::uint8_t*>(text);
  auto* out = reinterpret_cast<std::uint8_t*>(output);
  detail::ColumnTracker column{mod, in, mod.OfSigned(startColumn)};

  for (;;) {
    const std::size_t run = Scanner::template CopyRun<Stops::Expand>(in, out, table);
    in += run;
    out += run;
    const std::uint8_t b = *in;
    if (b == 0) {
      break;
    }
    if (b == '\t') {
      // Indentation comes in runs of tabs; after the first each is a whole tab width.
      const std::size_t tabs = detail::CountRun(in, '\t', SIZE_MAX);
      // With width 8, column 3 and three tabs: 8 - 3 + 2 * 8 = 21 spaces, ending at column 24, a
      // stop.
      const std::size_t spaces = mod.width - column.At(in) + (tabs - 1) * mod.width;
      in += tabs;
      detail::WriteSpaces(out, spaces, in);
      out += spaces;
      // The last tab ends on a stop, so columns count afresh from the byte after it; `in` must
      // already be past the tabs.
      column.Set(in, 0);
      continue;
    }
    // A lead byte right before the NUL is not taken as half of a pair, which would carry the
    // cursor past the end of the text.
    if (table.lead[b] && in[1] != 0) {
      const std::size_t copied = detail::CopyDoubleByteWord(in, out, table, column);
      in += copied;
      out += copied;
      continue;
    }
    if (detail::IsEscapeAt(in)) {
      detail::CopyEscape(in, out, column);
      in += CharEscape::LENGTH;
      out += CharEscape::LENGTH;
      continue;
    }
    *out++ = *in++;
  }
  *out = 0;
  // The terminating NUL is written but not counted.
  return static_cast<std::size_t>(out - reinterpret_cast<std::uint8_t*>(output));
}

// Length before the NUL and number of tabs, in one pass.
void MeasureText(const char* text, std::uint64_t& length, std::uint64_t& tabs) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  std::uint64_t count = 0;
#if defined(KVF_HAVE_SSE2)
  // Sixteen bytes at a time, never across a page end, with per-byte-lane tab counters summed
  // before they can wrap; the NUL's block and page ends are done bytewise.
  __m128i lanes = _mm_setzero_si128();
  unsigned pending = 0;
  auto flush = [&] {
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    // Each half sums eight lanes of at most 255, so 2040 at most, and the low 32 bits hold it.
    count += static_cast<std::uint64_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::uint64_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    lanes = _mm_setzero_si128();
    pending = 0;
  };
  for (;;) {
    if (detail::FitsInPage(p, 16)) {
      const __m128i v = detail::LoadBlock(p);
      if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0) {
        // A matching lane compares to 0xFF, which is -1, so subtracting it adds one.
        lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
        p += 16;
        // A lane gains at most one per block, so 255 blocks just fit in a byte.
        if (++pending == 255) {
          flush();
        }
        continue;
      }
    }
    const std::uint8_t* stop = p + 16;
    for (; p != stop && *p != 0; ++p) {
      count += *p == '\t' ? 1U : 0U;
    }
    // Stopping short of 16 bytes means the NUL was found; otherwise the vector loop resumes.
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

// Counts every tab at full width, the most it can take. "a\tb" at width 8 gives 3 + 1 + 7 = 11,
// where expansion from column 0 writes 10 with the NUL.
std::uint64_t ExpandedSizeWide(const char* text, std::int32_t tabWidth) noexcept {
  std::uint64_t length = 0;
  std::uint64_t tabs = 0;
  MeasureText(text, length, tabs);
  const std::uint64_t extraPerTab = detail::NormalizeTabWidth(tabWidth) - 1U;
  const std::uint64_t base = length + 1U;
  // Dividing tests for overflow without causing it; width 1 adds nothing and would divide by zero.
  if (extraPerTab != 0 && tabs > (UINT64_MAX - base) / extraPerTab) {
    return UINT64_MAX;
  }
  return base + tabs * extraPerTab;
}

std::int32_t ExpandedSize(const char* text, std::int32_t tabWidth) noexcept {
  const std::uint64_t size = ExpandedSizeWide(text, tabWidth);
  return size > static_cast<std::uint64_t>(INT32_MAX) ? EXPANDED_SIZE_TOO_LARGE
                                                      : static_cast<std::int32_t>(size);
}

std::size_t ExpandTabs(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                       std::uint16_t codePage, LeadBytePredicate isLeadByte,
                       char* output) noexcept {
  return Expand<detail::FastScanner>(text, tabWidth, startColumn, codePage, isLeadByte, output);
}

std::size_t detail::ExpandTabsPortable(const char* text, std::int32_t tabWidth,
                                       std::int32_t startColumn, std::uint16_t codePage,
                                       LeadBytePredicate isLeadByte, char* output) noexcept {
  return Expand<detail::PortableScanner>(text, tabWidth, startColumn, codePage, isLeadByte, output);
}

}  // namespace kvfilter
