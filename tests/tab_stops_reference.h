// An independent expansion over a list of tab stops, for the tests and the fuzzer: absolute
// 64-bit columns and the next stop found by looking at every stop.
#ifndef KVFILTER_TESTS_TAB_STOPS_REFERENCE_H
#define KVFILTER_TESTS_TAB_STOPS_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/convert.h"

namespace kvtest {

struct Stops {
  std::vector<std::int32_t> columns;
  kvfilter::StopsAfter after = kvfilter::StopsAfter::None;
  std::int32_t every = 0;

  kvfilter::TabStopList List() const { return {columns.data(), columns.size(), after, every}; }
};

// Code page 932 units; a tab past the last stop of a plain list is one space.
inline std::string ExpandReference(const std::string& text, const Stops& stops,
                                   std::int64_t column) {
  const auto next = [&](std::int64_t at) -> std::int64_t {
    for (const std::int32_t stop : stops.columns) {
      if (stop > at) {
        return stop;
      }
    }
    const std::int64_t last = stops.columns.empty() ? 0 : stops.columns.back();
    switch (stops.after) {
      case kvfilter::StopsAfter::Multiples:
        return (at / stops.every + 1) * stops.every;
      case kvfilter::StopsAfter::Increment:
        return at + stops.every - (at - last) % stops.every;
      case kvfilter::StopsAfter::None:
        break;
    }
    return at + 1;
  };
  std::string out;
  for (const char* p = text.c_str(); *p != '\0';) {
    const kvfilter::TextUnit unit =
        kvfilter::ClassifyTextUnit(p, 932, kvfilter::IsLeadBytePortable);
    const bool single = unit.kind == kvfilter::TextUnitKind::SingleByte;
    if (single && *p == '\t') {
      const std::int64_t to = next(column);
      out.append(static_cast<std::size_t>(to - column), ' ');
      column = to;
    } else {
      out.append(p, unit.length);
      column = single && *p == '\n' ? 0 : column + unit.width;
    }
    p += unit.length;
  }
  return out;
}

}  // namespace kvtest

#endif  // KVFILTER_TESTS_TAB_STOPS_REFERENCE_H
