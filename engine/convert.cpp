#include "convert.h"

#include <cstddef>

#include "dispatch.h"
#include "kernel.h"
#include "tab_stops.h"
#include "text_length.h"
#include "walk.h"

namespace kvfilter {
namespace detail {
namespace {

// The kernel of `isa` for `options`, or null. The kernels know one tab width only: stop lists
// take the unit walk.
KernelFunction KernelFor(Isa isa, const ConvertOptions& options) noexcept {
  if (options.tabStops != nullptr) {
    return nullptr;
  }
#if defined(KVF_HAVE_X86_KERNELS)
  switch (isa) {
    case Isa::Sse2:
      return sse2::RunKernel;
    case Isa::Avx2:
      return avx2::RunKernel;
    case Isa::Avx512:
      return avx512::RunKernel;
    case Isa::Portable:
      break;
  }
#else
  (void)isa;
#endif
  return nullptr;
}

// Converts from c.in through the kernel where it can go and unit by unit elsewhere: after a step
// the kernel refused, one step's worth of units, then the kernel again. Where the text's end is
// not known yet, the walk goes as far as the units it looks at are known.
WalkStop Drive(const Context& context, KernelFunction kernel, ConvertState& state,
               Cursor& c) noexcept {
  constexpr std::ptrdiff_t STEP = 64;
  constexpr auto UNIT = static_cast<std::ptrdiff_t>(CharEscape::LENGTH);
  for (;;) {
    if (kernel != nullptr && state.pendingSpaces == 0 && state.owedSpaces == 0) {
      kernel(context, state, c);
    }
    while (!c.endKnown && c.inEnd - c.in < STEP + UNIT) {
      ExtendText(c);
    }
    // With the kernel, a step's worth of units; where the end is not known, only units that,
    // with the bytes they look at, are known text. (Null: up to the text's end.)
    const std::uint8_t* limit = nullptr;
    if (kernel != nullptr && c.inEnd - c.in > STEP) {
      limit = c.in + STEP;
    } else if (!c.endKnown) {
      limit = c.inEnd - UNIT;
    }
    const WalkStop why = WalkUnits(context, state, c, limit);
    if (why != WalkStop::Limit) {
      return why;
    }
  }
}

ConvertProgress Run(Isa isa, const ConvertOptions& options, ConvertState& state, const char* text,
                    std::size_t length, bool last, char* output, std::size_t capacity) noexcept {
  const Context context(options, last);
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text);
  auto* out = reinterpret_cast<std::uint8_t*>(output);
  Cursor c{begin, begin + length, out, out + capacity, true};
  WalkStop why = Drive(context, KernelFor(isa, options), state, c);
  if (why == WalkStop::End && last) {
    why = FinishBlock(context, state, c);
  }
  return {static_cast<std::size_t>(c.in - begin), static_cast<std::size_t>(c.out - out),
          why == WalkStop::Full};
}

ConvertOptions OneShot(Conversion conversion, std::int32_t tabWidth, std::int32_t startColumn,
                       std::uint16_t codePage, LeadBytePredicate isLeadByte, bool quoteAware,
                       bool strict) noexcept {
  ConvertOptions options;
  options.conversion = conversion;
  options.tabWidth = tabWidth;
  options.startColumn = startColumn;
  options.codePage = codePage;
  options.isLeadByte = isLeadByte;
  options.quoteAware = quoteAware;
  options.strict = strict;
  return options;
}

// Converts a whole text into an output sized for it, and ends the output with a NUL. `length`
// null: the text is NUL-terminated, and found a piece at a time as the conversion reaches it, so
// that its bytes are read from memory once.
std::size_t ConvertWhole(Isa isa, const ConvertOptions& options, const char* text,
                         const std::size_t* length, char* output) noexcept {
  ConvertState state;
  BeginConvert(options, state);
  const Context context(options, true);
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text);
  auto* out = reinterpret_cast<std::uint8_t*>(output);
  Cursor c{begin, length != nullptr ? begin + *length : begin, out, nullptr, length != nullptr};
  if (Drive(context, KernelFor(isa, options), state, c) == WalkStop::End) {
    FinishBlock(context, state, c);
  }
  const auto written = static_cast<std::size_t>(c.out - out);
  output[written] = '\0';
  return written;
}

}  // namespace

std::size_t ExpandTabsWith(Isa isa, const char* text, std::int32_t tabWidth,
                           std::int32_t startColumn, std::uint16_t codePage,
                           LeadBytePredicate isLeadByte, char* output) noexcept {
  return ConvertWhole(
      isa,
      OneShot(Conversion::ExpandTabs, tabWidth, startColumn, codePage, isLeadByte, false, false),
      text, nullptr, output);
}

std::size_t CompressSpacesWith(Isa isa, const char* text, std::int32_t tabWidth,
                               std::int32_t startColumn, std::uint16_t codePage,
                               LeadBytePredicate isLeadByte, bool quoteAware, bool strict,
                               char* output) noexcept {
  return ConvertWhole(isa,
                      OneShot(Conversion::CompressSpaces, tabWidth, startColumn, codePage,
                              isLeadByte, quoteAware, strict),
                      text, nullptr, output);
}

ConvertProgress ConvertBlockWith(Isa isa, const ConvertOptions& options, ConvertState& state,
                                 const char* text, std::size_t length, bool last, char* output,
                                 std::size_t capacity) noexcept {
  return Run(isa, options, state, text, length, last, output, capacity);
}

}  // namespace detail

void BeginConvert(const ConvertOptions& options, ConvertState& state) noexcept {
  std::uint32_t column = 0;
  if (options.tabStops != nullptr) {
    const std::int32_t start = options.startColumn < 0 ? 0 : options.startColumn;
    column = detail::ListStops(*options.tabStops).FromAbsolute(static_cast<std::uint32_t>(start));
  } else {
    column =
        detail::Modulus(detail::NormalizeTabWidth(options.tabWidth)).OfSigned(options.startColumn);
  }
  state = ConvertState{0, 0, column, detail::QUOTE_NONE, true};
}

ConvertProgress ConvertBlock(const ConvertOptions& options, ConvertState& state, const char* text,
                             std::size_t length, bool last, char* output,
                             std::size_t capacity) noexcept {
  return detail::ConvertBlockWith(detail::BestIsa(), options, state, text, length, last, output,
                                  capacity);
}

std::size_t ExpandTabs(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                       std::uint16_t codePage, LeadBytePredicate isLeadByte,
                       char* output) noexcept {
  return detail::ExpandTabsWith(detail::BestIsa(), text, tabWidth, startColumn, codePage,
                                isLeadByte, output);
}

std::size_t CompressSpaces(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                           std::uint16_t codePage, LeadBytePredicate isLeadByte, bool quoteAware,
                           bool strict, char* output) noexcept {
  return detail::CompressSpacesWith(detail::BestIsa(), text, tabWidth, startColumn, codePage,
                                    isLeadByte, quoteAware, strict, output);
}

std::size_t ExpandTabsOfLength(const char* text, std::size_t length, std::int32_t tabWidth,
                               std::int32_t startColumn, std::uint16_t codePage,
                               LeadBytePredicate isLeadByte, char* output) noexcept {
  return detail::ConvertWhole(detail::BestIsa(),
                              detail::OneShot(Conversion::ExpandTabs, tabWidth, startColumn,
                                              codePage, isLeadByte, false, false),
                              text, &length, output);
}

std::size_t CompressSpacesOfLength(const char* text, std::size_t length, std::int32_t tabWidth,
                                   std::int32_t startColumn, std::uint16_t codePage,
                                   LeadBytePredicate isLeadByte, bool quoteAware, bool strict,
                                   char* output) noexcept {
  return detail::ConvertWhole(detail::BestIsa(),
                              detail::OneShot(Conversion::CompressSpaces, tabWidth, startColumn,
                                              codePage, isLeadByte, quoteAware, strict),
                              text, &length, output);
}

}  // namespace kvfilter
