// The engine's width lookup (a compiled-in table for the Basic Multilingual Plane, a search
// beyond it) against utf8proc itself, for every code point.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/utf8.h"
#include "scripts/utf8_width_rule.h"

namespace {

TEST(Utf8CharWidth, AgreesWithUtf8procOnEveryCodePoint) {
  int mismatches = 0;
  for (std::int32_t c = 0; c <= kvunicode::LAST_CODE_POINT && mismatches < 10; ++c) {
    const auto width = static_cast<std::uint32_t>(kvunicode::Width(c));
    if (kvfilter::detail::Utf8CharWidth(static_cast<std::uint32_t>(c)) != width) {
      ++mismatches;
      ADD_FAILURE() << std::hex << "U+" << c << ": want " << width;
    }
  }
}

TEST(Utf8UnicodeVersion, IsUtf8procs) {
  EXPECT_STREQ(kvfilter::detail::Utf8UnicodeVersion(), utf8proc_unicode_version());
}

}  // namespace
