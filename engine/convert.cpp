#include "convert.h"

#include "dispatch.h"
#include "kernel.h"
#include "tab_stops.h"
#include "walk.h"

namespace kvfilter {
namespace detail {
namespace {

KernelFunction KernelFor(Isa isa) noexcept {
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

// The block through the kernel where it can go and unit by unit elsewhere: after a step the
// kernel refused, one step's worth of units, then the kernel again.
ConvertProgress Run(Isa isa, const ConvertOptions& options, ConvertState& state, const char* text,
                    bool last, char* output, std::size_t capacity, bool bounded) noexcept {
  const Context context(options, last);
  // The kernels know one tab width only; stop lists take the unit walk.
  const KernelFunction kernel = options.tabStops == nullptr ? KernelFor(isa) : nullptr;
  const auto* begin = reinterpret_cast<const std::uint8_t*>(text);
  auto* out = reinterpret_cast<std::uint8_t*>(output);
  Cursor c{begin, out, bounded ? out + capacity : nullptr};
  constexpr std::size_t STEP = 64;
  WalkStop why = WalkStop::Limit;
  for (;;) {
    if (kernel != nullptr && state.pendingSpaces == 0 && state.owedSpaces == 0) {
      kernel(context, state, c);
    }
    why = WalkUnits(context, state, c, kernel != nullptr ? c.in + STEP : nullptr);
    if (why != WalkStop::Limit) {
      break;
    }
  }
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

std::size_t ConvertWhole(Isa isa, const ConvertOptions& options, const char* text,
                         char* output) noexcept {
  ConvertState state;
  BeginConvert(options, state);
  const ConvertProgress progress = Run(isa, options, state, text, true, output, 0, false);
  output[progress.written] = '\0';
  return progress.written;
}

}  // namespace

std::size_t ExpandTabsWith(Isa isa, const char* text, std::int32_t tabWidth,
                           std::int32_t startColumn, std::uint16_t codePage,
                           LeadBytePredicate isLeadByte, char* output) noexcept {
  return ConvertWhole(
      isa,
      OneShot(Conversion::ExpandTabs, tabWidth, startColumn, codePage, isLeadByte, false, false),
      text, output);
}

std::size_t CompressSpacesWith(Isa isa, const char* text, std::int32_t tabWidth,
                               std::int32_t startColumn, std::uint16_t codePage,
                               LeadBytePredicate isLeadByte, bool quoteAware, bool strict,
                               char* output) noexcept {
  return ConvertWhole(isa,
                      OneShot(Conversion::CompressSpaces, tabWidth, startColumn, codePage,
                              isLeadByte, quoteAware, strict),
                      text, output);
}

ConvertProgress ConvertBlockWith(Isa isa, const ConvertOptions& options, ConvertState& state,
                                 const char* text, bool last, char* output,
                                 std::size_t capacity) noexcept {
  return Run(isa, options, state, text, last, output, capacity, true);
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
                             bool last, char* output, std::size_t capacity) noexcept {
  return detail::ConvertBlockWith(detail::BestIsa(), options, state, text, last, output, capacity);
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

}  // namespace kvfilter
