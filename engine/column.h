// Column arithmetic by remainder: columns are kept in [0, width), so no line is too long and
// nothing overflows.
#ifndef KVFILTER_ENGINE_COLUMN_H
#define KVFILTER_ENGINE_COLUMN_H

#include <cstdint>

namespace kvfilter::detail {

// Tab width below 1 behaves as 1.
constexpr std::uint32_t NormalizeTabWidth(std::int32_t tabWidth) noexcept {
  return tabWidth < 1 ? 1U : static_cast<std::uint32_t>(tabWidth);
}

// Remainders by the tab width; the reciprocal turns the remainder into two multiplications.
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

  // value / width for a value below 2^32.
  std::uint32_t Quotient(std::uint32_t value) const noexcept {
#if defined(__SIZEOF_INT128__)
    return static_cast<std::uint32_t>((static_cast<unsigned __int128>(reciprocal) * value) >> 64);
#else
    return value / width;
#endif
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

  // column + step for a column already in [0, width) and a small step.
  std::uint32_t Advance(std::uint32_t column, std::uint32_t step) const noexcept {
    const std::uint64_t next = static_cast<std::uint64_t>(column) + step;
    return next < width ? static_cast<std::uint32_t>(next) : Of(next);
  }
};

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_COLUMN_H
