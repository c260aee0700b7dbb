// The -t option: one tab width, or a list of tab stops as GNU expand and unexpand take it
// (`4,8,12`, a last `/N` for every multiple of N after the list, a last `+N` for every N columns
// after its last stop). Several -t options add up to one list.
#ifndef KVFILTER_CLI_STREAM_TAB_STOPS_H
#define KVFILTER_CLI_STREAM_TAB_STOPS_H

#include <cstdint>
#include <string>
#include <vector>

#include "engine/convert.h"

namespace kvconvert {

struct TabStops {
  std::vector<std::int32_t> stops;  // ascending, as given so far
  kvfilter::StopsAfter after = kvfilter::StopsAfter::None;
  std::int32_t every = 0;  // the N of /N or +N
};

// Adds one -t argument to `tabs`. False with `error` set (the command-line message, without the
// program's name) when it is not a width or a list that GNU expand would take. Like GNU, commas
// and blanks separate stops, empty items are skipped (an empty argument leaves the stops as they
// are), separators may follow a / or +, and /0, +0 or a bare / or + set no repeat.
bool AddTabStops(const char* text, TabStops& tabs, std::string& error);

// What the stops come to. One listed stop, or only a repeat, is a uniform width (the fast
// paths'): `uniformWidth` is set and the list is empty. Otherwise `list` describes the stops,
// pointing into `tabs`, which must outlive it.
struct ResolvedStops {
  std::int32_t uniformWidth;  // 0 when `list` is in use
  kvfilter::TabStopList list;
};
ResolvedStops ResolveTabStops(const TabStops& tabs, std::int32_t defaultWidth);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_STREAM_TAB_STOPS_H
