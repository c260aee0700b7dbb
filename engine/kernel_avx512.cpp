// The step kernel with AVX-512: 64 bytes as one 64-byte vector, its masks straight from compares
// into mask registers. Chosen at run time only where the CPU and the system support it (see
// dispatch.cpp). Everything in this file is compiled for AVX-512; the shared headers come first
// so that their inline functions stay baseline code.
//
// Built with KVF_AVX512_EMULATION naming a header, the same kernel runs on the intrinsics that
// header gives instead, so that machines without AVX-512 test it too.
#include "kernel.h"

#if defined(KVF_HAVE_X86_KERNELS)
#include <cstring>

#include "text_unit.h"
#include "utf8.h"

#if defined(KVF_AVX512_EMULATION)
#include KVF_AVX512_EMULATION
#else
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(                                                               \
    __attribute__((                                                                         \
        target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt,lzcnt"))), \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt,lzcnt")
#endif
#endif

namespace kvfilter::detail::avx512 {
namespace {

#include "kernel_bits_bmi.h"

struct Raw {
  __m512i v;
};

inline Raw Load(const std::uint8_t* p) noexcept { return {_mm512_loadu_si512(p)}; }

inline __m512i Repeat(std::uint8_t byte) noexcept {
  return _mm512_set1_epi8(static_cast<char>(byte));
}

inline std::uint64_t Equal(const Raw& r, std::uint8_t byte) noexcept {
  return _mm512_cmpeq_epi8_mask(r.v, Repeat(byte));
}

inline std::uint64_t High(const Raw& r) noexcept { return _mm512_movepi8_mask(r.v); }

// Bytes in either of two ranges, [first, first + span] unsigned, as one mask.
inline std::uint64_t InRanges(const Raw& r, const std::uint8_t (&first)[2],
                              const std::uint8_t (&span)[2]) noexcept {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(r.v, Repeat(first[0])), Repeat(span[0])) |
         _mm512_cmple_epu8_mask(_mm512_sub_epi8(r.v, Repeat(first[1])), Repeat(span[1]));
}

// Tabs, escape introducers and bytes from 0x80: what a step of text to expand may not hold for
// the quickest path.
inline std::uint64_t Special(const Raw& r) noexcept {
  return Equal(r, '\t') | Equal(r, CharEscape::INTRODUCER) | High(r);
}

// Both quote characters and the backslash, as one mask.
inline std::uint64_t Quotes(const Raw& r) noexcept {
  return Equal(r, '"') | Equal(r, '\'') | Equal(r, '\\');
}

inline void Store(std::uint8_t* out, const Raw& r) noexcept { _mm512_storeu_si512(out, r.v); }

inline void StoreSpaces(std::uint8_t* out) noexcept { _mm512_storeu_si512(out, Repeat(' ')); }
inline void StoreTabs(std::uint8_t* out) noexcept { _mm512_storeu_si512(out, Repeat('\t')); }

// 32 spaces.
inline void StoreSpacesHalf(std::uint8_t* out) noexcept {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_set1_epi8(' '));
}

// 64 bytes: the text's before byte n (n from 0 to 64), spaces from there on.
inline void StoreTextThenSpaces(std::uint8_t* out, const std::uint8_t* text, unsigned n) noexcept {
  _mm512_storeu_si512(out, _mm512_mask_blend_epi8(Below(n), Repeat(' '), Load(text).v));
}

// 32 bytes: tabs at bytes [from, to), spaces elsewhere (0 <= from <= to <= 32).
inline void StoreRunHalf(std::uint8_t* out, unsigned from, unsigned to) noexcept {
  const auto tabs = static_cast<std::uint32_t>(Below(to) & ~Below(from));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(out),
                      _mm256_mask_blend_epi8(tabs, _mm256_set1_epi8(' '), _mm256_set1_epi8('\t')));
}

}  // namespace
}  // namespace kvfilter::detail::avx512

#define KVF_KERNEL_NAMESPACE avx512
#include "kernel_impl.h"

#if !defined(KVF_AVX512_EMULATION)
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif
#endif
