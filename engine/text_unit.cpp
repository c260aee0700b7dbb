/*
 * Classifies the unit at a position, testing for an escape first, then a double-byte pair, else a
 * single byte.
 */
#include "text_unit.h"

namespace kvfilter {

TextUnit ClassifyTextUnit(const char* position, std::uint16_t codePage,
                          LeadBytePredicate isLeadByte) noexcept {
  const auto* p = reinterpret_cast<const std::uint8_t*>(position);
  if (detail::IsEscapeAt(p)) {
    return {TextUnitKind::Escape, CharEscape::LENGTH,
            static_cast<std::uint8_t>(detail::EscapeWidth(p))};
  }
  // A lead byte before the NUL stays single, so the terminator is never swallowed.
  if (p[0] >= 0x80 && isLeadByte != nullptr && isLeadByte(codePage, p[0]) && p[1] != 0) {
    return {TextUnitKind::DoubleByte, 2, 2};
  }
  return {TextUnitKind::SingleByte, 1, 1};
}

}  // namespace kvfilter
