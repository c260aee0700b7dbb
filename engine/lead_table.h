// The lead bytes of one code page, asked of the predicate once per call instead of once per byte.
#ifndef KVFILTER_ENGINE_LEAD_TABLE_H
#define KVFILTER_ENGINE_LEAD_TABLE_H

#include <cstdint>

#include "convert.h"

namespace kvfilter::detail {

struct LeadTable {
  bool lead[256];
  bool any;
};

void BuildLeadTable(std::uint16_t codePage, LeadBytePredicate isLeadByte,
                    LeadTable& table) noexcept;

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_LEAD_TABLE_H
