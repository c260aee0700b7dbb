// The conversion engine: text units, tab expansion and space compression, including widths,
// columns and texts at their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert_blocks.h"
#include "engine/convert.h"
#include "engine/dispatch.h"
#include "engine/text_length.h"
#include "text_fixture.h"

using kvfilter::TextUnitKind;
using kvtest::Compress;
using kvtest::Expand;
using kvtest::Show;
using kvtest::T;

namespace {

// For a SingleByte row the test leaves width uncompared, so the 1 written there checks nothing.
// bytes is a std::string, which can hold a NUL and carries its own length for the padding added
// below.
struct UnitCase {
  const char* name;
  std::string bytes;
  std::uint16_t codePage;
  TextUnitKind kind;
  int length;
  int width;
};

// The escape rows change one condition at a time. 1A must be followed by two bytes with bit 7 set,
// then by a b3 that is at most 15 as a signed byte and has bit 2 set; bit 3 of b3 then chooses the
// width. So 04 gives width 1 and 0C gives 2, while 14 is 20 and fails. 8C is -116 when signed, so
// it passes with width 2, though an unsigned comparison would take it as 140 and refuse it.
TEST(ClassifyTextUnit, RecognisesEscapesDoubleBytePairsAndSingleBytes) {
  const UnitCase cases[] = {
      {"escape width 1", "\x1A\x81\x82\x04", 932, TextUnitKind::Escape, 4, 1},
      {"escape width 2", "\x1A\x81\x82\x0C", 932, TextUnitKind::Escape, 4, 2},
      {"escape with signed-negative b3, width 2", "\x1A\x81\x82\x8C", 932, TextUnitKind::Escape, 4,
       2},
      {"escape with signed-negative b3, width 1", "\x1A\x81\x82\x84", 932, TextUnitKind::Escape, 4,
       1},
      {"b3 above 15 is no escape", "\x1A\x81\x82\x14", 932, TextUnitKind::SingleByte, 1, 1},
      {"b3 without bit 2 is no escape", "\x1A\x81\x82\x08", 932, TextUnitKind::SingleByte, 1, 1},
      {"b1 without bit 7 is no escape", "\x1A\x41\x82\x0C", 932, TextUnitKind::SingleByte, 1, 1},
      {"b2 without bit 7 is no escape", "\x1A\x81\x42\x0C", 932, TextUnitKind::SingleByte, 1, 1},
      {"escape cut by the NUL", std::string("\x1A\x81\x82", 3), 932, TextUnitKind::SingleByte, 1,
       1},
      {"introducer before the NUL", "\x1A", 932, TextUnitKind::SingleByte, 1, 1},
      {"Shift-JIS pair with 5C", "\x83\x5C", 932, TextUnitKind::DoubleByte, 2, 2},
      {"Shift-JIS pair with a tab second", "\x81\t", 932, TextUnitKind::DoubleByte, 2, 2},
      {"Shift-JIS pair with a line feed second", "\x81\n", 932, TextUnitKind::DoubleByte, 2, 2},
      {"lead byte before the NUL", "\x81", 932, TextUnitKind::SingleByte, 1, 1},
      {"half-width katakana is single", "\xB1\x41", 932, TextUnitKind::SingleByte, 1, 1},
      {"no lead bytes in 1252", "\x83\x5C", 1252, TextUnitKind::SingleByte, 1, 1},
      {"GBK lead byte FE", "\xFE\x40", 936, TextUnitKind::DoubleByte, 2, 2},
      {"plain ASCII", "a", 932, TextUnitKind::SingleByte, 1, 1},
  };
  for (const UnitCase& c : cases) {
    // Four NULs follow the bytes under test, so a unit cut short sees the end of the text where
    // its next byte would be, and a look ahead of three bytes for b3 stays inside the buffer even
    // for a one-byte row.
    const std::string padded = c.bytes + std::string(4, '\0');
    const kvfilter::TextUnit unit =
        kvfilter::ClassifyTextUnit(padded.c_str(), c.codePage, kvfilter::IsLeadBytePortable);
    EXPECT_EQ(unit.kind, c.kind) << c.name;
    EXPECT_EQ(unit.length, c.length) << c.name;
    // The width is asserted for escapes and pairs alone; nothing here fixes what the field holds
    // for a single byte.
    if (c.kind != TextUnitKind::SingleByte) {
      EXPECT_EQ(unit.width, c.width) << c.name;
    }
  }
}

// The same two bytes under code page 932 are a pair in the table above. Without a predicate the
// code page alone must not make them one, and the null pointer must not be called.
TEST(ClassifyTextUnit, NullPredicateMeansNoDoubleByteCharacters) {
  EXPECT_EQ(kvfilter::ClassifyTextUnit("\x83\x5C", 932, nullptr).kind, TextUnitKind::SingleByte);
}

// Rows sit on both sides of each edge of the ranges for 932, which has two: 81 to 9F and E0 to FC.
// The bytes between them, such as DF, are single, so one comparison against a lower and an upper
// bound would be wrong there. Code pages 0, 1252 and 65001 must report no lead byte for the values
// tried.
TEST(IsLeadBytePortable, MatchesTheSystemRangesAtTheirEdges) {
  struct Row {
    std::uint16_t codePage;
    // Held as unsigned so that a failure message prints a number; a std::uint8_t would be streamed
    // as a character. The call narrows it again.
    unsigned byte;
    bool lead;
  };
  const Row rows[] = {
      {932, 0x80, false},   {932, 0x81, true},  {932, 0x9F, true},   {932, 0xA0, false},
      {932, 0xDF, false},   {932, 0xE0, true},  {932, 0xFC, true},   {932, 0xFD, false},
      {936, 0x80, false},   {936, 0x81, true},  {936, 0xFE, true},   {936, 0xFF, false},
      {949, 0xA1, true},    {950, 0xFE, true},  {1252, 0x81, false}, {0, 0x81, false},
      {65001, 0xE3, false}, {932, 0x5C, false},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(kvfilter::IsLeadBytePortable(r.codePage, static_cast<std::uint8_t>(r.byte)), r.lead)
        << "code page " << r.codePage << " byte " << r.byte;
  }
}

// Shared by the expansion and the compression tables. start is the column at which the text
// begins, and both it and width may be out of range or negative, since the conversions have to
// bring such values into range themselves.
struct ConvertCase {
  const char* name;
  std::string input;
  std::int32_t width;
  std::int32_t start;
  std::string expected;
};

// A tab becomes width minus (column mod width) spaces, so one that stands on a stop gives the full
// width. After "abc" at width 4 that is 4 - 3 = 1. The remainder has to be the non-negative one:
// start -1 at width 4 counts as column 3 and gives 1 space, where the remainder of C++ would be -1
// and give 5. For three tabs from column 1 the sum is 3 + 4 + 4 = 11.
TEST(ExpandTabs, ReplacesEveryTabBySpacesToTheNextStop) {
  const ConvertCase cases[] = {
      {"mid-line tab, width 4", T("abc→x"), 4, 0, T("abc·x")},
      {"mid-line tab, width 8", T("abc→x"), 8, 0, T("abc·····x")},
      {"start column 3", T("→x"), 4, 3, T("·x")},
      {"start column 0", T("→x"), 4, 0, T("····x")},
      {"two tabs at line start", T("→→x"), 8, 0, T("················x")},
      {"line feed resets, carriage return does not", T("a\r¶→x"), 4, 0, T("a\r¶····x")},
      {"after a width-2 escape", "\x1A\x81\x82\x0C\t", 4, 0, "\x1A\x81\x82\x0C  "},
      {"after a width-1 escape", "\x1A\x81\x82\x04\t", 4, 0, "\x1A\x81\x82\x04   "},
      {"not an escape: four single bytes", "\x1A\x81\x82\x14\t", 4, 0, "\x1A\x81\x82\x14    "},
      {"Shift-JIS pair counts two", "\x82\xA0\t|", 4, 0, "\x82\xA0  |"},
      {"tab inside a pair is kept", "\x81\tx\t", 4, 0, "\x81\tx "},
      {"line feed inside a pair does not reset", "\x81\n\t", 4, 1, "\x81\n "},
      {"lead byte before the NUL", "a\x81", 4, 0, "a\x81"},
      {"start column 1, three tabs", T("→→→"), 4, 1, std::string(11, ' ')},
      {"empty text", "", 4, 0, ""},
      {"no tabs", "plain text\r\n", 4, 0, "plain text\r\n"},
      {"width 1", T("a→→b"), 1, 0, T("a··b")},
      // Out-of-range values from the editor.
      {"width 0 behaves as 1", T("a→b"), 0, 0, T("a·b")},
      {"width -1 behaves as 1", T("a→b"), -1, 0, T("a·b")},
      {"width INT32_MIN behaves as 1", T("→"), INT32_MIN, 5, T("·")},
      {"start -1 is column 3 at width 4", T("→x"), 4, -1, T("·x")},
      {"start -4 is a tab stop", T("→x"), 4, -4, T("····x")},
      {"start INT32_MIN at width 8", T("→x"), 8, INT32_MIN, T("········x")},
      {"start INT32_MIN at width 3", T("→x"), 3, INT32_MIN, T("··x")},  // -2^31 = 1 (mod 3)
      {"start INT32_MAX at width 4", T("→x"), 4, INT32_MAX, T("·x")},
      {"largest width, start near a stop", T("a→b"), INT32_MAX, INT32_MAX - 3, T("a··b")},
  };
  for (const ConvertCase& c : cases) {
    EXPECT_EQ(Show(Expand(c.input, c.width, c.start)), Show(c.expected)) << c.name;
  }
}

// Under 1252 the byte 83 takes one column and the tab fills the other three. Under 932 it is a
// lead byte that takes the tab as its second byte, so the tab is part of a character and must
// stay.
TEST(ExpandTabs, CodePageWithoutLeadBytesTreatsHighBytesAsSingle) {
  EXPECT_EQ(Expand("\x83\t", 4, 0, 1252), "\x83   ");
  EXPECT_EQ(Expand("\x83\t", 4, 0, 932), std::string("\x83\t"));
}

// The size is an upper bound that charges each tab the full width and adds one for the terminating
// NUL, so three tabs at width 4 give 1 + 3 * 4 = 13. It follows no columns, which is why it needs
// neither a start column nor a code page.
TEST(ExpandedSize, IsOnePlusTheWidthPerTabPlusOnePerOtherByte) {
  EXPECT_EQ(kvfilter::ExpandedSize("", 4), 1);
  EXPECT_EQ(kvfilter::ExpandedSize("\t", 4), 5);
  EXPECT_EQ(kvfilter::ExpandedSize("\t\t\t", 4), 13);
  EXPECT_EQ(kvfilter::ExpandedSize("abc\n", 4), 5);
  EXPECT_EQ(kvfilter::ExpandedSize("\x81\t", 4), 6);  // raw bytes: the pair's tab counts too
  EXPECT_EQ(kvfilter::ExpandedSize("a\tb", 0), 4);    // width below 1 counts as 1
  EXPECT_EQ(kvfilter::ExpandedSize("a\tb", -7), 4);
}

TEST(ExpandedSize, ReportsTooLargeInsteadOfWrapping) {
  // The largest bound that fits, and the first that does not.
  EXPECT_EQ(kvfilter::ExpandedSize("", INT32_MAX), 1);
  // One tab of width 2^31 - 1 plus the NUL makes exactly 2^31, one more than a 32-bit signed size
  // can hold. The wide function still returns it, while the narrow one below must give its
  // too-large value. One column less gives INT32_MAX, which still fits.
  EXPECT_EQ(kvfilter::ExpandedSizeWide("\t", INT32_MAX), 1ULL << 31);
  EXPECT_EQ(kvfilter::ExpandedSize("\t", INT32_MAX), kvfilter::EXPANDED_SIZE_TOO_LARGE);
  EXPECT_EQ(kvfilter::ExpandedSize("\t", INT32_MAX - 1), INT32_MAX);
  // Three tabs reach past 2^32, where 32-bit arithmetic would wrap to a small size.
  EXPECT_EQ(kvfilter::ExpandedSizeWide("\t\t\t", INT32_MAX), 1 + 3 * uint64_t{INT32_MAX});
  EXPECT_EQ(kvfilter::ExpandedSize("\t\t\t", INT32_MAX), kvfilter::EXPANDED_SIZE_TOO_LARGE);
  const std::string manyTabs(4096, '\t');
  // 4096 * 2^30 is 2^42. In 32 bits the product would be 0 and the bound 1, far too small for a
  // buffer, so the sum has to be kept in 64 bits.
  EXPECT_EQ(kvfilter::ExpandedSizeWide(manyTabs.c_str(), 1 << 30), 1 + 4096 * (uint64_t{1} << 30));
}

TEST(ExpandedSize, BoundsTheOutputOfEveryGeneratedText) {
  // A fixed seed makes the generator yield the same sequence on each run, so a failing text can be
  // met again.
  std::mt19937 rng(12345);
  for (int i = 0; i < 300; ++i) {
    const std::string text = kvtest::RandomText(rng, 1 + static_cast<std::size_t>(i % 97));
    for (const std::int32_t width : {1, 2, 3, 4, 8, 13}) {
      const std::string out = Expand(text, width, i % 11);
      // Strictly less, because the bound counts the terminating NUL and out does not hold it. The
      // bound takes no start column, so it must hold for the different ones tried here.
      ASSERT_LT(out.size(), kvfilter::ExpandedSizeWide(text.c_str(), width)) << Show(text);
    }
  }
}

// Two or more spaces that reach a stop become a tab, and what is left over stays as spaces: 11
// spaces at width 4 give two tabs and three spaces. In "ab··cd····ef" at width 8 the first run
// ends at column 4, short of the stop, and is kept; the second starts at column 6, so two of its
// spaces become a tab and two remain.
TEST(CompressSpaces, BothModesAgreeOutsideQuotesAndStrictRule) {
  const ConvertCase cases[] = {
      {"two runs, width 4", T("ab··cd····ef"), 4, 0, T("ab→cd→··ef")},
      {"two runs, width 8", T("ab··cd····ef"), 8, 0, T("ab··cd→··ef")},
      {"single space is never a run", T("abc·x"), 4, 0, T("abc·x")},
      {"six spaces, width 4", T("······x"), 4, 0, T("→··x")},
      {"six spaces, width 6", T("······x"), 6, 0, T("→x")},
      {"run ending exactly on a stop", T("ab····x"), 6, 0, T("ab→x")},
      {"long run: tabs and a remainder", std::string(11, ' ') + "x", 4, 0, T("→→···x")},
      {"start column 2", T("··x"), 4, 2, T("→x")},
      {"start column -2 is column 2", T("··x"), 4, -2, T("→x")},
      {"start INT32_MAX - 9 at width 8 is column 6", T("··x"), 8, INT32_MAX - 9, T("→x")},
      {"line feed restarts the column", T("a¶··x"), 2, 0, T("a¶→x")},
      {"carriage return is one column", T("\r···x"), 4, 0, T("\r→x")},
      {"pair counts two columns", "\x82\xA0  x", 4, 0, "\x82\xA0\tx"},
      {"spaces after a width-1 escape", "\x1A\x81\x82\x04   x", 4, 0, "\x1A\x81\x82\x04\tx"},
      {"spaces after a width-2 escape", "\x1A\x81\x82\x0C  x", 4, 0, "\x1A\x81\x82\x0C\tx"},
      {"text without spaces", "abc\tdef\n", 4, 0, "abc\tdef\n"},
      {"empty text", "", 4, 0, ""},
      {"largest width", T("a··b"), INT32_MAX, INT32_MAX - 3, T("a→b")},
  };
  // Both modes must give the same result here because no row contains a quote, or a space in the
  // last column before a stop that is followed by a tab or by enough spaces for the strict rule. A
  // row added with either belongs in the table of modes below.
  for (const ConvertCase& c : cases) {
    EXPECT_EQ(Show(Compress(c.input, c.width, c.start, false, false)), Show(c.expected)) << c.name;
    EXPECT_EQ(Show(Compress(c.input, c.width, c.start, true, true)), Show(c.expected)) << c.name;
  }
}

// The two results come from both switches off and both on, so a row alone does not tell which
// switch made the difference. The start column is 0 for all rows.
struct ModeCase {
  const char* name;
  std::string input;
  std::int32_t width;
  std::string loose;   // quotes ignored, not strict
  std::string strict;  // quote-aware and strict
};

// The strict rule also turns a lone space in the last column into a tab if a tab or at least width
// spaces follow. In "abc·····x" the space at column 3 has four behind it, so two tabs result; in
// "abc····x" it has three and all stay. Within quotes spaces are kept but still move the column:
// after "\"·→\"" the column is 5, and three spaces reach 8. A line feed closes an open string, and
// the second byte of a pair is neither a quote nor a backslash.
TEST(CompressSpaces, QuotesAndStrictRuleSetTheModesApart) {
  const ModeCase cases[] = {
      {"five spaces after abc", T("abc·····x"), 4, T("abc·→x"), T("abc→→x")},
      {"space before a tab", T("abc·→x"), 4, T("abc·→x"), T("abc→→x")},
      {"last-column space with too few spaces after", T("abc····x"), 4, T("abc····x"),
       T("abc····x")},
      {"width 1", T("a··b"), 1, T("a··b"), T("a→·b")},
      {"width 1, space before a tab", T("a·→b"), 1, T("a·→b"), T("a→→b")},
      {"width 0 behaves as 1", T("a··b"), 0, T("a··b"), T("a→·b")},
      {"double-quoted spaces", T("x·=·\"a····b\"····y"), 4, T("x·=·\"a→··b\"→y"),
       T("x·=·\"a····b\"→y")},
      {"unclosed apostrophe lasts to the line end", T("it's·····ok"), 4, T("it's→·ok"),
       T("it's·····ok")},
      {"escaped quote keeps the string open", T("\"a\\\"····b\"····c"), 4, T("\"a\\\"→b\"→··c"),
       T("\"a\\\"····b\"→··c")},
      {"escaped apostrophe keeps the string open", T("'\\'····'····c"), 4, T("'\\'····'→c"),
       T("'\\'····'→c")},
      {"backslash before another byte", T("\"\\n\"····x"), 4, T("\"\\n\"→x"), T("\"\\n\"→x")},
      {"pair with 5C is no backslash", "\"\x83\x5C\"    x", 4, "\"\x83\x5C\"\tx",
       "\"\x83\x5C\"\tx"},
      {"pair with a quote second byte", "\x81\"    x", 4, "\x81\"\t  x", "\x81\"\t  x"},
      {"line feed ends a string", T("\"··¶····x"), 4, T("\"··¶→x"), T("\"··¶→x")},
      {"tab inside a string moves the column", T("\"·→\"···x"), 4, T("\"·→\"→x"), T("\"·→\"→x")},
      {"apostrophe inside a double-quoted string", T("\"'\"·····x"), 4, T("\"'\"·→x"),
       T("\"'\"→→x")},
      {"strict space, then a run of the width", T("abc·····"), 4, T("abc·→"), T("abc→→")},
  };
  for (const ModeCase& c : cases) {
    EXPECT_EQ(Show(Compress(c.input, c.width, 0, false, false)), Show(c.loose)) << c.name;
    EXPECT_EQ(Show(Compress(c.input, c.width, 0, true, true)), Show(c.strict)) << c.name;
  }
}

// The two middle calls turn on one switch each, so exchanging the adjacent bool arguments would
// fail here, although the calls with equal values would not notice. The first run starts at column
// 3 and shows the strict rule; the last starts at column 12, inside the string, and shows the
// quotes.
TEST(CompressSpaces, SwitchesAreIndependent) {
  const std::string text = T("abc·····\"··d····\"");
  EXPECT_EQ(Show(Compress(text, 4, 0, false, false)), Show(T("abc·→\"··d→\"")));
  EXPECT_EQ(Show(Compress(text, 4, 0, true, false)), Show(T("abc·→\"··d····\"")));
  EXPECT_EQ(Show(Compress(text, 4, 0, false, true)), Show(T("abc→→\"··d→\"")));
  EXPECT_EQ(Show(Compress(text, 4, 0, true, true)), Show(T("abc→→\"··d····\"")));
}

// Three places where the code looks past the current byte. The count of following spaces must end
// at the NUL, a tab that is the last byte must still be seen, and a backslash must not take the
// NUL as the byte it escapes, or the scan would run on beyond the text.
TEST(CompressSpaces, LookAheadStopsAtTheNul) {
  // A strict space in the last column, followed by fewer spaces than the width and the NUL.
  EXPECT_EQ(Show(Compress(T("abc···"), 4, 0, true, true)), Show(T("abc···")));
  EXPECT_EQ(Show(Compress(T("abc·→"), 4, 0, true, true)), Show(T("abc→→")));
  // A backslash right before the NUL inside a string.
  EXPECT_EQ(Show(Compress(T("\"\\"), 4, 0, true, true)), Show(T("\"\\")));
}

// The one-shot functions' NUL search, wherever the text starts and ends within the search's
// aligned blocks, and whatever the most it is asked to look at.
TEST(TextLengthWithin, FindsTheNulOrStopsAtTheMost) {
  // Filled with 'x' and without a terminator, so the NUL planted below is the one to be found.
  // Rounding up takes at most 1023 bytes; with the largest start, 513, and the largest length,
  // 1100, the furthest position is 2636, well inside the buffer.
  std::vector<char> buffer(8192, 'x');
  const auto base = reinterpret_cast<std::uintptr_t>(buffer.data());
  // Rounds the address up to a multiple of 1024 and keeps the distance, so that start means the
  // same offset within an aligned block wherever the vector was allocated.
  const std::size_t aligned = ((base + 1023) & ~std::uintptr_t{1023}) - base;
  for (const std::size_t start : {0, 1, 31, 63, 64, 65, 255, 256, 447, 511, 512, 513}) {
    char* text = buffer.data() + aligned + start;
    for (std::size_t length = 0; length <= 1100; ++length) {
      text[length] = '\0';
      for (const std::size_t most : {std::size_t{1}, std::size_t{64}, std::size_t{512},
                                     std::size_t{700}, std::size_t{2048}, SIZE_MAX}) {
        for (const kvfilter::detail::Isa isa : kvtest::SupportedIsas()) {
          // A NUL at or beyond most must give most, hence the minimum. SIZE_MAX stands for no
          // limit, and adding it to the text's address would wrap, so an implementation cannot
          // simply compute an end pointer from it.
          ASSERT_EQ(kvfilter::detail::TextLengthWithinOn(isa, text, most), std::min(length, most))
              << kvfilter::detail::IsaName(isa) << ", start " << start << ", length " << length
              << ", most " << most;
        }
      }
      // Puts the filler back; otherwise the next, longer length would find this NUL first.
      text[length] = 'x';
    }
  }
}

// The views are made from sv literals, which keep their length across an embedded NUL; a plain
// char pointer would end there. They refer to literals, so they stay valid for the whole run.
struct NulCase {
  const char* name;
  std::string_view input;
  kvfilter::Conversion conversion;
  bool strict;  // with strings too, as kvconvert's to-tab-strict
  bool utf8;
  std::string_view expected;
};

// In a block a NUL is a single byte of one column, on every path, whole or cut anywhere.
TEST(ConvertBlock, NulIsASingleByteOfOneColumn) {
  using kvfilter::Conversion;
  using namespace std::string_view_literals;
  // Each NUL adds one column and ends nothing. In the UTF-8 row the broken sequence counts as
  // three single bytes, so the tab fills one column; in the escape row four bytes reach a stop and
  // the tab fills four. In the string row the two spaces after the NUL would reach column 4, yet
  // they stay because the string is still open.
  const NulCase cases[] = {
      {"between a tab and its stop", "a\0→b"sv, Conversion::ExpandTabs, false, false, "a\0··b"sv},
      {"a line of NULs", "\0\0\0\0→\0"sv, Conversion::ExpandTabs, false, false, "\0\0\0\0····\0"sv},
      {"ending a run of spaces", "···\0····x"sv, Conversion::CompressSpaces, false, false,
       "···\0→x"sv},
      {"within a run that would reach the stop", "a·\0·b"sv, Conversion::CompressSpaces, true,
       false, "a·\0·b"sv},
      {"in a string", "\"\0··\"···x"sv, Conversion::CompressSpaces, true, false, "\"\0··\"→x"sv},
      {"after a lead byte, no pair", "\x81\0→"sv, Conversion::ExpandTabs, false, false,
       "\x81\0··"sv},
      {"after a lead byte at the end", "→\x81\0"sv, Conversion::ExpandTabs, false, false,
       "····\x81\0"sv},
      {"in an escape's place", "\x1A\x81\x82\0→"sv, Conversion::ExpandTabs, false, false,
       "\x1A\x81\x82\0····"sv},
      {"in a UTF-8 sequence's place", "\xE3\x81\0→"sv, Conversion::ExpandTabs, false, true,
       "\xE3\x81\0·"sv},
  };
  for (const NulCase& c : cases) {
    kvfilter::ConvertOptions options;
    options.conversion = c.conversion;
    options.quoteAware = c.strict;
    options.strict = c.strict;
    options.utf8 = c.utf8;
    const std::string text = T(c.input);
    const std::string want = T(c.expected);
    // Cuts at 0 and at size() leave one side empty. Those between split pairs, escapes, strings
    // and runs of spaces at each possible byte, so the column and any unfinished unit have to
    // carry over from one block to the next.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      for (const kvfilter::detail::Isa& isa : kvtest::SupportedIsas()) {
        const kvtest::BlockResult r =
            kvtest::ConvertInBlocks(&isa, options, text, {cut}, kvfilter::CONVERT_MIN_CAPACITY);
        EXPECT_EQ(r.error, "") << c.name;
        EXPECT_EQ(Show(r.output), Show(want))
            << c.name << " on " << kvfilter::detail::IsaName(isa) << ", cut at " << cut;
      }
    }
  }
}

// Compression only ever replaces blanks by tabs that reach the same column, so expanding both
// texts must give the same bytes; and the output never grows.
TEST(CompressSpaces, ExpandingTheResultGivesTheExpandedOriginal) {
  std::mt19937 rng(20261222);
  for (int i = 0; i < 2000; ++i) {
    const std::string text = kvtest::RandomText(rng, 1 + static_cast<std::size_t>(i % 200));
    const std::int32_t width = 1 + i % 9;
    // Starts run from -5 to 17 and widths from 1 to 9, so negative columns and columns beyond the
    // first stop are both met.
    const std::int32_t start = (i * 7) % 23 - 5;
    const std::string expanded = Expand(text, width, start);
    for (const bool mode : {false, true}) {
      // One flag sets both switches, so this covers the loose and the strict mode. Text inside
      // quotes needs no exception, because expansion treats quotes as ordinary bytes.
      const std::string compressed = Compress(text, width, start, mode, mode);
      ASSERT_LE(compressed.size(), text.size()) << Show(text);
      ASSERT_EQ(Show(Expand(compressed, width, start)), Show(expanded))
          << "width " << width << " start " << start << " mode " << mode << "\n"
          << Show(text);
    }
  }
}

// The vector paths must give exactly what the unit-by-unit one gives, at every alignment.
TEST(Paths, VectorAndPortablePathsGiveIdenticalOutput) {
  std::mt19937 rng(777);
  for (int i = 0; i < 400; ++i) {
    const std::string body = kvtest::RandomText(rng, 1 + static_cast<std::size_t>(i * 3));
    // Between 0 and 15 ordinary one-column bytes go in front, which shifts the body against
    // 16-byte blocks and also moves its columns.
    const std::string text = std::string(static_cast<std::size_t>(i % 16), 'p') + body;
    const std::int32_t width = 1 + i % 8;
    for (const std::uint16_t codePage : {932, 1252}) {
      // Both buffers start as zeros and are compared whole, so a difference after the terminator
      // counts too, such as leftovers from a wide store on one path.
      std::string fast(kvfilter::ExpandedSizeWide(text.c_str(), width), '\0');
      std::string portable = fast;
      kvfilter::ExpandTabs(text.c_str(), width, i % 5, codePage, kvfilter::IsLeadBytePortable,
                           fast.data());
      kvfilter::detail::ExpandTabsWith(kvfilter::detail::Isa::Portable, text.c_str(), width, i % 5,
                                       codePage, kvfilter::IsLeadBytePortable, portable.data());
      ASSERT_EQ(fast, portable) << Show(text);
      for (const bool quoteAware : {false, true}) {
        for (const bool strict : {false, true}) {
          // The text's size plus the NUL is enough, since compression never makes a text longer.
          std::string fastC(text.size() + 1, '\0');
          std::string portableC = fastC;
          kvfilter::CompressSpaces(text.c_str(), width, i % 5, codePage,
                                   kvfilter::IsLeadBytePortable, quoteAware, strict, fastC.data());
          kvfilter::detail::CompressSpacesWith(kvfilter::detail::Isa::Portable, text.c_str(), width,
                                               i % 5, codePage, kvfilter::IsLeadBytePortable,
                                               quoteAware, strict, portableC.data());
          ASSERT_EQ(fastC, portableC) << Show(text);
        }
      }
    }
  }
}

// Told the length, the one-shot conversions give what they give up to the NUL, stop at the length
// (a text cut inside a unit or a run of spaces included), and take a NUL before it as a byte.
TEST(OneShot, OfLengthGivesWhatTheNulTerminatedFunctionsGive) {
  std::mt19937 rng(20261224);
  for (int i = 0; i < 120; ++i) {
    // Past the pieces in which the NUL-terminated functions find their text.
    const std::string text = kvtest::RandomText(rng, 1 + static_cast<std::size_t>(i * 53));
    const std::int32_t width = 1 + i % 8;
    const std::int32_t start = i % 7 - 2;
    const kvfilter::TextMeasure measure = kvfilter::MeasureExpansion(text.c_str(), width);
    // Also shows that the generated text has no NUL of its own, without which the comparisons with
    // the NUL-terminated functions below would not cover all of it.
    ASSERT_EQ(measure.length, text.size());
    ASSERT_EQ(measure.expandedSize, kvfilter::ExpandedSizeWide(text.c_str(), width));
    for (const std::size_t length : {text.size(), text.size() / 3}) {
      // The copy ends in its own NUL, while the functions told a length get the original text,
      // which goes on after a third of it. Reading past the given length would therefore change
      // their result. A one-byte text makes this length 0, the empty case.
      const std::string prefix = text.substr(0, length);
      const std::uint16_t codePage = i % 3 == 0 ? 1252 : 932;
      // The filler is not zero, so a missing terminator or a write beyond it shows when the whole
      // buffers are compared.
      std::string want(kvfilter::ExpandedSizeWide(prefix.c_str(), width), '\xEE');
      std::string got = want;
      const std::size_t wantSize = kvfilter::ExpandTabs(prefix.c_str(), width, start, codePage,
                                                        kvfilter::IsLeadBytePortable, want.data());
      ASSERT_EQ(kvfilter::ExpandTabsOfLength(text.c_str(), length, width, start, codePage,
                                             kvfilter::IsLeadBytePortable, got.data()),
                wantSize);
      ASSERT_EQ(Show(got), Show(want)) << Show(prefix);
      for (const bool mode : {false, true}) {
        std::string wantC(length + 1, '\xEE');
        std::string gotC = wantC;
        const std::size_t wantCSize =
            kvfilter::CompressSpaces(prefix.c_str(), width, start, codePage,
                                     kvfilter::IsLeadBytePortable, mode, mode, wantC.data());
        ASSERT_EQ(
            kvfilter::CompressSpacesOfLength(text.c_str(), length, width, start, codePage,
                                             kvfilter::IsLeadBytePortable, mode, mode, gotC.data()),
            wantCSize);
        ASSERT_EQ(Show(gotC), Show(wantC)) << Show(prefix);
      }
    }
  }
  using namespace std::string_view_literals;
  const std::string nul = T("a\0→b·····c"sv);
  // ExpandedSizeWide would stop at the embedded NUL, so the room is given by hand. The one tab can
  // add at most three bytes at width 4 and the terminator one more, which eight covers.
  std::string out(nul.size() + 8, '\xEE');
  // The returned size leaves out the terminator, so resizing to it cuts off both the NUL and the
  // unused filler. The tab stands at column 2, after 'a' and the NUL, and becomes two spaces.
  out.resize(kvfilter::ExpandTabsOfLength(nul.data(), nul.size(), 4, 0, 932,
                                          kvfilter::IsLeadBytePortable, out.data()));
  EXPECT_EQ(Show(out), Show(T("a\0··b·····c"sv)));
  out.assign(nul.size() + 1, '\xEE');
  // 'b' ends at column 5, so three of the five spaces reach column 8 and become a tab, and two
  // remain. The original tab is copied as it is.
  out.resize(kvfilter::CompressSpacesOfLength(
      nul.data(), nul.size(), 4, 0, 932, kvfilter::IsLeadBytePortable, false, false, out.data()));
  EXPECT_EQ(Show(out), Show(T("a\0→b→··c"sv)));
}

}  // namespace
