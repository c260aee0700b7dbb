// Helpers shared by the engine's tests and the library's tests: readable notation for blanks and
// the conversions returning strings.
#ifndef KVFILTER_TESTS_TEXT_FIXTURE_H
#define KVFILTER_TESTS_TEXT_FIXTURE_H

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "engine/convert.h"

namespace kvtest {

// "·" is a space, "→" a tab, "¶" a line feed; every other byte stands for itself.
inline std::string T(std::string_view notation) {
  std::string text;
  for (std::size_t i = 0; i < notation.size();) {
    if (notation.substr(i, 2) == "\xC2\xB7") {  // ·
      text += ' ';
      i += 2;
    } else if (notation.substr(i, 3) == "\xE2\x86\x92") {  // →
      text += '\t';
      i += 3;
    } else if (notation.substr(i, 2) == "\xC2\xB6") {  // ¶
      text += '\n';
      i += 2;
    } else {
      text += notation[i++];
    }
  }
  return text;
}

// The reverse, for failure messages: blanks and non-ASCII bytes made visible.
inline std::string Show(std::string_view text) {
  static const char* const HEX = "0123456789ABCDEF";
  std::string shown;
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b == ' ') {
      shown += "\xC2\xB7";
    } else if (b == '\t') {
      shown += "\xE2\x86\x92";
    } else if (b == '\n') {
      shown += "\xC2\xB6";
    } else if (b < 0x20 || b >= 0x7F) {
      shown += "<";
      shown += HEX[b >> 4];
      shown += HEX[b & 15];
      shown += ">";
    } else {
      shown += c;
    }
  }
  return shown;
}

inline std::string Expand(const std::string& text, std::int32_t width, std::int32_t start,
                          std::uint16_t codePage = 932) {
  // Sized from the real output bound where the formal bound would be gigabytes (huge widths).
  std::uint64_t bound = kvfilter::ExpandedSizeWide(text.c_str(), width);
  if (bound > (1U << 20)) {
    bound = text.size() + 1 + 64;
  }
  std::string out(bound, '\xEE');
  kvfilter::ExpandTabs(text.c_str(), width, start, codePage, kvfilter::IsLeadBytePortable,
                       out.data());
  return out.substr(0, out.find('\0'));
}

inline std::string Compress(const std::string& text, std::int32_t width, std::int32_t start,
                            bool quoteAware, bool strict, std::uint16_t codePage = 932) {
  std::string out(text.size() + 1, '\xEE');
  kvfilter::CompressSpaces(text.c_str(), width, start, codePage, kvfilter::IsLeadBytePortable,
                           quoteAware, strict, out.data());
  return out.substr(0, out.find('\0'));
}

// Seeded random text rich in everything the conversions treat specially: blanks, quotes,
// backslashes, line feeds, Shift-JIS pairs (some with 5C, tab or quote second bytes), escapes
// (whole and cut), carriage returns and lead bytes before the end.
inline std::string RandomText(std::mt19937& rng, std::size_t length) {
  // clang-format off
  static const std::vector<std::string> PIECES = {
      " ", " ", " ", "    ", "\t", "\t", "\n", "\r\n", "a", "bc", "x = 1;", "\"", "'", "\\",
      "\x83\x5C", "\x82\xA0", "\x81\t", "\x81\"", "\xB1", "\x1A\x81\x82\x0C", "\x1A\x81\x82\x04",
      "\x1A\x81\x82\x14", "\x1A\x81", "\x1A", "\xE0", "\xFC\x40", "\x7F"};
  // clang-format on
  std::uniform_int_distribution<std::size_t> pick(0, PIECES.size() - 1);
  std::string text;
  while (text.size() < length) {
    text += PIECES[pick(rng)];
  }
  return text;
}

}  // namespace kvtest

#endif  // KVFILTER_TESTS_TEXT_FIXTURE_H
