// ExpandTabs: within its bound, NUL-terminated, no tab left outside double-byte characters, and
// every other unit on its line and column.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvfuzz::Arguments args;
  if (!kvfuzz::Decode(data, size, args)) {
    return 0;
  }
  if (kvfilter::ExpandedSizeWide(args.text.c_str(), args.tabWidth) > kvfuzz::MAX_OUTPUT) {
    return 0;
  }
  const std::string out = kvfuzz::Expand(args.text, args);
  for (const char* p = out.c_str(); *p != '\0';) {
    const kvfilter::TextUnit unit =
        kvfilter::ClassifyTextUnit(p, args.codePage, kvfilter::IsLeadBytePortable);
    if (unit.kind == kvfilter::TextUnitKind::SingleByte && *p == '\t') {
      std::abort();
    }
    p += unit.length;
  }
  if (!(kvfuzz::PlaceUnits(out, args) == kvfuzz::PlaceUnits(args.text, args))) {
    std::abort();
  }
  return 0;
}
