// CompressSpaces in all four switch combinations: never longer than the input, NUL-terminated,
// the same text once expanded, and every non-blank unit on its line and column.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvfuzz::Arguments args;
  if (!kvfuzz::Decode(data, size, args)) {
    return 0;
  }
  const std::size_t capacity = args.text.size() + 1;
  char* out = static_cast<char*>(std::malloc(capacity));  // exactly the bound
  kvfilter::CompressSpaces(args.text.c_str(), args.tabWidth, args.startColumn, args.codePage,
                           kvfilter::IsLeadBytePortable, args.quoteAware, args.strict, out);
  const std::size_t length = ::strnlen(out, capacity);
  if (length >= capacity) {
    std::abort();
  }
  const std::string compressed(out, length);
  std::free(out);
  if (!(kvfuzz::PlaceUnits(compressed, args) == kvfuzz::PlaceUnits(args.text, args))) {
    std::abort();
  }
  if (kvfilter::ExpandedSizeWide(args.text.c_str(), args.tabWidth) <= kvfuzz::MAX_OUTPUT &&
      kvfilter::ExpandedSizeWide(compressed.c_str(), args.tabWidth) <= kvfuzz::MAX_OUTPUT &&
      kvfuzz::Expand(compressed, args) != kvfuzz::Expand(args.text, args)) {
    std::abort();
  }
  return 0;
}
