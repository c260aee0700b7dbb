#include "text_length.h"

#include <cstdint>

#include "dispatch.h"
#include "page.h"
#include "walk.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
#include <immintrin.h>
#define KVF_HAVE_AVX2_SEARCH 1
#endif

namespace kvfilter::detail {
namespace {

// Each search loads whole aligned blocks, the first from before the text: an aligned block never
// crosses a page end, so neither it nor the NUL's block reaches a page without text. Blocks are
// addresses rather than pointers into the text, which they may begin before or end after; their
// offsets from the text are in modular arithmetic.

#if defined(__SSE2__)
KVF_NO_SANITIZE_ADDRESS std::size_t LengthWithinSse2(const char* text, std::size_t most) noexcept {
  constexpr std::uintptr_t BLOCK = 64;
  const auto address = reinterpret_cast<std::uintptr_t>(text);
  std::uintptr_t block = address & ~(BLOCK - 1);
  std::uint64_t keep = ~std::uint64_t{0} << (address - block);
  const __m128i zero = _mm_setzero_si128();
  for (;;) {
    const auto* v = reinterpret_cast<const __m128i*>(block);  // NOLINT(performance-no-int-to-ptr)
    const __m128i a = _mm_load_si128(v);
    const __m128i b = _mm_load_si128(v + 1);
    const __m128i c = _mm_load_si128(v + 2);
    const __m128i d = _mm_load_si128(v + 3);
    // Mostly none: the unsigned minimum of all tells that in one test.
    const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) != 0) {
      const auto mask = [&](__m128i x) {
        return static_cast<std::uint64_t>(
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))));
      };
      const std::uint64_t nuls = (mask(a) | mask(b) << 16 | mask(c) << 32 | mask(d) << 48) & keep;
      if (nuls != 0) {
        const std::size_t length = block + static_cast<unsigned>(__builtin_ctzll(nuls)) - address;
        return length < most ? length : most;
      }
    }
    if (block + BLOCK - address >= most) {
      return most;
    }
    block += BLOCK;
    keep = ~std::uint64_t{0};
  }
}
#endif

#if defined(KVF_HAVE_AVX2_SEARCH)
// The first NUL of the 512-byte block at `block` from its byte `skip` on, as an offset in it;
// 512 when none. Apart from the search's loop, so that the loop keeps no loaded bytes for it.
__attribute__((target("avx2,bmi"), noinline)) KVF_NO_SANITIZE_ADDRESS unsigned NulInBlock(
    std::uintptr_t block, unsigned skip) noexcept {
  const auto* v = reinterpret_cast<const __m256i*>(block);  // NOLINT(performance-no-int-to-ptr)
  const __m256i zero = _mm256_setzero_si256();
  for (unsigned from = 0; from < 512; from += 64) {
    const auto* w = v + from / 32;
    const std::uint64_t low =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(w), zero)));
    const std::uint64_t high = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_load_si256(w + 1), zero)));
    const std::uint64_t keep = skip >= from + 64 ? 0
                               : skip <= from    ? ~std::uint64_t{0}
                                                 : ~std::uint64_t{0} << (skip - from);
    const std::uint64_t nuls = (low | high << 32) & keep;
    if (nuls != 0) {
      return from + static_cast<unsigned>(_tzcnt_u64(nuls));
    }
  }
  return 512;
}

// Blocks of 512 bytes, whose bytes' unsigned minimum tells in one test that they hold no NUL.
__attribute__((target("avx2,bmi"))) KVF_NO_SANITIZE_ADDRESS std::size_t LengthWithinAvx2(
    const char* text, std::size_t most) noexcept {
  constexpr std::uintptr_t BLOCK = 512;
  const auto address = reinterpret_cast<std::uintptr_t>(text);
  std::uintptr_t block = address & ~(BLOCK - 1);
  unsigned skip = static_cast<unsigned>(address - block);  // bytes of the block before the text
  const __m256i zero = _mm256_setzero_si256();
  for (;;) {
    const auto* v = reinterpret_cast<const __m256i*>(block);  // NOLINT(performance-no-int-to-ptr)
    __m256i least[4];
    for (int i = 0; i < 4; ++i) {
      least[i] = _mm256_min_epu8(
          _mm256_min_epu8(_mm256_load_si256(v + i), _mm256_load_si256(v + i + 4)),
          _mm256_min_epu8(_mm256_load_si256(v + i + 8), _mm256_load_si256(v + i + 12)));
    }
    const __m256i all =
        _mm256_min_epu8(_mm256_min_epu8(least[0], least[1]), _mm256_min_epu8(least[2], least[3]));
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(all, zero)) != 0) {
      const unsigned at = NulInBlock(block, skip);
      if (at < BLOCK) {
        const std::size_t length = block + at - address;
        return length < most ? length : most;
      }
    }
    if (block + BLOCK - address >= most) {
      return most;
    }
    block += BLOCK;
    skip = 0;
  }
}
#endif

}  // namespace

std::size_t TextLengthWithinOn(Isa isa, const char* text, std::size_t most) noexcept {
#if defined(KVF_HAVE_AVX2_SEARCH)
  if (isa == Isa::Avx2 || isa == Isa::Avx512) {
    return LengthWithinAvx2(text, most);
  }
#endif
#if defined(__SSE2__)
  if (isa != Isa::Portable) {
    return LengthWithinSse2(text, most);
  }
#endif
  std::size_t length = 0;
  while (length < most && text[length] != '\0') {
    ++length;
  }
  return length;
}

std::size_t TextLengthWithin(const char* text, std::size_t most) noexcept {
  // Decided once, thread-safe: the widest search this CPU runs.
  static const Isa isa = IsaSupported(Isa::Avx2) ? Isa::Avx2 : Isa::Sse2;
  return TextLengthWithinOn(isa, text, most);
}

void ExtendText(Cursor& c) noexcept {
  // Small enough to be found just before it is converted, while the bytes are still in the
  // cache; large enough that the search is seldom left and entered.
  constexpr std::size_t PIECE = 2048;
  const std::size_t found = TextLengthWithin(reinterpret_cast<const char*>(c.inEnd), PIECE);
  c.inEnd += found;
  c.endKnown = found < PIECE;
#if defined(__GNUC__)
  // The next piece is asked for now, to arrive while this one is converted: searching it then
  // does not wait for memory. (A prefetch never faults, wherever the text ends.)
  if (!c.endKnown) {
    const auto next = reinterpret_cast<std::uintptr_t>(c.inEnd);
    for (std::uintptr_t line = 0; line < PIECE; line += 128) {
      // An address, not a pointer into the text, which may have ended.
      __builtin_prefetch(
          reinterpret_cast<const void*>(next + line),  // NOLINT(performance-no-int-to-ptr)
          0, 3);
    }
  }
#endif
}

}  // namespace kvfilter::detail
