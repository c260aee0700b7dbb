// Every vector path against the portable one, byte for byte: generated texts at every alignment,
// texts against inaccessible pages, units straddling the kernels' steps. And the resumable
// conversion cut into blocks anywhere against the whole text.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "bench/textgen.h"
#include "convert_blocks.h"
#include "engine/convert.h"
#include "engine/dispatch.h"
#include "text_fixture.h"

namespace {

using kvfilter::ConvertOptions;
using kvfilter::detail::Isa;
using kvtest::Show;

const std::vector<Isa>& Supported() { return kvtest::SupportedIsas(); }

const std::vector<Isa>& VectorPaths() {
  static const std::vector<Isa> isas = [] {
    std::vector<Isa> found = Supported();
    found.erase(std::remove(found.begin(), found.end(), Isa::Portable), found.end());
    return found;
  }();
  return isas;
}

// ---------------------------------------------------------------------------------------------
// Texts. Each generator stresses one thing the kernels must get exactly right.

using Generator = std::string (*)(std::mt19937&, std::size_t);

std::string Pick(std::mt19937& rng, const std::vector<std::string>& pieces, std::size_t length) {
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  while (text.size() < length) {
    text += pieces[pick(rng)];
  }
  return text;
}

// Long and short runs of spaces and tabs between short words.
std::string BlankRuns(std::mt19937& rng, std::size_t length) {
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<std::size_t> spaces(1, 70);
  std::uniform_int_distribution<std::size_t> tabs(1, 6);
  std::string text;
  while (text.size() < length) {
    switch (kind(rng)) {
      case 0:
      case 1:
      case 2:
        text.append(spaces(rng), ' ');
        break;
      case 3:
      case 4:
        text.append(tabs(rng), '\t');
        break;
      case 5:
        text += " \t";
        break;
      case 6:
        text += '\n';
        break;
      case 7:
        text += "ab";
        break;
      default:
        text += 'x';
        break;
    }
  }
  return text;
}

// Shift-JIS pairs back to back: every lead byte, second bytes that look like a backslash, tab,
// space, quote or line feed, odd runs of lead bytes, and blanks between.
std::string DenseShiftJis(std::mt19937& rng, std::size_t length) {
  static const unsigned char ODD_SECONDS[] = {0x5C, 0x09, 0x20, 0x22, 0x27, 0x0A, 0x40, 0xFC};
  std::uniform_int_distribution<int> kind(0, 15);
  std::uniform_int_distribution<int> lead(0, 59);  // 81-9F and E0-FC
  std::uniform_int_distribution<int> second(0x40, 0xFC);
  std::string text;
  while (text.size() < length) {
    const int k = kind(rng);
    const int l = lead(rng);
    const char first = static_cast<char>(l < 31 ? 0x81 + l : 0xE0 + (l - 31));
    if (k < 9) {
      int s = second(rng);
      s = s == 0x7F ? 0x80 : s;
      text += first;
      text += static_cast<char>(s);
    } else if (k < 11) {
      text += first;
      text += static_cast<char>(ODD_SECONDS[static_cast<std::size_t>(l) % sizeof ODD_SECONDS]);
    } else if (k == 11) {
      text.append(static_cast<std::size_t>(1 + l % 5), first);  // lead bytes that pair up oddly
    } else if (k == 12) {
      text.append(static_cast<std::size_t>(1 + l % 9), ' ');
    } else if (k == 13) {
      text += '\t';
    } else if (k == 14) {
      text += '\n';
    } else {
      text += "\xB1\xB2";  // half-width katakana, single bytes
    }
  }
  return text;
}

// Escapes of both widths (their middle bytes are Shift-JIS lead bytes), near-escapes, cut
// escapes and blanks.
std::string Escapes(std::mt19937& rng, std::size_t length) {
  static const std::vector<std::string> PIECES = {"\x1A\x81\x82\x0C",
                                                  "\x1A\x81\x82\x04",
                                                  "\x1A\xE0\xFC\x8C",
                                                  "\x1A\x81\x82\x84",
                                                  "\x1A\x9F\x80\x05",
                                                  "\x1A\x81\x82\x14",
                                                  "\x1A\x81\x82\x08",
                                                  "\x1A\x41\x82\x0C",
                                                  "\x1A\x81",
                                                  "\x1A",
                                                  "\x1A\t",
                                                  "\x1A\x81\x82",
                                                  "  ",
                                                  " ",
                                                  "\t",
                                                  "\n",
                                                  "x",
                                                  "\x83\x5C",
                                                  "    "};
  return Pick(rng, PIECES, length);
}

// Strings with escaped quotes and backslash runs, Shift-JIS 5C second bytes next to quotes, and
// spaces inside and outside.
std::string Strings(std::mt19937& rng, std::size_t length) {
  static const std::vector<std::string> PIECES = {
      "\"",     "'",      "\\", "\\\\", "\\\"",   "\\'",  "\"a  b\"",
      "'  '",   "    ",   "  ", " ",    "\t",     "\n",   "\"\x83\x5C\"",
      "\x83\\", "\x81\"", "x",  "= 1;", "\\\n  ", "\"\t", "\\\\\\\"  "};
  return Pick(rng, PIECES, length);
}

// Lines far longer than a step: words of up to 150 bytes, tabs and runs far apart.
std::string LongLines(std::mt19937& rng, std::size_t length) {
  std::uniform_int_distribution<std::size_t> word(1, 150);
  std::uniform_int_distribution<int> gap(0, 7);
  std::string text;
  while (text.size() < length) {
    text.append(word(rng), 'w');
    const int g = gap(rng);
    text += g < 3 ? "\t" : g < 6 ? std::string(static_cast<std::size_t>(g), ' ') : "\x93\xFA";
  }
  return text;
}

std::string Random(std::mt19937& rng, std::size_t length) {
  return kvtest::RandomText(rng, length);
}

// The benchmark's realistic texts at small sizes.
template <kvbench::TextKind Kind>
std::string Realistic(std::mt19937& rng, std::size_t length) {
  return kvbench::GenerateText(Kind, std::max<std::size_t>(length, 1), rng());
}

struct NamedGenerator {
  const char* name;
  Generator generate;
};

const NamedGenerator GENERATORS[] = {
    {"random", Random},
    {"blank runs", BlankRuns},
    {"dense Shift-JIS", DenseShiftJis},
    {"escapes", Escapes},
    {"strings", Strings},
    {"long lines", LongLines},
    {"source", Realistic<kvbench::TextKind::Source>},
    {"tsv", Realistic<kvbench::TextKind::Tsv>},
    {"sjis", Realistic<kvbench::TextKind::Sjis>},
};

// UTF-8: Japanese, wide and zero-width characters, marks, and every kind of invalid sequence.
std::string Utf8Text(std::mt19937& rng, std::size_t length) {
  static const std::vector<std::string> PIECES = {
      "\xE6\x97\xA5\xE6\x9C\xAC",  // 日本, wide
      "\xC3\xA9",                  // é
      "e\xCC\x81",                 // e and a combining acute (width 0)
      "\xF0\x9F\x98\x80",          // U+1F600, wide
      "\xE3\x80\x80",              // ideographic space: a character, not a blank
      "\xC2\xA0",                  // no-break space, width 1
      "\xC2\xAD",                  // soft hyphen, width 1
      "\xE2\x80\x8B",              // zero width space (Cf), width 0
      "\xE1\x85\xA0",              // U+1160, width 0
      "\x80",                      // stray continuation byte
      "\xC0\xAF",                  // overlong
      "\xED\xA0\x80",              // surrogate
      "\xF4\x90\x80\x80",          // above U+10FFFF
      "\xE6\x97",                  // cut
      "\xF0\x9F\x98",              // cut
      "\xFF",
      "\x1A\x81\x82\x0C",  // escape
      " ",
      "    ",
      "\t",
      "\n",
      "\"",
      "'",
      "\\",
      "ab"};
  return Pick(rng, PIECES, length);
}

// ---------------------------------------------------------------------------------------------
// Running one conversion on one path.

struct Variant {
  const char* name;
  bool compress;
  bool quoteAware;
  bool strict;
};

constexpr Variant VARIANTS[] = {{"ExpandTabs", false, false, false},
                                {"CompressSpaces", true, false, false},
                                {"CompressSpaces quoteAware", true, true, false},
                                {"CompressSpaces strict", true, false, true},
                                {"CompressSpaces quoteAware strict", true, true, true}};

struct Args {
  std::int32_t width;
  std::int32_t column;
  std::uint16_t codePage;
  kvfilter::LeadBytePredicate isLeadByte;
};

std::uint64_t Bound(const Variant& v, const std::string& text, std::int32_t width) {
  return v.compress ? text.size() + 1 : kvfilter::ExpandedSizeWide(text.c_str(), width);
}

std::size_t Convert(Isa isa, const Variant& v, const char* text, const Args& a, char* output) {
  return v.compress
             ? kvfilter::detail::CompressSpacesWith(isa, text, a.width, a.column, a.codePage,
                                                    a.isLeadByte, v.quoteAware, v.strict, output)
             : kvfilter::detail::ExpandTabsWith(isa, text, a.width, a.column, a.codePage,
                                                a.isLeadByte, output);
}

std::string Describe(Isa isa, const Variant& v, const Args& a) {
  return std::string(kvfilter::detail::IsaName(isa)) + ", " + v.name + ", width " +
         std::to_string(a.width) + ", column " + std::to_string(a.column) + ", code page " +
         (a.isLeadByte == nullptr ? std::string("none") : std::to_string(a.codePage));
}

// Keeps the shortest failing cases, so a broken path reports a few readable texts rather than
// thousands of lines.
class Mismatches {
 public:
  void Add(std::size_t textLength, std::string what) {
    ++count_;
    shortest_.emplace_back(textLength, std::move(what));
    std::stable_sort(shortest_.begin(), shortest_.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    if (shortest_.size() > 5) {
      shortest_.pop_back();
    }
  }
  ~Mismatches() {
    if (count_ > 0) {
      std::string report;
      for (const auto& [length, what] : shortest_) {
        report += "\n--- " + what;
      }
      ADD_FAILURE() << count_ << " mismatches; the shortest:" << report;
    }
  }

 private:
  std::size_t count_ = 0;
  std::vector<std::pair<std::size_t, std::string>> shortest_;
};

// The text in full when short, else the bytes around the first difference of the outputs.
std::string ShowDifference(const std::string& text, const std::string& want,
                           const std::string& got) {
  if (text.size() <= 400) {
    return "\n  text " + Show(text) + "\n  want " + Show(want) + "\n  got  " + Show(got);
  }
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) {
    ++at;
  }
  const std::size_t from = at < 60 ? 0 : at - 60;
  return "\n  text of " + std::to_string(text.size()) + " bytes: " + Show(text.substr(0, 400)) +
         "...\n  outputs differ at " + std::to_string(at) + " of " + std::to_string(want.size()) +
         "/" + std::to_string(got.size()) + "\n  want ..." + Show(want.substr(from, 120)) +
         "\n  got  ..." + Show(got.substr(from, 120));
}

// Storage with room to put a copy of some bytes at any offset from a 64-byte boundary.
class Placed {
 public:
  Placed(std::size_t size, std::size_t alignment, char fill = '\0')
      : storage_(size + 192, fill), size_(size) {
    const auto base = reinterpret_cast<std::uintptr_t>(storage_.data());
    offset_ = ((base + 63) & ~std::uintptr_t{63}) - base + 64 + alignment;
  }
  char* data() { return storage_.data() + offset_; }
  // Whether anything outside [data(), data() + size) differs from `fill`.
  bool TouchedOutside(char fill) const {
    const auto differs = [fill](char c) { return c != fill; };
    return std::any_of(storage_.begin(), storage_.begin() + static_cast<std::ptrdiff_t>(offset_),
                       differs) ||
           std::any_of(storage_.begin() + static_cast<std::ptrdiff_t>(offset_ + size_),
                       storage_.end(), differs);
  }

 private:
  std::vector<char> storage_;
  std::size_t size_;
  std::size_t offset_;
};

constexpr char UNTOUCHED = '\xEE';

// The portable path's output, NUL included, from plain buffers.
std::string Portable(const Variant& v, const std::string& text, const Args& a) {
  std::string out(Bound(v, text, a.width), UNTOUCHED);
  const std::size_t length = Convert(Isa::Portable, v, text.c_str(), a, out.data());
  return out.substr(0, length + 1);
}

// Runs `isa` with the text and output at the given alignments and records any difference from
// `want` (the portable output), any byte written outside the bound and a wrong length.
void Check(Mismatches& mismatches, Isa isa, const Variant& v, const std::string& text,
           const Args& a, const std::string& want, std::size_t inAlign, std::size_t outAlign) {
  Placed input(text.size() + 1, inAlign);
  std::memcpy(input.data(), text.c_str(), text.size() + 1);
  const auto bound = static_cast<std::size_t>(Bound(v, text, a.width));
  Placed output(bound, outAlign, UNTOUCHED);
  const std::size_t length = Convert(isa, v, input.data(), a, output.data());
  const std::string got(output.data(), std::min(bound, length + 1));
  const bool outside = output.TouchedOutside(UNTOUCHED);
  if (got != want || length + 1 != want.size() || outside) {
    mismatches.Add(text.size(), Describe(isa, v, a) + ", input at +" + std::to_string(inAlign) +
                                    ", output at +" + std::to_string(outAlign) +
                                    (outside ? ", wrote outside its bound" : "") +
                                    ShowDifference(text, want, got));
  }
}

Args CodePageArgs(std::size_t i, std::int32_t width, std::int32_t column) {
  switch (i % 6) {
    case 1:
      return {width, column, 936, kvfilter::IsLeadBytePortable};
    case 2:
      return {width, column, 1252, kvfilter::IsLeadBytePortable};
    case 3:
      return {width, column, 932, nullptr};
    default:
      return {width, column, 932, kvfilter::IsLeadBytePortable};
  }
}

// At the largest widths every tab's expansion is gigabytes: there, expansion is checked on texts
// whose tabs have become another byte (the streaming test below covers such tabs).
std::string ForWidth(const Variant& v, std::string text, std::int32_t width) {
  if (!v.compress && width > (1 << 16)) {
    std::replace(text.begin(), text.end(), '\t', 'T');
  }
  return text;
}

// ---------------------------------------------------------------------------------------------

TEST(Paths, DetectionFindsWhatThisProcessorRuns) {
  EXPECT_TRUE(kvfilter::detail::IsaSupported(Isa::Portable));
  const Isa best = kvfilter::detail::BestIsa();
  EXPECT_TRUE(kvfilter::detail::IsaSupported(best));
  for (const Isa isa : Supported()) {
    EXPECT_LE(static_cast<int>(isa), static_cast<int>(best)) << kvfilter::detail::IsaName(isa);
  }
#if defined(__x86_64__) || defined(_M_X64)
  EXPECT_TRUE(kvfilter::detail::IsaSupported(Isa::Sse2));
#if defined(__GNUC__)
  // Otherwise every AVX2 case below would be skipped without a word.
  EXPECT_EQ(kvfilter::detail::IsaSupported(Isa::Avx2), __builtin_cpu_supports("avx2") != 0);
#if defined(KVF_AVX512_EMULATION)
  EXPECT_TRUE(kvfilter::detail::IsaSupported(Isa::Avx512));
#else
  EXPECT_EQ(kvfilter::detail::IsaSupported(Isa::Avx512),
            __builtin_cpu_supports("avx512bw") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
                __builtin_cpu_supports("avx512vbmi") != 0 &&
                __builtin_cpu_supports("avx512vbmi2") != 0);
#endif
#endif
#endif
  std::string names;
  for (const Isa isa : Supported()) {
    names += std::string(" ") + kvfilter::detail::IsaName(isa);
  }
  std::printf("paths under test:%s (best %s)\n", names.c_str(), kvfilter::detail::IsaName(best));
}

TEST(Paths, MatchThePortablePathOnGeneratedTexts) {
  static const std::int32_t WIDTHS[] = {1,  2,   3,   4,   5,    6,    7,       8,        9,  10,
                                        11, 12,  13,  14,  15,   16,   17,      31,       32, 33,
                                        64, 255, 256, 257, 1000, 4096, 1 << 16, INT32_MAX};
  static const std::size_t LENGTHS[] = {1, 7, 31, 64, 65, 130, 333, 1500};
  Mismatches mismatches;
  std::mt19937 rng(9);
  std::size_t n = 0;
  for (const NamedGenerator& g : GENERATORS) {
    for (const std::size_t length : LENGTHS) {
      const std::string text = g.generate(rng, length);
      for (const std::int32_t width : WIDTHS) {
        const std::int32_t columns[] = {0,         1,         width - 1,     -1,     -width - 1,
                                        INT32_MIN, INT32_MAX, INT32_MAX - 2, 1 << 30};
        for (std::size_t c = 0; c < 3; ++c) {
          const Args a = CodePageArgs(n, width, columns[(n + c * 4) % std::size(columns)]);
          for (const Variant& v : VARIANTS) {
            const std::string t = ForWidth(v, text, width);
            const std::string want = Portable(v, t, a);
            for (const Isa isa : VectorPaths()) {
              Check(mismatches, isa, v, t, a, want, n % 64, (n * 7 + c) % 64);
            }
          }
          ++n;
        }
      }
    }
  }
}

// The benchmark's texts, long enough that the one-shot functions find their NUL piece by piece
// many times over, with the piece boundaries at every kind of step: every path, the portable one
// too, against the block conversion of the whole text, which has its length and no NUL to find.
TEST(Paths, MatchTheBlockConversionOnLongTexts) {
  Mismatches mismatches;
  std::size_t n = 0;
  for (const kvbench::NamedKind& kind : kvbench::TEXT_KINDS) {
    const std::string text = kvbench::GenerateText(kind.kind, 40000 + 97 * n, n + 3);
    for (const Variant& v : VARIANTS) {
      const Args a = CodePageArgs(n, kind.kind == kvbench::TextKind::Tsv ? 8 : 4, 0);
      ConvertOptions options;
      options.conversion =
          v.compress ? kvfilter::Conversion::CompressSpaces : kvfilter::Conversion::ExpandTabs;
      options.tabWidth = a.width;
      options.startColumn = a.column;
      options.codePage = a.codePage;
      options.isLeadByte = a.isLeadByte;
      options.quoteAware = v.quoteAware;
      options.strict = v.strict;
      const Isa portable = Isa::Portable;
      const kvtest::BlockResult whole = kvtest::ConvertInBlocks(
          &portable, options, text, {}, static_cast<std::size_t>(Bound(v, text, a.width)));
      ASSERT_EQ(whole.error, "");
      const std::string want = whole.output + '\0';
      for (const Isa isa : Supported()) {
        Check(mismatches, isa, v, text, a, want, n % 64, (n * 7) % 64);
      }
      ++n;
    }
  }
}

TEST(Paths, MatchThePortablePathAtEveryAlignmentOfInputAndOutput) {
  static const std::int32_t WIDTHS[] = {4, 8, 3, 1, 13};
  Mismatches mismatches;
  std::mt19937 rng(64);
  for (const Generator g : {Random, BlankRuns, DenseShiftJis, Strings}) {
    // Long enough that the vector paths take several steps (they leave the last 128 to 192
    // bytes of a text to the unit walk).
    const std::string text = g(rng, 520);
    for (std::size_t in = 0; in < 64; ++in) {
      for (std::size_t out = 0; out < 64; ++out) {
        const Args a{WIDTHS[(in + out) % std::size(WIDTHS)], static_cast<std::int32_t>(in % 3), 932,
                     kvfilter::IsLeadBytePortable};
        for (const Variant& v : VARIANTS) {
          const std::string want = Portable(v, text, a);
          for (const Isa isa : VectorPaths()) {
            Check(mismatches, isa, v, text, a, want, in, out);
          }
        }
      }
    }
  }
}

// Double-byte words, escapes, strings, backslashes and blank runs placed across the 32- and
// 64-byte step boundaries, after prefixes that set the column, the pair parity and the string
// state differently.
TEST(Paths, MatchThePortablePathAcrossStepBoundaries) {
  static const char* const PIECES[] = {
      "\x93\xFA\x96\x7B\x8C\xEA",  // 日本語
      "\x83\x5C\x83\x5C",          // ソソ, 5C second bytes
      "\x81\t\x81\t",              // pairs with a tab second byte
      "\x81 \x81  ",               // pairs with a space second byte
      "\x81\"    \"",              // a quote second byte, then a real string
      "\x81\x81\x81\x81\x81",      // lead bytes pairing up oddly
      "\x1A\x81\x82\x0C\t",        // escapes of width 2 and 1
      "\x1A\x81\x82\x04  ",
      "\x1A\x81\x82\x14\t",  // not an escape
      "\"a  \\\"  b\"    ",
      "'\\''  x",
      "\"\\\\\"    ",
      "\"\x83\x5C\"    x",
      // An escaped quote right after the step's end (a bug once): the string stays open.
      "\\\"    x\"    ",
      "\\'    x'    ",
      "  ",
      "   \t",
      "        ",
      "         ",
      "                 ",
      " \t \t",
      "\t",
      "\t\t\t",
      "\n\t",
      "\n  ",
  };
  struct Prefix {
    const char* name;
    std::string (*make)(std::size_t);
  };
  static const Prefix PREFIXES[] = {
      {"letters", [](std::size_t n) { return std::string(n, 'x'); }},
      {"tab first",
       [](std::size_t n) {
         std::string s(n, 'x');
         if (n > 0) {
           s[0] = '\t';
         }
         return s;
       }},
      {"pairs",
       [](std::size_t n) {
         std::string s(n % 2, 'a');
         while (s.size() < n) {
           s += "\x82\xA0";
         }
         return s;
       }},
      {"open string",
       [](std::size_t n) {
         std::string s(n, 'y');
         if (n > 0) {
           s[0] = '"';
         }
         return s;
       }},
      {"open apostrophe string",
       [](std::size_t n) {
         std::string s(n, 'y');
         if (n > 0) {
           s[0] = '\'';
         }
         return s;
       }},
  };
  static const std::int32_t WIDTHS[] = {4, 8, 3};
  // The vector paths take a step only with 128 more bytes of text after it: the tail gives
  // every piece those, so that the steps around the piece are the kernel's.
  const std::string suffix = "  \tend \"  \"\n  x\t\x82\xA0  " + std::string(200, 'z');
  Mismatches mismatches;
  std::size_t n = 0;
  for (const char* piece : PIECES) {
    for (const std::size_t base : {std::size_t{56}, std::size_t{120}}) {
      for (std::size_t offset = base; offset <= base + 16; ++offset) {
        for (const Prefix& prefix : PREFIXES) {
          const std::string text = prefix.make(offset) + piece + suffix;
          const Args a{WIDTHS[n++ % std::size(WIDTHS)], 0, 932, kvfilter::IsLeadBytePortable};
          for (const Variant& v : VARIANTS) {
            const std::string want = Portable(v, text, a);
            for (const Isa isa : VectorPaths()) {
              for (const std::size_t align : {std::size_t{0}, std::size_t{32}}) {
                Check(mismatches, isa, v, text, a, want, align, align);
              }
            }
          }
        }
      }
    }
  }
}

// The kernels write a tab's text and spaces as one step's width of output, and a space run's
// tabs and spaces as half a step, when they fit, and copy a step whole when none of its space
// runs reaches a stop: texts on either side of those limits, with the segments before each tab
// and the runs' lengths and columns swept across them.
TEST(Paths, MatchThePortablePathAtTheLimitsOfOneStoreWrites) {
  const std::string tail = "\n" + std::string(200, 'z');
  Mismatches mismatches;
  for (const std::int32_t width : {2, 3, 4, 8, 31, 32, 33, 64}) {
    const Args a{width, 0, 932, kvfilter::IsLeadBytePortable};
    // Segments of 0 to 70 bytes, each ended by one to three tabs.
    std::string tabs;
    for (std::size_t length = 0; length <= 70; ++length) {
      tabs += std::string(length, 'x') + std::string(1 + length % 3, '\t');
    }
    // Runs of 1 to 127 spaces after 0 to 4 letters, ended by a letter or a tab.
    std::string runs;
    for (std::size_t n = 1; n <= 127; ++n) {
      runs += std::string(n % 5, 'y') + std::string(n, ' ') + (n % 2 == 0 ? "\t" : "y");
    }
    // Pairs of spaces at every column of lines of every length, after plain text (where the
    // copying of whole steps is tried), with none, one or two line feeds to a step: the steps
    // whose runs all stay as they are are copied whole.
    std::string pairs;
    for (std::size_t k = 0; k <= 150; ++k) {
      pairs += std::string(130 + k % 13, 'w') + (k % 2 == 0 ? "\n" : "");
      pairs += std::string(k % 11, 'a') + "  " + std::string(k % 7, 'b') + (k % 3 == 0 ? "\n" : "");
      pairs += k % 5 == 0 ? "\n\n" : k % 4 == 0 ? "c   d" : "e";
    }
    for (const std::string& text : {tabs + tail, runs + tail, pairs + tail}) {
      for (const Variant& v : VARIANTS) {
        const std::string want = Portable(v, text, a);
        for (const Isa isa : VectorPaths()) {
          Check(mismatches, isa, v, text, a, want, 0, 0);
        }
      }
    }
  }
}

// Memory whose first and last page cannot be touched: a load past the end of a text that ends
// on the last byte before the guard, or before a text that starts right after it, faults.
class GuardedPages {
 public:
  explicit GuardedPages(std::size_t usable) {
#ifdef _WIN32
    SYSTEM_INFO info;
    ::GetSystemInfo(&info);
    page_ = info.dwPageSize;
#else
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
    usable_ = (usable + page_ - 1) / page_ * page_;
    const std::size_t total = usable_ + 2 * page_;
#ifdef _WIN32
    base_ = static_cast<char*>(
        ::VirtualAlloc(nullptr, total, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    DWORD old = 0;
    ok_ = base_ != nullptr && ::VirtualProtect(base_, page_, PAGE_NOACCESS, &old) &&
          ::VirtualProtect(base_ + page_ + usable_, page_, PAGE_NOACCESS, &old);
#else
    void* p = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
    ok_ = base_ != nullptr && ::mprotect(base_, page_, PROT_NONE) == 0 &&
          ::mprotect(base_ + page_ + usable_, page_, PROT_NONE) == 0;
#endif
  }
  ~GuardedPages() {
    if (base_ != nullptr) {
#ifdef _WIN32
      ::VirtualFree(base_, 0, MEM_RELEASE);
#else
      ::munmap(base_, usable_ + 2 * page_);
#endif
    }
  }
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  bool ok() const { return ok_; }
  std::size_t usable() const { return usable_; }
  char* begin() const { return base_ + page_; }          // just after the first guard
  char* end() const { return base_ + page_ + usable_; }  // the second guard

 private:
  std::size_t page_ = 0;
  std::size_t usable_ = 0;
  char* base_ = nullptr;
  bool ok_ = false;
};

// Texts that end with their NUL on the last byte before an inaccessible page, or begin on the
// first byte after one, with the output placed the same way; both ConvertBlock and the one-shot
// functions. A fault here is a crash of the test program.
TEST(Paths, StayWithinTheTextsPagesAtInaccessiblePages) {
  GuardedPages input(8192);
  GuardedPages output(1 << 16);
  ASSERT_TRUE(input.ok() && output.ok());
  static const char* const ENDINGS[] = {"",    "\x81", "\x1A\x81\x82", "\"\\",
                                        "   ", "\t",   "\x83\x5C"};
  Mismatches mismatches;
  std::mt19937 rng(4096);
  std::size_t n = 0;
  for (std::size_t length = 0; length <= 4000; length += length < 200 ? 1 : 379) {
    const Generator g = GENERATORS[n % std::size(GENERATORS)].generate;
    const std::string ending = ENDINGS[n % std::size(ENDINGS)];
    std::string text = length == 0 ? std::string() : g(rng, length);
    text = text.substr(0, length) + ending;
    const Args a{n % 2 == 0 ? 4 : 8, static_cast<std::int32_t>(n % 5), 932,
                 kvfilter::IsLeadBytePortable};
    ++n;
    for (const Variant& v : VARIANTS) {
      const std::string want = Portable(v, text, a);
      const auto bound = static_cast<std::size_t>(Bound(v, text, a.width));
      ASSERT_LE(bound, output.usable());
      for (const Isa isa : Supported()) {
        for (int place = 0; place < 4; ++place) {
          char* in = place % 2 == 0 ? input.end() - (text.size() + 1) : input.begin();
          char* out = place < 2 ? output.end() - bound : output.begin();
          std::memcpy(in, text.c_str(), text.size() + 1);
          const std::size_t length = Convert(isa, v, in, a, out);
          const std::string got(out, std::min(bound, length + 1));
          if (got != want) {
            mismatches.Add(text.size(), Describe(isa, v, a) +
                                            (place % 2 == 0 ? ", text against the end guard"
                                                            : ", text after the start guard") +
                                            ShowDifference(text, want, got));
          }
        }
        // The resumable conversion on the same placements, as one block and as the start of
        // a longer text.
        ConvertOptions options;
        options.conversion =
            v.compress ? kvfilter::Conversion::CompressSpaces : kvfilter::Conversion::ExpandTabs;
        options.tabWidth = a.width;
        options.startColumn = a.column;
        options.quoteAware = v.quoteAware;
        options.strict = v.strict;
        for (const bool last : {true, false}) {
          for (const bool atEnd : {true, false}) {
            // The block's last byte is the last before the guard: no NUL follows it.
            char* in = atEnd ? input.end() - text.size() : input.begin();
            std::memcpy(in, text.data(), text.size());
            kvfilter::ConvertState state;
            kvfilter::BeginConvert(options, state);
            const kvfilter::ConvertProgress p = kvfilter::detail::ConvertBlockWith(
                isa, options, state, in, text.size(), last, output.begin(), output.usable());
            const std::string got(output.begin(), p.written);
            if (last && (p.outputFull || p.consumed != text.size() || got + '\0' != want)) {
              mismatches.Add(text.size(),
                             Describe(isa, v, a) + ", ConvertBlock, last block" +
                                 (atEnd ? " against the end guard" : " after the start guard") +
                                 ShowDifference(text, want, got + '\0'));
            }
          }
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Blocks.

struct OptionSet {
  std::string name;
  ConvertOptions options;
};

std::vector<OptionSet> AllOptionSets() {
  std::vector<OptionSet> sets;
  for (const bool utf8 : {false, true}) {
    for (const bool initialOnly : {false, true}) {
      for (const Variant& v : VARIANTS) {
        ConvertOptions o;
        o.conversion =
            v.compress ? kvfilter::Conversion::CompressSpaces : kvfilter::Conversion::ExpandTabs;
        o.quoteAware = v.quoteAware;
        o.strict = v.strict;
        o.utf8 = utf8;
        o.initialOnly = initialOnly;
        sets.push_back(
            {std::string(v.name) + (initialOnly ? " initialOnly" : "") + (utf8 ? " utf8" : ""), o});
      }
    }
  }
  return sets;
}

// The whole text converted at once by an independent route: the portable one-shot functions,
// the leading-blanks reference, or (for UTF-8, which has no one-shot function) the portable
// ConvertBlock on the whole text. Empty with `error` set when that route itself failed.
std::string Whole(const ConvertOptions& o, const std::string& text, std::string& error) {
  if (!o.utf8 && o.initialOnly) {
    return kvtest::LeadingBlanksReference(text, o);
  }
  if (!o.utf8) {
    const Variant v{"", o.conversion == kvfilter::Conversion::CompressSpaces, o.quoteAware,
                    o.strict};
    const std::string out =
        Portable(v, text, {o.tabWidth, o.startColumn, o.codePage, o.isLeadByte});
    return out.substr(0, out.size() - 1);
  }
  const Isa portable = Isa::Portable;
  kvtest::BlockResult r = kvtest::ConvertInBlocks(&portable, o, text, {}, 1 << 20);
  error = r.error;
  return r.output;
}

std::string DescribeBlocks(const char* path, const OptionSet& set,
                           const std::vector<std::size_t>& cuts, std::size_t capacity) {
  std::string shown;
  for (const std::size_t c : cuts) {
    shown += shown.empty() ? "" : ",";
    shown += std::to_string(c);
  }
  return std::string(path) + ", " + set.name + ", width " + std::to_string(set.options.tabWidth) +
         ", column " + std::to_string(set.options.startColumn) + ", capacity " +
         std::to_string(capacity) + ", cuts at {" + shown + "}";
}

void CheckBlocks(Mismatches& mismatches, const OptionSet& set, const std::string& text,
                 const std::string& want, const std::vector<std::size_t>& cuts,
                 std::size_t capacity, bool alsoPublic) {
  const std::vector<Isa>& isas = Supported();
  for (std::size_t i = 0; i <= isas.size(); ++i) {
    if (i == isas.size() && !alsoPublic) {
      break;
    }
    const Isa* isa = i < isas.size() ? &isas[i] : nullptr;
    const kvtest::BlockResult r = kvtest::ConvertInBlocks(isa, set.options, text, cuts, capacity);
    if (!r.error.empty() || r.output != want) {
      mismatches.Add(
          text.size(),
          DescribeBlocks(isa != nullptr ? kvfilter::detail::IsaName(*isa) : "ConvertBlock", set,
                         cuts, capacity) +
              (r.error.empty() ? "" : ": " + r.error) + ShowDifference(text, want, r.output));
    }
  }
}

std::string BlockText(std::mt19937& rng, std::size_t i, std::size_t length, bool utf8) {
  if (utf8) {
    return i % 3 == 0 ? GENERATORS[i % std::size(GENERATORS)].generate(rng, length)
                      : Utf8Text(rng, length);
  }
  return GENERATORS[i % std::size(GENERATORS)].generate(rng, length);
}

// Short texts cut once at every byte, the ends included (an empty first or last block), with
// the smallest output the contract allows, so that owed spaces and full outputs cross calls.
TEST(Blocks, OneCutAnywhereGivesTheWholeConversion) {
  static const std::int32_t WIDTHS[] = {4, 1, 3, 8, 64, 2};
  static const std::int32_t COLUMNS[] = {0, 3, -1, INT32_MAX};
  Mismatches mismatches;
  std::mt19937 rng(31);
  std::size_t n = 0;
  for (const OptionSet& base : AllOptionSets()) {
    for (std::size_t t = 0; t < 12; ++t, ++n) {
      OptionSet set = base;
      set.options.tabWidth = WIDTHS[n % std::size(WIDTHS)];
      set.options.startColumn = COLUMNS[n % std::size(COLUMNS)];
      set.options.codePage = n % 5 == 4 ? 936 : 932;
      const std::string text = BlockText(rng, n, 1 + (n * 13) % 70, set.options.utf8).substr(0, 80);
      std::string error;
      const std::string want = Whole(set.options, text, error);
      ASSERT_EQ(error, "") << set.name << Show(text);
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        CheckBlocks(mismatches, set, text, want, {cut}, kvfilter::CONVERT_MIN_CAPACITY, cut == 0);
      }
    }
  }
}

// Longer texts cut at many random points, some repeated (empty blocks), some a byte apart,
// with outputs from the smallest up.
TEST(Blocks, ManyCutsAndSmallOutputsGiveTheWholeConversion) {
  static const std::int32_t WIDTHS[] = {1, 2, 3, 4, 5, 7, 8, 9, 16, 64, 1000, INT32_MAX};
  static const std::size_t CAPACITIES[] = {kvfilter::CONVERT_MIN_CAPACITY,
                                           kvfilter::CONVERT_MIN_CAPACITY + 1, 300, 1000, 1 << 16};
  Mismatches mismatches;
  std::mt19937 rng(1031);
  std::size_t n = 0;
  for (const OptionSet& base : AllOptionSets()) {
    for (std::size_t t = 0; t < 24; ++t, ++n) {
      OptionSet set = base;
      const bool compress = set.options.conversion == kvfilter::Conversion::CompressSpaces;
      set.options.tabWidth = WIDTHS[n % (std::size(WIDTHS) - (compress ? 0 : 1))];
      set.options.startColumn = static_cast<std::int32_t>(n * 7919 % 200) - 100;
      const std::string text = BlockText(rng, n, 200 + (n * 811) % 2800, set.options.utf8);
      std::string error;
      const std::string want = Whole(set.options, text, error);
      ASSERT_EQ(error, "") << set.name << Show(text);
      for (int round = 0; round < 4; ++round) {
        std::uniform_int_distribution<std::size_t> count(1, 30);
        std::uniform_int_distribution<std::size_t> at(0, text.size());
        std::vector<std::size_t> cuts(count(rng));
        for (std::size_t& c : cuts) {
          c = at(rng);
        }
        cuts.push_back(std::min(cuts[0] + 1, text.size()));
        std::sort(cuts.begin(), cuts.end());
        CheckBlocks(mismatches, set, text, want, cuts,
                    CAPACITIES[(n + static_cast<std::size_t>(round)) % std::size(CAPACITIES)],
                    round == 0);
      }
    }
  }
}

// The benchmark's texts in blocks and outputs of a reader's size, cut at odd places, where the
// kernels run their long steps.
TEST(Blocks, RealisticTextsInReaderSizedBlocks) {
  constexpr std::size_t SIZE = 128 << 10;
  Mismatches mismatches;
  for (const kvbench::NamedKind& kind : kvbench::TEXT_KINDS) {
    const std::string text = kvbench::GenerateText(kind.kind, SIZE, 7);
    std::vector<std::size_t> cuts;
    for (std::size_t at = 65537; at < SIZE; at += 65537) {
      cuts.push_back(at - 70);
      cuts.push_back(at);
    }
    for (OptionSet set : AllOptionSets()) {
      set.name = std::string(kind.name) + ", " + set.name;
      set.options.tabWidth = kind.kind == kvbench::TextKind::Tsv ? 8 : 4;
      std::string error;
      const std::string want = Whole(set.options, text, error);
      ASSERT_EQ(error, "");
      CheckBlocks(mismatches, set, text, want, cuts, 1 << 16, true);
    }
  }
}

// `text` with NULs in place of some of its bytes and between others: in runs of spaces, between
// a tab and its stop, as the second byte of a pair or a byte of an escape or a UTF-8 sequence.
// About one byte in `every`, in bunches now and then.
std::string WithNuls(std::mt19937& rng, std::string text, unsigned every) {
  text = kvtest::Replaced(text, kvtest::NUL_STAND_IN, '\x02');
  std::uniform_int_distribution<unsigned> roll(0, every - 1);
  std::string out;
  for (const char c : text) {
    switch (roll(rng)) {
      case 0:
        out += '\0';  // in its place
        continue;
      case 1:
        out += std::string(1 + roll(rng) % 4, '\0');  // before it
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

// A NUL is a single byte of one column: a text with NULs converts on every path, whole or cut
// anywhere, as the same text with a stand-in for them does on the independent route (see
// NUL_STAND_IN).
TEST(Blocks, NulIsASingleByteOfOneColumnOnEveryPath) {
  static const std::int32_t WIDTHS[] = {4, 8, 1, 3, 2};
  Mismatches mismatches;
  std::mt19937 rng(1996);
  std::size_t n = 0;
  for (const OptionSet& base : AllOptionSets()) {
    for (std::size_t t = 0; t < 14; ++t, ++n) {
      OptionSet set = base;
      set.options.tabWidth = WIDTHS[n % std::size(WIDTHS)];
      set.options.startColumn = static_cast<std::int32_t>(n % 7) - 2;
      set.options.codePage = n % 5 == 4 ? 936 : 932;
      // Short texts with many NULs, and a long one where the kernels run whole steps.
      const bool longText = t == 13;
      const std::string plain =
          longText ? kvbench::GenerateText(
                         kvbench::TEXT_KINDS[n % std::size(kvbench::TEXT_KINDS)].kind, 20000, n)
                   : BlockText(rng, n, 20 + (n * 397) % 900, set.options.utf8);
      const std::string text = WithNuls(rng, plain, longText ? 300 : 12);
      const std::string stand = kvtest::Replaced(text, '\0', kvtest::NUL_STAND_IN);
      std::string error;
      const std::string want =
          kvtest::Replaced(Whole(set.options, stand, error), kvtest::NUL_STAND_IN, '\0');
      ASSERT_EQ(error, "") << set.name << Show(stand);
      CheckBlocks(mismatches, set, text, want, {}, 1 << 16, true);
      std::uniform_int_distribution<std::size_t> at(0, text.size());
      std::vector<std::size_t> cuts(1 + n % 12);
      for (std::size_t& c : cuts) {
        c = at(rng);
      }
      std::sort(cuts.begin(), cuts.end());
      CheckBlocks(mismatches, set, text, want, cuts,
                  t % 2 == 0 ? kvfilter::CONVERT_MIN_CAPACITY : std::size_t{1000}, false);
    }
  }
}

// Every kind of unit, after a pending space run or not, ending at each byte around the end of
// the smallest output, so each room check meets each unit. (A space then an escape at byte 257
// once overran a 256-byte output.)
TEST(Blocks, UnitsAtTheEndOfTheOutputStayWithinIt) {
  static const char* const TAILS[] = {" \x1A\x81\x82\x04",
                                      " \x82\xA0",
                                      "\x1A\x81\x82\x0C",
                                      "\x82\xA0",
                                      "  \t",
                                      " \t",
                                      "\t",
                                      "    x",
                                      "\"  \\\"  \"",
                                      " \\",
                                      "\xE6\x97\xA5 ",
                                      " \xF0\x9F\x98\x80",
                                      "\n  \t"};
  Mismatches mismatches;
  for (const OptionSet& base : AllOptionSets()) {
    for (const char* tail : TAILS) {
      for (std::size_t before = 246; before <= 258; ++before) {
        const std::string text = std::string(before, 'x') + tail + "yz";
        std::string error;
        const std::string want = Whole(base.options, text, error);
        ASSERT_EQ(error, "");
        for (const std::size_t cut : {text.size(), before + 1}) {
          CheckBlocks(mismatches, base, text, want, {cut}, kvfilter::CONVERT_MIN_CAPACITY, false);
        }
      }
    }
  }
}

// On texts of blanks and line feeds only, every blank is a leading one: converting leading
// blanks only must be the whole conversion. (This holds the reference above to the engine.)
TEST(Blocks, LeadingBlanksOnlyIsTheWholeConversionOnBlankLines) {
  Mismatches mismatches;
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> byte(0, 5);
  std::size_t n = 0;
  for (const OptionSet& base : AllOptionSets()) {
    if (!base.options.initialOnly) {
      continue;
    }
    for (std::size_t t = 0; t < 40; ++t, ++n) {
      std::string text;
      for (std::size_t i = 0; i < 1 + n % 90; ++i) {
        const int b = byte(rng);
        text += b < 3 ? ' ' : b < 5 ? '\t' : '\n';
      }
      OptionSet set = base;
      set.options.tabWidth = static_cast<std::int32_t>(1 + n % 9);
      set.options.startColumn = static_cast<std::int32_t>(n % 7);
      ConvertOptions all = set.options;
      all.initialOnly = false;
      std::string error;
      const std::string want = Whole(all, text, error);
      ASSERT_EQ(error, "");
      EXPECT_EQ(Show(kvtest::LeadingBlanksReference(text, set.options)), Show(want))
          << "the reference itself, " << set.name << ", width " << set.options.tabWidth
          << ", column " << set.options.startColumn << ": " << Show(text);
      CheckBlocks(mismatches, set, text, want, {text.size() / 2}, kvfilter::CONVERT_MIN_CAPACITY,
                  true);
    }
  }
}

// A tab at the largest width owes two thousand million spaces; they stream out through small
// outputs, every one a space, and the text goes on after them.
TEST(Blocks, SpacesOwedAtTheLargestWidthStreamOut) {
  ConvertOptions o;
  o.tabWidth = INT32_MAX;
  const std::string text = "a\tb";
  for (const Isa isa : Supported()) {
    kvfilter::ConvertState state;
    kvfilter::BeginConvert(o, state);
    std::vector<char> out(1 << 20);
    const std::vector<char> blank(out.size(), ' ');
    std::string head;
    std::string tail;
    std::uint64_t spaces = 0;
    std::size_t at = 0;
    bool misplaced = false;  // a space after the tail, or other bytes among the spaces
    for (;;) {
      const kvfilter::ConvertProgress p = kvfilter::detail::ConvertBlockWith(
          isa, o, state, text.data() + at, text.size() - at, true, out.data(), out.size());
      std::size_t i = 0;
      if (head.empty() && p.written > 0) {
        head = out[i++];
      }
      if (tail.empty() && std::memcmp(out.data() + i, blank.data(), p.written - i) == 0) {
        spaces += p.written - i;  // the common case, checked at memcmp speed
      } else {
        for (; i < p.written; ++i) {
          if (out[i] == ' ' && tail.empty()) {
            ++spaces;
          } else {
            misplaced = misplaced || out[i] == ' ';
            tail += out[i];
          }
        }
      }
      at += p.consumed;
      if (!p.outputFull) {
        break;
      }
      ASSERT_TRUE(p.written > 0 || p.consumed > 0) << kvfilter::detail::IsaName(isa);
    }
    EXPECT_EQ(head, "a") << kvfilter::detail::IsaName(isa);
    EXPECT_EQ(spaces, std::uint64_t{INT32_MAX} - 1) << kvfilter::detail::IsaName(isa);
    EXPECT_EQ(tail, "b") << kvfilter::detail::IsaName(isa);
    EXPECT_FALSE(misplaced) << kvfilter::detail::IsaName(isa);
  }
}

}  // namespace
