// What both fuzz targets share: decoding the fuzzer's bytes into arguments and a text, and an
// independent reference walk that gives each non-blank unit its line and display column.
#ifndef KVFILTER_FUZZ_FUZZ_COMMON_H
#define KVFILTER_FUZZ_FUZZ_COMMON_H

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/convert.h"

namespace kvfuzz {

struct Arguments {
  std::int32_t tabWidth;
  std::int32_t startColumn;
  std::uint16_t codePage;
  bool quoteAware;
  bool strict;
  std::string text;  // up to the first NUL of the remaining bytes
};

inline std::int32_t Pick(const std::uint8_t* p) {
  std::int32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

// Header: selector byte, 4 bytes width, 4 bytes column, then the text. The selector chooses
// between raw 32-bit values (limits included) and small ones, the code page and the switches.
inline bool Decode(const std::uint8_t* data, std::size_t size, Arguments& args) {
  if (size < 9) {
    return false;
  }
  const std::uint8_t selector = data[0];
  const std::int32_t rawWidth = Pick(data + 1);
  const std::int32_t rawColumn = Pick(data + 5);
  static const std::int32_t EXTREMES[] = {0, -1, 1, 2, INT32_MAX, INT32_MIN, INT32_MAX - 1, 3};
  args.tabWidth = (selector & 1) != 0
                      ? EXTREMES[static_cast<std::uint32_t>(rawWidth) & 7]
                      : 1 + static_cast<std::int32_t>(static_cast<std::uint32_t>(rawWidth) % 16);
  args.startColumn = (selector & 2) != 0 ? rawColumn : rawColumn % 64;
  static const std::uint16_t CODE_PAGES[] = {932, 936, 1252, 949};
  args.codePage = CODE_PAGES[(selector >> 2) & 3];
  args.quoteAware = (selector & 16) != 0;
  args.strict = (selector & 32) != 0;
  const auto* text = reinterpret_cast<const char*>(data + 9);
  args.text.assign(text, ::strnlen(text, size - 9));
  return true;
}

struct Placed {
  std::uint64_t line;
  std::int64_t column;
  std::string bytes;
  bool operator==(const Placed&) const = default;
};

inline std::int64_t FlooredRemainder(std::int64_t a, std::int64_t b) {
  const std::int64_t r = a % b;
  return r < 0 ? r + b : r;
}

// Every unit that is not a space or a tab, with its line and display column, worked out with
// plain 64-bit columns rather than the engine's remainders.
inline std::vector<Placed> PlaceUnits(const std::string& text, const Arguments& args) {
  const std::int64_t width = args.tabWidth < 1 ? 1 : args.tabWidth;
  std::vector<Placed> placed;
  std::uint64_t line = 0;
  std::int64_t column = args.startColumn;
  const char* p = text.c_str();
  while (*p != '\0') {
    const kvfilter::TextUnit unit =
        kvfilter::ClassifyTextUnit(p, args.codePage, kvfilter::IsLeadBytePortable);
    if (unit.kind == kvfilter::TextUnitKind::SingleByte && *p == '\t') {
      column += width - FlooredRemainder(column, width);
    } else if (unit.kind == kvfilter::TextUnitKind::SingleByte && *p == ' ') {
      column += 1;
    } else {
      placed.push_back({line, column, std::string(p, unit.length)});
      if (unit.kind == kvfilter::TextUnitKind::SingleByte && *p == '\n') {
        ++line;
        column = 0;
      } else {
        column += unit.width;
      }
    }
    p += unit.length;
  }
  return placed;
}

// Output buffers larger than this are not worth a fuzz iteration (huge widths and many tabs).
constexpr std::uint64_t MAX_OUTPUT = 1U << 24;

inline std::string Expand(const std::string& text, const Arguments& args) {
  const std::uint64_t bound = kvfilter::ExpandedSizeWide(text.c_str(), args.tabWidth);
  // Exactly the bound, so that the sanitizer sees any write past it.
  char* out = static_cast<char*>(std::malloc(bound));
  kvfilter::ExpandTabs(text.c_str(), args.tabWidth, args.startColumn, args.codePage,
                       kvfilter::IsLeadBytePortable, out);
  const std::size_t length = ::strnlen(out, bound);
  if (length >= bound) {
    std::abort();  // no NUL within the bound
  }
  std::string result(out, length);
  std::free(out);
  return result;
}

}  // namespace kvfuzz

#endif  // KVFILTER_FUZZ_FUZZ_COMMON_H
