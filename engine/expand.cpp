#include <cstring>

#include "convert.h"
#include "text_unit.h"

namespace kvfilter {
namespace {

using detail::LeadTable;
using detail::Modulus;
using detail::Stops;

template <class Scanner>
void Expand(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
            std::uint16_t codePage, LeadBytePredicate isLeadByte, char* output) noexcept {
  LeadTable table;
  detail::BuildLeadTable(codePage, isLeadByte, table);
  const Modulus mod(detail::NormalizeTabWidth(tabWidth));
  const auto* in = reinterpret_cast<const std::uint8_t*>(text);
  auto* out = reinterpret_cast<std::uint8_t*>(output);
  detail::ColumnTracker column{mod, in, mod.OfSigned(startColumn)};

  for (;;) {
    const std::size_t run = Scanner::template CopyRun<Stops::Expand>(in, out, table);
    in += run;
    out += run;
    const std::uint8_t b = *in;
    if (b == 0) {
      break;
    }
    if (b == '\t') {
      // Indentation comes in runs of tabs; after the first each is a whole tab width.
      std::size_t tabs = 1;
      while (in[tabs] == '\t') {
        ++tabs;
      }
      const std::size_t spaces = mod.width - column.At(in) + (tabs - 1) * mod.width;
      std::memset(out, ' ', spaces);
      out += spaces;
      in += tabs;
      column.Set(in, 0);
      continue;
    }
    const TextUnit unit = detail::ClassifyAt(in, table);
    detail::CopyShort(out, in, unit.length);
    out += unit.length;
    // An escape is narrower than it is long, and a line feed inside a pair is no line end.
    if (unit.kind == TextUnitKind::Escape || (unit.kind == TextUnitKind::DoubleByte && in[1] == '\n')) {
      column.Step(in, unit.length, unit.width);
    }
    in += unit.length;
  }
  *out = 0;
}

}  // namespace

std::uint64_t ExpandedSizeWide(const char* text, std::int32_t tabWidth) noexcept {
  const std::size_t length = std::strlen(text);
  std::uint64_t tabs = 0;
  for (std::size_t i = 0; i < length; ++i) {
    tabs += text[i] == '\t' ? 1U : 0U;
  }
  const std::uint64_t extraPerTab = detail::NormalizeTabWidth(tabWidth) - 1U;
  const std::uint64_t base = static_cast<std::uint64_t>(length) + 1U;
  if (extraPerTab != 0 && tabs > (UINT64_MAX - base) / extraPerTab) {
    return UINT64_MAX;
  }
  return base + tabs * extraPerTab;
}

std::int32_t ExpandedSize(const char* text, std::int32_t tabWidth) noexcept {
  const std::uint64_t size = ExpandedSizeWide(text, tabWidth);
  return size > static_cast<std::uint64_t>(INT32_MAX) ? EXPANDED_SIZE_TOO_LARGE
                                                      : static_cast<std::int32_t>(size);
}

void ExpandTabs(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                std::uint16_t codePage, LeadBytePredicate isLeadByte, char* output) noexcept {
  Expand<detail::FastScanner>(text, tabWidth, startColumn, codePage, isLeadByte, output);
}

void detail::ExpandTabsPortable(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                                std::uint16_t codePage, LeadBytePredicate isLeadByte,
                                char* output) noexcept {
  Expand<detail::PortableScanner>(text, tabWidth, startColumn, codePage, isLeadByte, output);
}

}  // namespace kvfilter
