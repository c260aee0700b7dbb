// The instruction sets the conversions are built for, and the one place that chooses among them.
// Tests and fuzzers name a path explicitly and hold the vector paths to the portable one.
#ifndef KVFILTER_ENGINE_DISPATCH_H
#define KVFILTER_ENGINE_DISPATCH_H

#include <cstddef>
#include <cstdint>

#include "convert.h"

namespace kvfilter::detail {

enum class Isa : std::uint8_t { Portable, Sse2, Avx2, Avx512 };

inline constexpr Isa ALL_ISAS[] = {Isa::Portable, Isa::Sse2, Isa::Avx2, Isa::Avx512};

// Whether this build has the path and this CPU and system can run it.
bool IsaSupported(Isa isa) noexcept;

// The fastest supported path, found once.
Isa BestIsa() noexcept;

const char* IsaName(Isa isa) noexcept;

// The public conversions on a named path, which must be supported.
std::size_t ExpandTabsWith(Isa isa, const char* text, std::int32_t tabWidth,
                           std::int32_t startColumn, std::uint16_t codePage,
                           LeadBytePredicate isLeadByte, char* output) noexcept;
std::size_t CompressSpacesWith(Isa isa, const char* text, std::int32_t tabWidth,
                               std::int32_t startColumn, std::uint16_t codePage,
                               LeadBytePredicate isLeadByte, bool quoteAware, bool strict,
                               char* output) noexcept;
ConvertProgress ConvertBlockWith(Isa isa, const ConvertOptions& options, ConvertState& state,
                                 const char* text, std::size_t length, bool last, char* output,
                                 std::size_t capacity) noexcept;

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_DISPATCH_H
