// The step kernel with SSE2, which every x86-64 CPU has: 64 bytes as four 16-byte vectors.
#include "kernel.h"

#if defined(KVF_HAVE_X86_KERNELS)
#include <emmintrin.h>

#include <cstring>

#include "text_unit.h"
#include "utf8.h"

namespace kvfilter::detail::sse2 {
namespace {

struct Raw {
  __m128i v[4];
};

inline Raw Load(const std::uint8_t* p) noexcept {
  const auto* q = reinterpret_cast<const __m128i*>(p);
  return {
      {_mm_loadu_si128(q), _mm_loadu_si128(q + 1), _mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)}};
}

inline std::uint64_t Mask(__m128i a, __m128i b, __m128i c, __m128i d) noexcept {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

inline std::uint64_t Equal(const Raw& r, std::uint8_t byte) noexcept {
  const __m128i b = _mm_set1_epi8(static_cast<char>(byte));
  return Mask(_mm_cmpeq_epi8(r.v[0], b), _mm_cmpeq_epi8(r.v[1], b), _mm_cmpeq_epi8(r.v[2], b),
              _mm_cmpeq_epi8(r.v[3], b));
}

inline std::uint64_t High(const Raw& r) noexcept { return Mask(r.v[0], r.v[1], r.v[2], r.v[3]); }

// Bytes in either of two ranges, [first, first + span] unsigned, as one mask. Moved by 0x80 -
// first, a range's bytes are the signed ones from -128 to -128 + span: one compare each.
inline std::uint64_t InRanges(const Raw& r, const std::uint8_t (&first)[2],
                              const std::uint8_t (&span)[2]) noexcept {
  __m128i in[4];
  for (int i = 0; i < 4; ++i) {
    in[i] = _mm_setzero_si128();
    for (int k = 0; k < 2; ++k) {
      const __m128i moved = _mm_add_epi8(r.v[i], _mm_set1_epi8(static_cast<char>(0x80 - first[k])));
      const __m128i limit = _mm_set1_epi8(static_cast<char>(-127 + span[k]));
      in[i] = _mm_or_si128(in[i], _mm_cmpgt_epi8(limit, moved));
    }
  }
  return Mask(in[0], in[1], in[2], in[3]);
}

// Tabs, escape introducers and bytes from 0x80: what a step of text to expand may not hold for
// the quickest path.
inline std::uint64_t Special(const Raw& r) noexcept {
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i escape = _mm_set1_epi8(0x1A);
  __m128i any = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    any = _mm_or_si128(any, _mm_or_si128(r.v[i], _mm_or_si128(_mm_cmpeq_epi8(r.v[i], tab),
                                                              _mm_cmpeq_epi8(r.v[i], escape))));
  }
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(any)));
}

// Both quote characters and the backslash, as one mask.
inline std::uint64_t Quotes(const Raw& r) noexcept {
  const __m128i dq = _mm_set1_epi8('"');
  const __m128i sq = _mm_set1_epi8('\'');
  const __m128i bs = _mm_set1_epi8('\\');
  __m128i any = _mm_setzero_si128();
  for (int i = 0; i < 4; ++i) {
    any = _mm_or_si128(
        any, _mm_or_si128(_mm_cmpeq_epi8(r.v[i], dq),
                          _mm_or_si128(_mm_cmpeq_epi8(r.v[i], sq), _mm_cmpeq_epi8(r.v[i], bs))));
  }
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(any)));
}

inline void Store(std::uint8_t* out, const Raw& r) noexcept {
  auto* q = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(q, r.v[0]);
  _mm_storeu_si128(q + 1, r.v[1]);
  _mm_storeu_si128(q + 2, r.v[2]);
  _mm_storeu_si128(q + 3, r.v[3]);
}

// 64 copies of one byte.
inline void StoreRepeated(std::uint8_t* out, char byte) noexcept {
  const __m128i s = _mm_set1_epi8(byte);
  auto* q = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(q, s);
  _mm_storeu_si128(q + 1, s);
  _mm_storeu_si128(q + 2, s);
  _mm_storeu_si128(q + 3, s);
}

inline void StoreSpaces(std::uint8_t* out) noexcept { StoreRepeated(out, ' '); }
inline void StoreTabs(std::uint8_t* out) noexcept { StoreRepeated(out, '\t'); }

// 32 spaces.
inline void StoreSpacesHalf(std::uint8_t* out) noexcept {
  const __m128i s = _mm_set1_epi8(' ');
  auto* q = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(q, s);
  _mm_storeu_si128(q + 1, s);
}

inline __m128i Index(int quarter) noexcept {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(BYTE_INDEX) + quarter);
}

// 64 bytes: the text's before byte n (n from 0 to 64), spaces from there on.
inline void StoreTextThenSpaces(std::uint8_t* out, const std::uint8_t* text, unsigned n) noexcept {
  const Raw r = Load(text);
  const __m128i count = _mm_set1_epi8(static_cast<char>(n));
  const __m128i spaces = _mm_set1_epi8(' ');
  auto* q = reinterpret_cast<__m128i*>(out);
  for (int i = 0; i < 4; ++i) {
    const __m128i keep = _mm_cmpgt_epi8(count, Index(i));
    _mm_storeu_si128(q + i,
                     _mm_or_si128(_mm_and_si128(keep, r.v[i]), _mm_andnot_si128(keep, spaces)));
  }
}

// 32 bytes: tabs at bytes [from, to), spaces elsewhere (0 <= from <= to <= 32).
inline void StoreRunHalf(std::uint8_t* out, unsigned from, unsigned to) noexcept {
  const __m128i first = _mm_set1_epi8(static_cast<char>(from));
  const __m128i last = _mm_set1_epi8(static_cast<char>(to));
  // A space is 0x20 and a tab 0x09: one from the other by their difference.
  const __m128i spaces = _mm_set1_epi8(' ');
  const __m128i difference = _mm_set1_epi8(' ' ^ '\t');
  auto* q = reinterpret_cast<__m128i*>(out);
  for (int i = 0; i < 2; ++i) {
    const __m128i tab =
        _mm_andnot_si128(_mm_cmpgt_epi8(first, Index(i)), _mm_cmpgt_epi8(last, Index(i)));
    _mm_storeu_si128(q + i, _mm_xor_si128(spaces, _mm_and_si128(tab, difference)));
  }
}

// Bits 0 to n - 1, for n from 0 to 127, without a branch.
inline std::uint64_t Below(unsigned n) noexcept {
  return ((std::uint64_t{1} << (n & 63)) - 1) | (std::uint64_t{0} - (n >> 6));
}

// How many set bits start at bit 0 of m: 64 when all are.
inline unsigned TrailingOnes(std::uint64_t m) noexcept {
  return ~m == 0 ? 64U : static_cast<unsigned>(__builtin_ctzll(~m));
}

// The lowest set bit of m: 64 when none is.
inline unsigned TrailingZeros(std::uint64_t m) noexcept {
  return m == 0 ? 64U : static_cast<unsigned>(__builtin_ctzll(m));
}

}  // namespace
}  // namespace kvfilter::detail::sse2

#define KVF_KERNEL_NAMESPACE sse2
#include "kernel_impl.h"

#endif
