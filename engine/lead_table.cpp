/*
 * Tabulates which bytes are lead bytes, with a flag for whether there are any, and offers a
 * built-in predicate for four double-byte code pages.
 */
#include "lead_table.h"

namespace kvfilter {

bool IsLeadBytePortable(std::uint16_t codePage, std::uint8_t byte) noexcept {
  switch (codePage) {
    case 932:
      return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
      return byte >= 0x81 && byte <= 0xFE;
    default:
      return false;
  }
}

namespace detail {

void BuildLeadTable(std::uint16_t codePage, LeadBytePredicate isLeadByte,
                    LeadTable& table) noexcept {
  table.any = false;
  for (unsigned b = 0; b < 256; ++b) {
    // A null predicate yields an empty table, and bytes below 0x80 never reach the predicate.
    const bool lead =
        b >= 0x80 && isLeadByte != nullptr && isLeadByte(codePage, static_cast<std::uint8_t>(b));
    table.lead[b] = lead;
    table.any = table.any || lead;
  }
}

}  // namespace detail
}  // namespace kvfilter
