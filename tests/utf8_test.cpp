// UTF-8 units: which bytes make a valid sequence, where a block end may cut one, and the display
// widths taken from the Unicode data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/utf8.h"

using kvfilter::detail::DecodeUtf8Unit;
using kvfilter::detail::Utf8CharWidth;
using kvfilter::detail::Utf8Unit;

namespace {

// The bytes in a buffer of exactly their size, which is the text's end, so that AddressSanitizer
// reports any read past it.
Utf8Unit Decode(const std::string& bytes) {
  std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
  // A vector may hold spare capacity, and a read just past the text could land in it unnoticed.
  // The call asks for that to be dropped, though the standard leaves it a request.
  exact.shrink_to_fit();
  // The end pointer is one past the last byte and comes from the size, so a NUL inside the bytes
  // stays part of the text.
  return DecodeUtf8Unit(exact.data(), exact.data() + exact.size());
}

// One code point and the columns it should take; the name only labels a failure.
struct WidthCase {
  const char* name;
  std::uint32_t codePoint;
  std::uint32_t width;
};

// Several rows sit where two rules meet and one has to win: U+3042 takes two columns, while the
// combining mark U+3099 in the same block takes none.
TEST(Utf8CharWidth, FollowsTheUnicodeCategoriesAndEastAsianWidths) {
  const WidthCase cases[] = {
      {"U+0080, first after ASCII", 0x0080, 1},
      {"no-break space U+00A0", 0x00A0, 1},
      {"soft hyphen U+00AD, a format character that shows", 0x00AD, 1},
      {"e with acute U+00E9", 0x00E9, 1},
      {"combining acute U+0301 (Mn)", 0x0301, 0},
      {"Devanagari visarga U+0903 (Mc) takes a column", 0x0903, 1},
      {"Arabic number sign U+0600 (Cf)", 0x0600, 0},
      {"Hangul choseong U+1100 (Wide)", 0x1100, 2},
      {"Hangul jungseong U+1160", 0x1160, 0},
      {"Hangul jongseong U+11FF", 0x11FF, 0},
      {"zero width space U+200B (Cf)", 0x200B, 0},
      {"right-to-left mark U+200F (Cf)", 0x200F, 0},
      {"combining enclosing circle U+20DD (Me)", 0x20DD, 0},
      {"watch U+231A (emoji, Wide)", 0x231A, 2},
      {"heavy black heart U+2764 (emoji, Neutral)", 0x2764, 1},
      {"ideographic space U+3000 (Fullwidth)", 0x3000, 2},
      {"hiragana a U+3042", 0x3042, 2},
      {"combining voiced sound mark U+3099 (Mn in a Wide block)", 0x3099, 0},
      {"CJK U+4E00", 0x4E00, 2},
      {"CJK U+9FFF", 0x9FFF, 2},
      {"Hangul syllable U+AC00", 0xAC00, 2},
      {"private use U+E000", 0xE000, 1},
      {"byte order mark U+FEFF (Cf)", 0xFEFF, 0},
      {"fullwidth A U+FF21", 0xFF21, 2},
      {"halfwidth katakana U+FF71", 0xFF71, 1},
      {"grinning face U+1F600 (emoji, Wide)", 0x1F600, 2},
      {"regional indicator U+1F1E6 (Neutral)", 0x1F1E6, 1},
      {"CJK extension B U+20000", 0x20000, 2},
      {"language tag U+E0001 (Cf)", 0xE0001, 0},
      {"variation selector 17 U+E0100 (Mn)", 0xE0100, 0},
      {"last code point U+10FFFF", 0x10FFFF, 1},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(Utf8CharWidth(c.codePoint), c.width) << c.name;
  }
}

// The expected decoding of the first unit in the bytes; whatever follows that unit only serves as
// context.
struct UnitCase {
  const char* name;
  // A std::string so that rows with a NUL byte can give their length; built from the bare literal,
  // the text would stop at the NUL.
  std::string bytes;  // the text ends after them
  int length;
  int width;
  // True only where the text ends inside a beginning that further bytes could still complete. The
  // expected length is 1 in those rows too, so length alone cannot tell a cut sequence from a
  // refused byte.
  bool truncated;
};

// The end of the text matters as much as the bytes: E3 80 at the end is truncated, E3 80 followed
// by x is a refused byte, and E0 80 at the end is refused as well, since after E0 no second byte
// below A0 can be valid.
TEST(DecodeUtf8Unit, TakesValidSequencesAndRefusesEveryOtherByte) {
  const UnitCase cases[] = {
      // Valid sequences, at the limits of each length.
      {"U+0080, shortest two-byte", "\xC2\x80", 2, 1, false},
      {"e with acute", "\xC3\xA9x", 2, 1, false},
      {"combining acute", "\xCC\x81", 2, 0, false},
      {"U+07FF, longest two-byte", "\xDF\xBF", 2, 1, false},
      {"U+0800, shortest three-byte", "\xE0\xA0\x80", 3, 1, false},
      {"ideographic space", "\xE3\x80\x80", 3, 2, false},
      {"zero width space", "\xE2\x80\x8B", 3, 0, false},
      {"U+D7FF, just below the surrogates", "\xED\x9F\xBF", 3, 1, false},
      {"U+E000, just above the surrogates", "\xEE\x80\x80", 3, 1, false},
      {"U+FFFF", "\xEF\xBF\xBF", 3, 1, false},
      {"U+10000, shortest four-byte", "\xF0\x90\x80\x80", 4, 1, false},
      {"grinning face", "\xF0\x9F\x98\x80", 4, 2, false},
      {"U+10FFFF, the last", "\xF4\x8F\xBF\xBF", 4, 1, false},
      // Bytes that start nothing.
      {"stray continuation 80", "\x80", 1, 1, false},
      {"stray continuation BF", "\xBF\xBF", 1, 1, false},
      {"C0, overlong only", "\xC0\x80", 1, 1, false},
      {"C1, overlong only", "\xC1\xBF", 1, 1, false},
      {"F5, past U+10FFFF", "\xF5\x80\x80\x80", 1, 1, false},
      {"F8", "\xF8\x88\x80\x80\x80", 1, 1, false},
      {"FF", "\xFF", 1, 1, false},
      // Overlong forms, surrogates, past U+10FFFF.
      {"overlong three-byte U+07FF", "\xE0\x9F\xBF", 1, 1, false},
      {"overlong four-byte U+FFFF", "\xF0\x8F\xBF\xBF", 1, 1, false},
      {"surrogate U+D800", "\xED\xA0\x80", 1, 1, false},
      {"surrogate U+DFFF", "\xED\xBF\xBF", 1, 1, false},
      {"U+110000", "\xF4\x90\x80\x80", 1, 1, false},
      // Sequences cut by a byte that cannot continue them.
      {"two-byte cut by ASCII", "\xC3x", 1, 1, false},
      {"two-byte cut by a lead byte", "\xC3\xC3\xA9", 1, 1, false},
      {"three-byte cut after two", "\xE3\x80x", 1, 1, false},
      {"three-byte cut by a tab", "\xE3\t", 1, 1, false},
      {"four-byte cut after three", "\xF0\x9F\x98 ", 1, 1, false},
      {"two-byte cut by a NUL byte", std::string("\xC3\0", 2), 1, 1, false},
      {"four-byte, a NUL byte third", std::string("\xF0\x9F\0\x80", 4), 1, 1, false},
      // Cut by the text's end: a valid beginning may be completed by the next block.
      {"two-byte lead alone", "\xC3", 1, 1, true},
      {"three-byte lead alone", "\xE3", 1, 1, true},
      {"three-byte, two of three", "\xE3\x80", 1, 1, true},
      {"ED with a byte that is no surrogate", "\xED\x9F", 1, 1, true},
      {"four-byte lead alone", "\xF0", 1, 1, true},
      {"four-byte, two of four", "\xF0\x9F", 1, 1, true},
      {"four-byte, three of four", "\xF0\x9F\x98", 1, 1, true},
      {"F4, three of four", "\xF4\x8F\xBF", 1, 1, true},
      // Cut by the text's end, but nothing could complete them.
      {"stray continuation before the end", "\x80", 1, 1, false},
      {"C0 before the end", "\xC0", 1, 1, false},
      {"F5 before the end", "\xF5", 1, 1, false},
      {"overlong beginning E0 80", "\xE0\x80", 1, 1, false},
      {"surrogate beginning ED A0", "\xED\xA0", 1, 1, false},
      {"beginning past U+10FFFF F4 90", "\xF4\x90", 1, 1, false},
      {"overlong beginning F0 80 80", "\xF0\x80\x80", 1, 1, false},
      {"three-byte with a bad third before the end", "\xE3\x80x", 1, 1, false},
  };
  // EXPECT rather than ASSERT, so one run reports every failing row.
  for (const UnitCase& c : cases) {
    const Utf8Unit unit = Decode(c.bytes);
    EXPECT_EQ(unit.length, c.length) << c.name;
    EXPECT_EQ(unit.width, c.width) << c.name;
    EXPECT_EQ(unit.truncated, c.truncated) << c.name;
  }
}

// The decoding rules again, as arithmetic on code point intervals: a beginning of n bytes is
// valid when some completion of it is a code point of its length that is no surrogate.
struct Reference {
  int length;
  bool truncated;
};

// The text must be NUL-terminated. Bytes are read one at a time and reading stops at the first
// NUL, so nothing after the terminator is touched.
Reference ReferenceDecode(const std::uint8_t* p) {
  // C0, C1 and F5 to F7 pass here as lead bytes and fall to the interval check below: C1 can only
  // reach 40 to 7F, under the two-byte minimum of 80, and F5 starts at 140000, above 10FFFF.
  const int n = p[0] >= 0xF8 ? 0 : p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : p[0] >= 0xC0 ? 2 : 0;
  if (n == 0) {
    return {1, false};
  }
  const std::uint32_t shortest = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
  // Keeps the payload bits of the lead byte: the mask is 1F for two bytes, 0F for three and 07 for
  // four, so E3 leaves 3.
  std::uint32_t bits = p[0] & (0xFFU >> (n + 1));
  for (int given = 1; given <= n; ++given) {
    const int missing = n - given;
    // The missing bytes supply six bits each, so low and high bound every code point still
    // reachable. ED alone spans D000 to DFFF and stays possible; ED A0 narrows that to D800 to
    // D83F, all surrogates, and is refused.
    const std::uint32_t low = bits << (6 * missing);
    const std::uint32_t high = low + (1U << (6 * missing)) - 1;
    const bool possible = high >= shortest && low <= 0x10FFFF && !(low >= 0xD800 && high <= 0xDFFF);
    if (!possible) {
      return {1, false};
    }
    // By now low equals high, so the check above has judged the finished code point itself.
    // Returning here also keeps the next line from reading beyond the sequence.
    if (given == n) {
      return {n, false};
    }
    // Has to come before the continuation check, which a NUL also fails and which would report the
    // sequence as refused instead of cut.
    if (p[given] == 0) {
      return {1, true};
    }
    if ((p[given] & 0xC0U) != 0x80U) {
      return {1, false};
    }
    bits = (bits << 6) | (p[given] & 0x3FU);
  }
  return {1, false};
}

TEST(DecodeUtf8Unit, AgreesWithTheReferenceOnEveryLeadAndSecondByte) {
  // Edge values stand in for all 256: 7F and C0 lie just outside the continuation range 80 to BF,
  // and 00 ends the text early. That still makes 128 * 256 * 11 * 11, nearly four million, inputs.
  const std::uint8_t later[] = {0x00, 0x20, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xF4};
  // The counters are wider than a byte because an 8-bit one would wrap from FF to 0 and never end
  // the loop.
  for (unsigned first = 0x80; first <= 0xFF; ++first) {
    for (unsigned second = 0; second <= 0xFF; ++second) {
      for (const std::uint8_t third : later) {
        for (const std::uint8_t fourth : later) {
          // The closing 0 stops both the scan for the end and the reference when all four bytes
          // before it are nonzero.
          const std::uint8_t bytes[] = {static_cast<std::uint8_t>(first),
                                        static_cast<std::uint8_t>(second), third, fourth, 0};
          // The reference ends the text at the first NUL.
          const std::uint8_t* end = bytes;
          while (*end != 0) {
            ++end;
          }
          const Utf8Unit unit = DecodeUtf8Unit(bytes, end);
          const Reference want = ReferenceDecode(bytes);
          ASSERT_EQ(unit.length, want.length)
              << std::hex << first << ' ' << second << ' ' << int{third} << ' ' << int{fourth};
          ASSERT_EQ(unit.truncated, want.truncated)
              << std::hex << first << ' ' << second << ' ' << int{third} << ' ' << int{fourth};
          // Every lead here is 80 or above, so length 1 means a refused or cut byte, which takes
          // one column. Widths of whole sequences are left to the next test.
          if (unit.length == 1) {
            ASSERT_EQ(unit.width, 1);
          }
        }
      }
    }
  }
}

// Encodes each code point by hand and decodes it again. The width is compared with the engine's
// own lookup, so this shows that the decoder passes on the right code point, not that the width
// table is correct.
TEST(DecodeUtf8Unit, EveryCodePointIsOneUnitOfItsWidth) {
  for (std::uint32_t c = 0x80; c <= 0x10FFFF; ++c) {
    // Surrogates have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) {
      continue;
    }
    std::uint8_t bytes[5] = {};
    if (c < 0x800) {
      bytes[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
      bytes[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // For example U+3042 becomes E3 81 82: 3 from the top bits, then 01 and 02 from the two
      // groups of six.
      bytes[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
      bytes[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    } else {
      bytes[0] = static_cast<std::uint8_t>(0xF0 | (c >> 18));
      bytes[1] = static_cast<std::uint8_t>(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
      bytes[3] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    }
    // The end stays at four bytes even for shorter sequences, so U+0080 arrives as C2 80 00 00 and
    // the decoder must find the length 2 from the bytes, not from the end.
    const Utf8Unit unit = DecodeUtf8Unit(bytes, bytes + 4);
    const int length = c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    ASSERT_EQ(unit.length, length) << std::hex << c;
    ASSERT_EQ(unit.width, Utf8CharWidth(c)) << std::hex << c;
    ASSERT_FALSE(unit.truncated) << std::hex << c;
  }
}

}  // namespace
