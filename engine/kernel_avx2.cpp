// The step kernel with AVX2: 64 bytes as two 32-byte vectors. Chosen at run time only where the
// CPU and the system support it. Everything in this file is compiled for AVX2; the shared
// headers come first so that their inline functions stay baseline code.
#include "kernel.h"

#if defined(KVF_HAVE_X86_KERNELS)
#include <cstring>

#include "text_unit.h"
#include "utf8.h"

#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,bmi,bmi2,popcnt,lzcnt"))), \
                             apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,bmi,bmi2,popcnt,lzcnt")
#endif

namespace kvfilter::detail::avx2 {
namespace {

struct Raw {
  __m256i v[2];
};

inline Raw Load(const std::uint8_t* p) noexcept {
  const auto* q = reinterpret_cast<const __m256i*>(p);
  return {{_mm256_loadu_si256(q), _mm256_loadu_si256(q + 1)}};
}

inline std::uint64_t Mask(__m256i a, __m256i b) noexcept {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(b))) << 32;
}

inline std::uint64_t Equal(const Raw& r, std::uint8_t byte) noexcept {
  const __m256i b = _mm256_set1_epi8(static_cast<char>(byte));
  return Mask(_mm256_cmpeq_epi8(r.v[0], b), _mm256_cmpeq_epi8(r.v[1], b));
}

inline std::uint64_t High(const Raw& r) noexcept { return Mask(r.v[0], r.v[1]); }

// Bytes in either of two ranges, [first, first + span] unsigned, as one mask. Moved by 0x80 -
// first, a range's bytes are the signed ones from -128 to -128 + span: one compare each.
inline std::uint64_t InRanges(const Raw& r, const std::uint8_t (&first)[2],
                              const std::uint8_t (&span)[2]) noexcept {
  __m256i in[2];
  for (int i = 0; i < 2; ++i) {
    in[i] = _mm256_setzero_si256();
    for (int k = 0; k < 2; ++k) {
      const __m256i moved =
          _mm256_add_epi8(r.v[i], _mm256_set1_epi8(static_cast<char>(0x80 - first[k])));
      const __m256i limit = _mm256_set1_epi8(static_cast<char>(-127 + span[k]));
      in[i] = _mm256_or_si256(in[i], _mm256_cmpgt_epi8(limit, moved));
    }
  }
  return Mask(in[0], in[1]);
}

// Tabs, escape introducers and bytes from 0x80: what a step of text to expand may not hold for
// the quickest path.
inline std::uint64_t Special(const Raw& r) noexcept {
  const __m256i tab = _mm256_set1_epi8('\t');
  const __m256i escape = _mm256_set1_epi8(0x1A);
  const __m256i a = _mm256_or_si256(
      r.v[0], _mm256_or_si256(_mm256_cmpeq_epi8(r.v[0], tab), _mm256_cmpeq_epi8(r.v[0], escape)));
  const __m256i b = _mm256_or_si256(
      r.v[1], _mm256_or_si256(_mm256_cmpeq_epi8(r.v[1], tab), _mm256_cmpeq_epi8(r.v[1], escape)));
  return static_cast<std::uint64_t>(
      static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(a, b))));
}

// Both quote characters and the backslash, as one mask.
inline std::uint64_t Quotes(const Raw& r) noexcept {
  const __m256i dq = _mm256_set1_epi8('"');
  const __m256i sq = _mm256_set1_epi8('\'');
  const __m256i bs = _mm256_set1_epi8('\\');
  __m256i any = _mm256_setzero_si256();
  for (int i = 0; i < 2; ++i) {
    any = _mm256_or_si256(any, _mm256_or_si256(_mm256_cmpeq_epi8(r.v[i], dq),
                                               _mm256_or_si256(_mm256_cmpeq_epi8(r.v[i], sq),
                                                               _mm256_cmpeq_epi8(r.v[i], bs))));
  }
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(any)));
}

inline void Store(std::uint8_t* out, const Raw& r) noexcept {
  auto* q = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(q, r.v[0]);
  _mm256_storeu_si256(q + 1, r.v[1]);
}

// 64 copies of one byte.
inline void StoreRepeated(std::uint8_t* out, char byte) noexcept {
  const __m256i s = _mm256_set1_epi8(byte);
  auto* q = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(q, s);
  _mm256_storeu_si256(q + 1, s);
}

inline void StoreSpaces(std::uint8_t* out) noexcept { StoreRepeated(out, ' '); }
inline void StoreTabs(std::uint8_t* out) noexcept { StoreRepeated(out, '\t'); }

// 32 spaces.
inline void StoreSpacesHalf(std::uint8_t* out) noexcept {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_set1_epi8(' '));
}

inline __m256i Index(int half) noexcept {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(BYTE_INDEX) + half);
}

// 64 bytes: the text's before byte n (n from 0 to 64), spaces from there on.
inline void StoreTextThenSpaces(std::uint8_t* out, const std::uint8_t* text, unsigned n) noexcept {
  const Raw r = Load(text);
  const __m256i count = _mm256_set1_epi8(static_cast<char>(n));
  const __m256i spaces = _mm256_set1_epi8(' ');
  auto* q = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(q, _mm256_blendv_epi8(spaces, r.v[0], _mm256_cmpgt_epi8(count, Index(0))));
  _mm256_storeu_si256(q + 1,
                      _mm256_blendv_epi8(spaces, r.v[1], _mm256_cmpgt_epi8(count, Index(1))));
}

// 32 bytes: tabs at bytes [from, to), spaces elsewhere (0 <= from <= to <= 32).
inline void StoreRunHalf(std::uint8_t* out, unsigned from, unsigned to) noexcept {
  const __m256i index = Index(0);
  const __m256i tab =
      _mm256_andnot_si256(_mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(from)), index),
                          _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(to)), index));
  // A space is 0x20 and a tab 0x09: one from the other by their difference.
  const __m256i run =
      _mm256_xor_si256(_mm256_set1_epi8(' '), _mm256_and_si256(tab, _mm256_set1_epi8(' ' ^ '\t')));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), run);
}

#include "kernel_bits_bmi.h"

}  // namespace
}  // namespace kvfilter::detail::avx2

#define KVF_KERNEL_NAMESPACE avx2
#include "kernel_impl.h"

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
