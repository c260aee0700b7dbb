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

void BuildLeadTable(std::uint16_t codePage, LeadBytePredicate isLeadByte,
                    LeadTable& table) noexcept;

inline bool IsEscapeAt(const std::uint8_t* p) noexcept {
  // Each test short-circuits, so a NUL in bytes 1..3 stops the reading at the NUL.
  return p[0] == CharEscape::INTRODUCER && (p[1] & 0x80U) != 0 && (p[2] & 0x80U) != 0 &&
         static_cast<std::int8_t>(p[3]) <= 15 && (p[3] & 0x04U) != 0;
}

// Columns of the escape at p (IsEscapeAt holds): bit 3 of its last byte makes it two wide.
constexpr std::uint32_t EscapeWidth(const std::uint8_t* p) noexcept {
  return (p[3] & 0x08U) != 0 ? 2U : 1U;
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

// Which bytes end a run of ordinary bytes, by conversion. Ordinary bytes are copied as they are
// and are one column wide each, line feeds included: the column is worked out only where it is
// needed, by looking back to the last line feed (`ColumnTracker`).
// - Expand: NUL, tab, the escape introducer, and bytes from 0x80 that are lead bytes.
// - Compress: the same, and a space followed by a space or a tab (a space followed by anything
//   else is always copied unchanged, in both modes); CompressQuotes adds the two quote characters.
// - InString (inside a quoted string): the same as Expand, and the line feed, both quote
//   characters and the backslash, which may end the string; spaces are ordinary there.
enum class Stops : std::uint8_t { Expand, Compress, CompressQuotes, InString };

template <Stops S>
inline bool StopsAt(const std::uint8_t* p, const LeadTable& table) noexcept {
  const std::uint8_t b = *p;
  if (b == 0 || b == '\t' || b == CharEscape::INTRODUCER) {
    return true;
  }
  if (b >= 0x80) {
    return table.lead[b];
  }
  if constexpr (S == Stops::InString) {
    return b == '\n' || b == '"' || b == '\'' || b == '\\';
  } else if constexpr (S == Stops::Compress || S == Stops::CompressQuotes) {
    if (b == ' ') {
      return p[1] == ' ' || p[1] == '\t';  // p[1] exists: b is not the NUL
    }
    if constexpr (S == Stops::CompressQuotes) {
      return b == '"' || b == '\'';
    }
  }
  return false;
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
  template <Stops S>
  static std::size_t CopyRun(const std::uint8_t* in, std::uint8_t* out,
                             const LeadTable& table) noexcept {
    std::size_t n = 0;
    while (!StopsAt<S>(in + n, table)) {
      out[n] = in[n];
      ++n;
    }
    return n;
  }
};

#if defined(KVF_HAVE_SSE2)
// Memory is mapped a page at a time: `bytes` bytes from p can be read without fault when they lie
// in the page of p, whatever they hold.
constexpr std::uintptr_t PAGE_SIZE = 4096;

inline bool FitsInPage(const std::uint8_t* p, std::uintptr_t bytes) noexcept {
  return (reinterpret_cast<std::uintptr_t>(p) & (PAGE_SIZE - 1)) <= PAGE_SIZE - bytes;
}

// Reads 16 bytes that may extend past the text's NUL but never past the end of the page holding
// them (callers check with FitsInPage), so the read cannot fault. The sanitizer would flag the
// harmless over-read.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize_address))
#endif
inline __m128i
LoadBlock(const std::uint8_t* p) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Sixteen bytes at a time: a block with no stopping byte is copied whole. A block is only stored
// when none of its bytes is NUL, so the output never receives more bytes than the text has.
struct Sse2Scanner {
  static constexpr std::uintptr_t READ = 17;  // the block and, for spaces, the byte after it

  // The stops among the 16 bytes v loaded from p, high bytes aside.
  template <Stops S>
  static int StopMask(const std::uint8_t* p, __m128i v) noexcept {
    __m128i hits =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_setzero_si128()),
                     _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\t')),
                                  _mm_cmpeq_epi8(v, _mm_set1_epi8(CharEscape::INTRODUCER))));
    if constexpr (S == Stops::InString) {
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
      hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8('\\')));
    } else if constexpr (S == Stops::Compress || S == Stops::CompressQuotes) {
      const __m128i next = LoadBlock(p + 1);
      const __m128i nextBlank = _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8(' ')),
                                             _mm_cmpeq_epi8(next, _mm_set1_epi8('\t')));
      hits = _mm_or_si128(hits, _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), nextBlank));
      if constexpr (S == Stops::CompressQuotes) {
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8('"')));
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
      }
    }
    return _mm_movemask_epi8(hits);
  }

  template <Stops S>
  static std::size_t CopyRun(const std::uint8_t* in, std::uint8_t* out,
                             const LeadTable& table) noexcept {
    const int highMask = table.any ? 0xFFFF : 0;
    std::size_t n = 0;
    for (;;) {
      const std::uint8_t* p = in + n;
      if (!FitsInPage(p, READ)) {
        // Close to a page end: byte by byte until the next page.
        const std::size_t toBoundary =
            PAGE_SIZE - (reinterpret_cast<std::uintptr_t>(p) & (PAGE_SIZE - 1));
        for (std::size_t i = 0; i < toBoundary; ++i) {
          if (StopsAt<S>(p + i, table)) {
            return n + i;
          }
          out[n + i] = p[i];
        }
        n += toBoundary;
        continue;
      }
      const __m128i v = LoadBlock(p);
      const int mask = StopMask<S>(p, v) | (_mm_movemask_epi8(v) & highMask);
      if (mask == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
        n += 16;
        continue;
      }
      const auto first = static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
      if (S == Stops::Expand && _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_setzero_si128())) == 0) {
        // No NUL in the block, so at least 16 more bytes of output follow: store it whole and
        // let the bytes after the stop be overwritten.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), v);
      } else {
        CopyShort(out + n, p, first);
      }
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

// Writes `n` spaces at out for a tab whose text goes on at `rest`. Short fills are one 16-byte
// store when the text has 16 more bytes: the output then goes on for at least as long, so the
// extra bytes are overwritten by the text that follows.
inline void WriteSpaces(std::uint8_t* out, std::size_t n, const std::uint8_t* rest) noexcept {
#if defined(KVF_HAVE_SSE2)
  if (n <= 16 && FitsInPage(rest, 16) &&
      _mm_movemask_epi8(_mm_cmpeq_epi8(LoadBlock(rest), _mm_setzero_si128())) == 0) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_set1_epi8(' '));
    return;
  }
#else
  (void)rest;
#endif
  std::memset(out, ' ', n);
}

// How many copies of `byte` (a space or a tab) start at p, counting no further than `limit`;
// never reads past the NUL.
inline std::size_t CountRun(const std::uint8_t* p, std::uint8_t byte, std::size_t limit) noexcept {
  std::size_t n = 0;
#if defined(KVF_HAVE_SSE2)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(byte));
  while (n < limit && FitsInPage(p + n, 16)) {
    const auto same =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(LoadBlock(p + n), wanted)));
    if (same != 0xFFFFU) {
      n += static_cast<std::size_t>(__builtin_ctz(~same));
      return n < limit ? n : limit;
    }
    n += 16;
  }
#endif
  while (n < limit && p[n] == byte) {
    ++n;
  }
  return n < limit ? n : limit;
}

// The column of a position, from the last place it was known (the anchor) or from the last line
// feed after it, whichever is later. Between the anchor and the position every byte must be one
// column wide: callers re-anchor past tabs, escapes and double-byte characters (whose second byte
// may be a line feed that ends no line). Each look re-anchors at the position, so no byte is
// looked back at twice, and text without tabs or spaces to convert is never looked back at.
struct ColumnTracker {
  Modulus mod;
  const std::uint8_t* anchor;
  std::uint32_t anchorColumn;

  std::uint32_t At(const std::uint8_t* p) noexcept {
    const auto span = static_cast<std::size_t>(p - anchor);
    if (span != 0 && p[-1] == '\n') {  // the start of a line, as where indentation begins
      Set(p, 0);
      return 0;
    }
    const std::uint8_t* lineFeed = LastLineFeed(anchor, span);
    const std::uint32_t column = lineFeed != nullptr
                                     ? mod.Of(static_cast<std::uint64_t>(p - lineFeed - 1))
                                     : mod.Of(anchorColumn + static_cast<std::uint64_t>(span));
    Set(p, column);
    return column;
  }

  void Set(const std::uint8_t* p, std::uint32_t column) noexcept {
    anchor = p;
    anchorColumn = column;
  }

  // Moves past a unit of `length` bytes and `width` columns at p.
  void Step(const std::uint8_t* p, std::size_t length, std::uint32_t width) noexcept {
    Set(p + length, mod.Of(static_cast<std::uint64_t>(At(p)) + width));
  }

  // Backwards from the end of [begin, begin + size). The last block may start before `begin`
  // but stays within the page of the byte before the end, so it cannot fault; the lanes before
  // `begin` are ignored.
  static const std::uint8_t* LastLineFeed(const std::uint8_t* begin, std::size_t size) noexcept {
    const std::uint8_t* end = begin + size;
#if defined(KVF_HAVE_SSE2)
    const __m128i lineFeed = _mm_set1_epi8('\n');
    for (; size >= 16; size -= 16, end -= 16) {
      const auto hits =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(LoadBlock(end - 16), lineFeed)));
      if (hits != 0) {
        return end - 16 + (31 - __builtin_clz(hits));
      }
    }
    if (size != 0 && (reinterpret_cast<std::uintptr_t>(end - 1) & (PAGE_SIZE - 1)) >= 15U) {
      auto hits =
          static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(LoadBlock(end - 16), lineFeed)));
      hits &= ~((1U << (16 - size)) - 1U);
      return hits != 0 ? end - 16 + (31 - __builtin_clz(hits)) : nullptr;
    }
#endif
    for (; size > 0; --size, --end) {
      if (end[-1] == '\n') {
        return end - 1;
      }
    }
    return nullptr;
  }
};

// Double-byte characters come in words: copies the pairs that start at `in`, which must be a lead
// byte followed by a byte that is not NUL, and returns how many bytes were copied.
inline std::size_t CopyDoubleByteWord(const std::uint8_t* in, std::uint8_t* out,
                                      const LeadTable& table, ColumnTracker& column) noexcept {
  std::size_t n = 0;
  do {
    if (in[n + 1] == '\n') {  // a line feed inside a pair is no line end
      column.Step(in + n, 2, 2);
    }
    out[n] = in[n];
    out[n + 1] = in[n + 1];
    n += 2;
  } while (table.lead[in[n]] && in[n + 1] != 0);
  return n;
}

// Copies the escape at `in` (IsEscapeAt holds) and moves the column past it: an escape is
// narrower than it is long.
inline void CopyEscape(const std::uint8_t* in, std::uint8_t* out, ColumnTracker& column) noexcept {
  std::memcpy(out, in, CharEscape::LENGTH);
  column.Step(in, CharEscape::LENGTH, EscapeWidth(in));
}

// The conversions over the byte-at-a-time scanner, so tests can hold the vector path to it.
std::size_t ExpandTabsPortable(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                               std::uint16_t codePage, LeadBytePredicate isLeadByte,
                               char* output) noexcept;
std::size_t CompressSpacesPortable(const char* text, std::int32_t tabWidth,
                                   std::int32_t startColumn, std::uint16_t codePage,
                                   LeadBytePredicate isLeadByte, bool quoteAware, bool strict,
                                   char* output) noexcept;

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_TEXT_UNIT_H
