// Every instruction-set path against the portable one, byte for byte, and the resumable
// conversion cut into blocks against the whole text. The bytes after the text's NUL choose the
// output capacity (the first) and up to 64 cuts (each later byte the distance to the next cut);
// selector bit 6 converts leading blanks only, bit 7 counts UTF-8 units. The blocks hold NULs
// where the text has 0x01 (see NUL_STAND_IN).
#include <algorithm>
#include <vector>

#include "engine/dispatch.h"
#include "fuzz_common.h"
#include "tests/convert_blocks.h"

namespace {

using kvfilter::detail::Isa;

// Expansions beyond this are left to the other targets: here each input is converted a dozen
// times, blockwise through small outputs too.
constexpr std::uint64_t MAX_EXPANDED = 1U << 18;
constexpr std::size_t MAX_CUTS = 64;

// The conversion on `isa` into a buffer of exactly its bound, so the sanitizer sees any write
// past it; the output with its NUL.
std::string OneShot(Isa isa, const kvfuzz::Arguments& args, bool compress) {
  const std::uint64_t bound = compress
                                  ? args.text.size() + 1
                                  : kvfilter::ExpandedSizeWide(args.text.c_str(), args.tabWidth);
  char* out = static_cast<char*>(std::malloc(bound));
  const std::size_t length =
      compress ? kvfilter::detail::CompressSpacesWith(
                     isa, args.text.c_str(), args.tabWidth, args.startColumn, args.codePage,
                     kvfilter::IsLeadBytePortable, args.quoteAware, args.strict, out)
               : kvfilter::detail::ExpandTabsWith(isa, args.text.c_str(), args.tabWidth,
                                                  args.startColumn, args.codePage,
                                                  kvfilter::IsLeadBytePortable, out);
  if (length >= bound || out[length] != '\0') {
    std::abort();
  }
  std::string result(out, length + 1);
  std::free(out);
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kvfuzz::Arguments args;
  if (!kvfuzz::Decode(data, size, args)) {
    return 0;
  }
  const bool expandable =
      kvfilter::ExpandedSizeWide(args.text.c_str(), args.tabWidth) <= MAX_EXPANDED;
  for (const bool compress : {false, true}) {
    if (!compress && !expandable) {
      continue;
    }
    const std::string portable = OneShot(Isa::Portable, args, compress);
    for (const Isa isa : kvtest::SupportedIsas()) {
      if (isa != Isa::Portable && OneShot(isa, args, compress) != portable) {
        std::abort();
      }
    }
  }

  // Capacity and cuts from the bytes after the text.
  const std::size_t tail = 9 + args.text.size() + 1;
  std::size_t capacity = kvfilter::CONVERT_MIN_CAPACITY;
  std::vector<std::size_t> cuts;
  if (tail < size) {
    capacity += data[tail] % 4 == 0 ? 0 : data[tail] * std::size_t{16};
    std::size_t at = 0;
    for (std::size_t i = tail + 1; i < size && cuts.size() < MAX_CUTS; ++i) {
      at = std::min(at + data[i], args.text.size());
      cuts.push_back(at);
    }
  }
  const std::string withNuls = kvtest::Replaced(args.text, kvtest::NUL_STAND_IN, '\0');
  kvfilter::ConvertOptions options;
  options.tabWidth = args.tabWidth;
  options.startColumn = args.startColumn;
  options.codePage = args.codePage;
  options.quoteAware = args.quoteAware;
  options.strict = args.strict;
  options.initialOnly = (data[0] & 64) != 0;
  options.utf8 = (data[0] & 128) != 0;
  for (const kvfilter::Conversion conversion :
       {kvfilter::Conversion::ExpandTabs, kvfilter::Conversion::CompressSpaces}) {
    const bool compress = conversion == kvfilter::Conversion::CompressSpaces;
    if (!compress && !expandable) {
      continue;
    }
    options.conversion = conversion;
    // The whole text by another route: the one-shot function, the leading-blanks reference, or
    // for UTF-8 the portable path in one block; with 0x01 in it for the blocks' NULs.
    std::string whole;
    if (!options.utf8 && !options.initialOnly) {
      whole = OneShot(Isa::Portable, args, compress);
      whole.pop_back();
    } else if (!options.utf8) {
      whole = kvtest::LeadingBlanksReference(args.text, options);
    } else {
      const Isa portable = Isa::Portable;
      const std::uint64_t bound =
          compress ? args.text.size() + 1
                   : kvfilter::ExpandedSizeWide(args.text.c_str(), args.tabWidth);
      const kvtest::BlockResult r =
          kvtest::ConvertInBlocks(&portable, options, args.text, {},
                                  std::max<std::size_t>(kvfilter::CONVERT_MIN_CAPACITY, bound));
      if (!r.error.empty()) {
        std::abort();
      }
      whole = r.output;
    }
    whole = kvtest::Replaced(whole, kvtest::NUL_STAND_IN, '\0');
    for (const Isa& isa : kvtest::SupportedIsas()) {
      const kvtest::BlockResult r =
          kvtest::ConvertInBlocks(&isa, options, withNuls, cuts, capacity);
      if (!r.error.empty() || r.output != whole) {
        std::abort();
      }
    }
  }
  return 0;
}
