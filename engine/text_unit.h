// Shared machinery of both conversions: the per-call lead-byte table, unit classification over
// it, column arithmetic by remainder, and the scanners that copy runs of ordinary bytes.
#ifndef KVFILTER_ENGINE_TEXT_UNIT_H
#define KVFILTER_ENGINE_TEXT_UNIT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define KVF_HAVE_SSE2 1
#endif

namespace kvfilter::detail {

// Lead bytes of one code page, asked of the predicate once per call instead of once per byte.
struct LeadTable {
  bool lead[256];
  bool any;
};

void BuildLeadTable(std::uint16_t codePage, LeadBytePredicate isLeadByte, LeadTable& table) noexcept;

inline bool IsEscapeAt(const std::uint8_t* p) noexcept {
  // Each test short-circuits, so a NUL in bytes 1..3 stops the reading at the NUL.
  return p[0] == CharEscape::INTRODUCER && (p[1] & 0x80U) != 0 && (p[2] & 0x80U) != 0 &&
         static_cast<std::int8_t>(p[3]) <= 15 && (p[3] & 0x04U) != 0;
}

inline TextUnit ClassifyAt(const std::uint8_t* p, const LeadTable& table) noexcept {
  if (IsEscapeAt(p)) {
    return {TextUnitKind::Escape, 4, static_cast<std::uint8_t>((p[3] & 0x08U) != 0 ? 2 : 1)};
  }
  if (table.lead[p[0]] && p[1] != 0) {
    return {TextUnitKind::DoubleByte, 2, 2};
  }
  return {TextUnitKind::SingleByte, 1, 1};
}

// Tab width below 1 behaves as 1.
constexpr std::uint32_t NormalizeTabWidth(std::int32_t tabWidth) noexcept {
  return tabWidth < 1 ? 1U : static_cast<std::uint32_t>(tabWidth);
}

// Remainder arithmetic by the tab width. Columns are kept in [0, width), so nothing overflows;
// the reciprocal turns the frequent remainder into two multiplications.
struct Modulus {
  std::uint32_t width;
#if defined(__SIZEOF_INT128__)
  std::uint64_t reciprocal;
#endif

  explicit Modulus(std::uint32_t w) noexcept
      : width(w)
#if defined(__SIZEOF_INT128__)
        ,
        reciprocal(UINT64_MAX / w + 1)
#endif
  {
  }

  std::uint32_t Of(std::uint64_t value) const noexcept {
#if defined(__SIZEOF_INT128__)
    if (value <= UINT32_MAX) {
      const std::uint64_t low = reciprocal * value;
      return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * width) >> 64);
    }
#endif
    return static_cast<std::uint32_t>(value % width);
  }

  // Floored remainder, so that a negative start column keeps its place between tab stops.
  std::uint32_t OfSigned(std::int32_t value) const noexcept {
    if (value >= 0) {
      return Of(static_cast<std::uint64_t>(value));
    }
    const std::uint64_t magnitude = static_cast<std::uint64_t>(-static_cast<std::int64_t>(value));
    const std::uint32_t r = Of(magnitude);
    return r == 0 ? 0 : width - r;
  }
};

// Which bytes stop a run of ordinary bytes. Every byte up to 0x1A (NUL, tab, line feed, the escape
// introducer) always does; spaces when the conversion counts them; quotes and the backslash while
// quotes are tracked; bytes from 0x80 when the code page has lead bytes. A scanner may stop early
// at other bytes too: the conversions handle any byte after a run.
struct RunStops {
  bool spaces;
  bool quotes;
};

inline bool StopsRun(std::uint8_t b, RunStops stops, const LeadTable& table) noexcept {
  if (b <= 0x1A) {
    return true;
  }
  if (b == 0x20) {
    return stops.spaces;
  }
  if (b == 0x22 || b == 0x27 || b == 0x5C) {
    return stops.quotes;
  }
  return table.lead[b];
}

// Copies short blocks with two overlapping moves instead of a call per run.
inline void CopyShort(std::uint8_t* out, const std::uint8_t* in, std::size_t n) noexcept {
  if (n >= 8) {
    std::uint64_t head;
    std::uint64_t tail;
    std::memcpy(&head, in, 8);
    std::memcpy(&tail, in + n - 8, 8);
    std::memcpy(out, &head, 8);
    std::memcpy(out + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head;
    std::uint32_t tail;
    std::memcpy(&head, in, 4);
    std::memcpy(&tail, in + n - 4, 4);
    std::memcpy(out, &head, 4);
    std::memcpy(out + n - 4, &tail, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = in[i];
    }
  }
}

// Byte-at-a-time scanner for targets without SSE2; also the reference the vector path is tested
// against.
struct PortableScanner {
  static std::size_t CopyRun(const std::uint8_t* in, std::uint8_t* out, RunStops stops,
                             const LeadTable& table) noexcept {
    std::size_t n = 0;
    while (!StopsRun(in[n], stops, table)) {
      out[n] = in[n];
      ++n;
    }
    return n;
  }
};

#if defined(KVF_HAVE_SSE2)
// Reads 16 bytes that may extend past the text's NUL but never past the end of the page holding
// p (callers check), so the read cannot fault. The sanitizer would flag the harmless over-read.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
inline __m128i
LoadBlock(const std::uint8_t* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sixteen bytes at a time: a block with no stopping byte is copied whole. Whole blocks are only
// stored when none of their bytes is NUL, so the output never receives more than the text has.
struct Sse2Scanner {
  static constexpr std::uintptr_t PAGE = 4096;

  static std::size_t CopyRun(const std::uint8_t* in, std::uint8_t* out, RunStops stops,
                             const LeadTable& table) noexcept {
    const __m128i lowLimit = _mm_set1_epi8(static_cast<char>(stops.spaces ? 0x20 : 0x1A));
    const __m128i quote = _mm_set1_epi8(0x22);
    const __m128i apostrophe = _mm_set1_epi8(0x27);
    const __m128i backslash = _mm_set1_epi8(0x5C);
    const int highMask = table.any ? 0xFFFF : 0;
    std::size_t n = 0;
    for (;;) {
      const std::uint8_t* p = in + n;
      if ((reinterpret_cast<std::uintptr_t>(p) & (PAGE - 1)) > PAGE - 16) {
        // Close to a page end: go byte by byte up to the page boundary.
        const std::size_t toBoundary =
            PAGE - (reinterpret_cast<std::uintptr_t>(p) & (PAGE - 1));
        for (std::size_t i = 0; i < toBoundary; ++i) {
          if (StopsRun(p[i], stops, table)) {
            return n + i;
          }
          out[n + i] = p[i];
        }
        n += toBoundary;
        continue;
      }
      const __m128i v = LoadBlock(p);
      __m128i hits = _mm_cmpeq_epi8(_mm_min_epu8(v, lowLimit), v);
      if (stops.quotes) {
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, quote));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, apostrophe));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, backslash));
      }
      const int mask = _mm_movemask_epi8(hits) | (_mm_movemask_epi8(v) & highMask);
      if (mask == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
        n += 16;
        continue;
      }
      const auto first = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      CopyShort(out + n, p, first);
      n += first;
      // A high byte that is not a lead byte is ordinary: step over it and go on.
      if (p[first] >= 0x80 && !table.lead[p[first]]) {
        out[n] = p[first];
        ++n;
        continue;
      }
      return n;
    }
  }
};
using FastScanner = Sse2Scanner;
#else
using FastScanner = PortableScanner;
#endif

// The conversions over the byte-at-a-time scanner, so tests can hold the vector path to it.
void ExpandTabsPortable(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                        std::uint16_t codePage, LeadBytePredicate isLeadByte,
                        char* output) noexcept;
void CompressSpacesPortable(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                            std::uint16_t codePage, LeadBytePredicate isLeadByte,
                            bool quoteAware, bool strict, char* output) noexcept;

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_TEXT_UNIT_H
