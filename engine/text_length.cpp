#include "text_length.h"

#include <cstdint>

#include "page.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kvfilter::detail {

#if defined(__SSE2__)

namespace {

constexpr std::uintptr_t BLOCK = 64;

// The NUL bytes among the 64 at `block`, which is aligned to 64 bytes and so lies in one page.
KVF_NO_SANITIZE_ADDRESS inline std::uint64_t NulsIn(const std::uint8_t* block) noexcept {
  const auto* v = reinterpret_cast<const __m128i*>(block);
  const __m128i zero = _mm_setzero_si128();
  const __m128i a = _mm_load_si128(v);
  const __m128i b = _mm_load_si128(v + 1);
  const __m128i c = _mm_load_si128(v + 2);
  const __m128i d = _mm_load_si128(v + 3);
  // Mostly none: the unsigned minimum of all tells that in one test.
  const __m128i least = _mm_min_epu8(_mm_min_epu8(a, b), _mm_min_epu8(c, d));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(least, zero)) == 0) {
    return 0;
  }
  const auto mask = [&](__m128i x) {
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, zero))));
  };
  return mask(a) | mask(b) << 16 | mask(c) << 32 | mask(d) << 48;
}

}  // namespace

std::size_t TextLengthWithin(const char* text, std::size_t most) noexcept {
  // Whole aligned blocks, the first from before the text: an aligned block never crosses a page
  // end, so neither it nor the NUL's block reaches a page without text.
  const auto address = reinterpret_cast<std::uintptr_t>(text);
  std::uintptr_t block = address & ~(BLOCK - 1);
  std::uint64_t keep = ~std::uint64_t{0} << (address - block);
  for (;;) {
    const std::uint64_t nuls = NulsIn(reinterpret_cast<const std::uint8_t*>(block)) & keep;
    // Offsets from the text, in modular arithmetic: the first block starts before it.
    const std::size_t before = block - address;
    if (nuls != 0) {
      const std::size_t length = before + static_cast<unsigned>(__builtin_ctzll(nuls));
      return length < most ? length : most;
    }
    if (before + BLOCK >= most) {
      return most;
    }
    block += BLOCK;
    keep = ~std::uint64_t{0};
  }
}

#else

std::size_t TextLengthWithin(const char* text, std::size_t most) noexcept {
  std::size_t length = 0;
  while (length < most && text[length] != '\0') {
    ++length;
  }
  return length;
}

#endif

}  // namespace kvfilter::detail
