// The NUL search of the one-shot conversions, which convert a NUL-terminated text a piece at a
// time, each piece found just before it is converted, while its bytes are still in the cache.
#ifndef KVFILTER_ENGINE_TEXT_LENGTH_H
#define KVFILTER_ENGINE_TEXT_LENGTH_H

#include <cstddef>

#include "dispatch.h"

namespace kvfilter::detail {

// The length of the NUL-terminated text at `text` when it is below `most`, else `most`. Its
// vector loads may touch bytes past the NUL, never outside the NUL's page (see convert.h).
std::size_t TextLengthWithin(const char* text, std::size_t most) noexcept;

// The same by the search of `isa` (AVX2's for AVX-512), which this CPU must run: for the tests.
std::size_t TextLengthWithinOn(Isa isa, const char* text, std::size_t most) noexcept;

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_TEXT_LENGTH_H
