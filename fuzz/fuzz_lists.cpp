// Tab-stop lists: expansion against a reference with absolute columns; compression, plain and
// strict, over whole lines or leading blanks only, keeps every column (its output expands to
// what the text expands to); and any cuts into blocks give the whole-text result. The engine's
// blocks hold NULs where the text has 0x01 (see NUL_STAND_IN).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/convert_blocks.h"
#include "tests/tab_stops_reference.h"

namespace {

// Header: selector (leading blanks only, number of cuts), stop count, repeat kind and size, start
// column; then a byte per stop (its gap to the one before) and per cut (its gap to the last cut);
// the rest, up to a NUL, is the text.
struct Input {
  kvtest::Stops stops;
  std::int32_t start;
  bool initialOnly;
  std::vector<std::size_t> cuts;
  std::string text;
};

bool Decode(const std::uint8_t* data, std::size_t size, Input& in) {
  if (size < 4) {
    return false;
  }
  const std::uint8_t selector = data[0];
  const std::size_t count = data[1] & 7U;
  in.stops.after = static_cast<kvfilter::StopsAfter>((data[2] & 3U) % 3);
  in.stops.every = 1 + (data[2] >> 2) % 16;
  in.start = data[3] % 48;
  in.initialOnly = (selector & 1) != 0;
  std::size_t at = 4;
  std::int32_t column = 0;
  for (std::size_t i = 0; i < count && at < size; ++i) {
    column += 1 + data[at++] % 12;
    in.stops.columns.push_back(column);
  }
  const std::size_t cutCount = (selector >> 1) & 7U;
  std::size_t cut = 0;
  for (std::size_t i = 0; i < cutCount && at < size; ++i) {
    cut += data[at++];
    in.cuts.push_back(cut);
  }
  const auto* text = reinterpret_cast<const char*>(data + at);
  in.text.assign(text, ::strnlen(text, size - at));
  for (std::size_t& c : in.cuts) {
    c = c < in.text.size() ? c : in.text.size();
  }
  return true;
}

std::string Convert(const kvfilter::ConvertOptions& options, const std::string& text,
                    const std::vector<std::size_t>& cuts) {
  const kvtest::BlockResult result = kvtest::ConvertInBlocks(nullptr, options, text, cuts, 256);
  if (!result.error.empty()) {
    std::abort();
  }
  return result.output;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in;
  if (!Decode(data, size, in)) {
    return 0;
  }
  const std::string text = kvtest::Replaced(in.text, kvtest::NUL_STAND_IN, '\0');
  const kvfilter::TabStopList list = in.stops.List();
  kvfilter::ConvertOptions options;
  options.tabStops = &list;
  options.startColumn = in.start;
  options.conversion = kvfilter::Conversion::ExpandTabs;
  const std::string expanded = Convert(options, text, {});
  if (expanded != kvtest::Replaced(kvtest::ExpandReference(in.text, in.stops, in.start),
                                   kvtest::NUL_STAND_IN, '\0')) {
    std::abort();
  }
  kvfilter::ConvertOptions each = options;
  each.initialOnly = in.initialOnly;
  if (Convert(each, text, in.cuts) != Convert(each, text, {})) {
    std::abort();
  }
  each.conversion = kvfilter::Conversion::CompressSpaces;
  for (const bool strict : {false, true}) {
    each.quoteAware = strict;
    each.strict = strict;
    const std::string compressed = Convert(each, text, {});
    if (Convert(each, text, in.cuts) != compressed ||
        Convert(options, compressed, {}) != expanded) {
      std::abort();
    }
  }
  return 0;
}
