// Tab stops at listed columns: hand-worked cases in every mode, an independent reference for
// expansion, and lists that describe a uniform width held to the uniform conversions (which run
// on the vector paths), whole and cut into blocks.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "convert_blocks.h"
#include "engine/convert.h"
#include "tab_stops_reference.h"
#include "text_fixture.h"

using kvfilter::Conversion;
using kvfilter::StopsAfter;
using kvtest::ExpandReference;
using kvtest::Show;
using kvtest::Stops;
using kvtest::T;

namespace {

enum class Mode { Expand, Compress, Strict };

kvfilter::ConvertOptions OptionsFor(Mode mode, const kvfilter::TabStopList* list,
                                    std::int32_t start) {
  kvfilter::ConvertOptions options;
  options.conversion = mode == Mode::Expand ? Conversion::ExpandTabs : Conversion::CompressSpaces;
  options.quoteAware = mode == Mode::Strict;
  options.strict = mode == Mode::Strict;
  options.startColumn = start;
  options.tabStops = list;
  return options;
}

std::string Convert(const kvfilter::ConvertOptions& options, const std::string& text,
                    const std::vector<std::size_t>& cuts = {}) {
  const kvtest::BlockResult result = kvtest::ConvertInBlocks(nullptr, options, text, cuts, 256);
  EXPECT_EQ(result.error, "");
  return result.output;
}

struct Case {
  const char* name;
  Stops stops;
  Mode mode;
  std::int32_t start;
  std::string input;
  std::string expected;
  bool initialOnly = false;
  bool utf8 = false;
};

// Ruler for the rows: 0123456789012345
TEST(TabStopList, HandWorkedCases) {
  const Stops three6{{3, 6}};
  const Stops slash{{2, 5}, StopsAfter::Multiples, 4};  // 2, 5, 8, 12, 16...
  const Stops plus{{1}, StopsAfter::Increment, 8};      // 1, 9, 17...
  const Case cases[] = {
      // Expansion.
      {"to each listed stop, then one space", three6, Mode::Expand, 0, T("a→b→c→d"),
       T("a··b··c·d")},
      {"tabs in a row", three6, Mode::Expand, 0, T("→→→x"), T("·······x")},
      {"/N: multiples after the last stop", slash, Mode::Expand, 0, T("→a→b→c→d"),
       T("··a··b··c···d")},
      {"+N: every N after the last stop", plus, Mode::Expand, 0, T("→a→b"), T("·a·······b")},
      {"start column between stops", three6, Mode::Expand, 4, T("→x"), T("··x")},
      {"start column past the last stop", three6, Mode::Expand, 7, T("→x"), T("·x")},
      {"start column on a repeated stop", slash, Mode::Expand, 8, T("→x"), T("····x")},
      {"a line feed starts at column 0", three6, Mode::Expand, 5, T("→¶→x"), T("·¶···x")},
      {"a double-byte character is two columns", three6, Mode::Expand, 0, "\x83\x5C\tx",
       "\x83\x5C x"},
      {"a wide escape is two columns", three6, Mode::Expand, 0, "\x1A\x81\x82\x0C\tx",
       "\x1A\x81\x82\x0C x"},
      {"leading blanks only", three6, Mode::Expand, 0, T("·→a→b"), T("···a→b"), true},
      {"UTF-8 wide character", three6, Mode::Expand, 0, "\xE6\x97\xA5\tx", "\xE6\x97\xA5 x", false,
       true},
      // Compression.
      {"runs to each stop, blanks stay past the last", three6, Mode::Compress, 0, T("a··b··c··d"),
       T("a→b→c··d")},
      {"a run over several stops", slash, Mode::Compress, 0, T("······x"), T("→→·x")},
      {"a run to a repeated stop", slash, Mode::Compress, 6, T("······x"), T("→→x")},
      {"a kept tab moves to its stop", three6, Mode::Compress, 0, T("a→b··c"), T("a→b→c")},
      {"a kept tab past the last stop moves one column", three6, Mode::Compress, 0,
       T("abcdefg→··x"), T("abcdefg→··x")},
      {"a single space before a stop stays", slash, Mode::Compress, 0, T("abcd····x"),
       T("abcd·→x")},
      {"+N compression", plus, Mode::Compress, 0, T("·a·······b"), T("·a→b")},
      {"leading blanks only", three6, Mode::Compress, 0, T("···a··b"), T("→a··b"), true},
      // The strict rule: a single space before a stop becomes a tab when a tab or the next
      // stop's distance of further spaces (here from 5 to 8: 3) follows it.
      {"strict: enough further spaces", slash, Mode::Strict, 0, T("abcd····x"), T("abcd→→x")},
      {"strict: too few further spaces", slash, Mode::Strict, 0, T("abcd···x"), T("abcd···x")},
      {"strict: a tab follows", slash, Mode::Strict, 0, T("abcd·→x"), T("abcd→→x")},
      {"strict: quoted spaces stay", three6, Mode::Strict, 0, T("\"··\"··x"), T("\"··\"→x")},
      {"strict before the last stop of a plain list: a tab follows", Stops{{4}}, Mode::Strict, 0,
       T("abc·→x"), T("abc→→x")},
      {"strict before the last stop of a plain list: no stop after it", Stops{{4}}, Mode::Strict, 0,
       T("abc·····x"), T("abc·····x")},
  };
  for (const Case& c : cases) {
    const kvfilter::TabStopList list = c.stops.List();
    kvfilter::ConvertOptions options = OptionsFor(c.mode, &list, c.start);
    options.initialOnly = c.initialOnly;
    options.utf8 = c.utf8;
    EXPECT_EQ(Show(Convert(options, c.input)), Show(c.expected)) << c.name;
  }
}

Stops RandomStops(std::mt19937& rng) {
  Stops stops;
  std::int32_t column = 0;
  const int count = static_cast<int>(rng() % 6);
  for (int i = 0; i < count; ++i) {
    column += 1 + static_cast<std::int32_t>(rng() % 7);
    stops.columns.push_back(column);
  }
  stops.after = static_cast<StopsAfter>(rng() % 3);
  stops.every = 1 + static_cast<std::int32_t>(rng() % 9);
  return stops;
}

std::vector<std::size_t> RandomCuts(std::mt19937& rng, std::size_t size) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = rng() % 40; at < size; at += 1 + rng() % 40) {
    cuts.push_back(at);
  }
  return cuts;
}

// Expansion against the reference; compression by expanding its output again (every
// compression keeps each character's column); both whole and in blocks.
TEST(TabStopList, RandomListsKeepEveryColumn) {
  std::mt19937 rng(20261224);
  for (int round = 0; round < 400; ++round) {
    const Stops stops = RandomStops(rng);
    const kvfilter::TabStopList list = stops.List();
    const std::string text = kvtest::RandomText(rng, 1 + rng() % 300);
    const std::int32_t start = static_cast<std::int32_t>(rng() % 20);
    const std::vector<std::size_t> cuts = RandomCuts(rng, text.size());
    const std::string expanded = Convert(OptionsFor(Mode::Expand, &list, start), text);
    ASSERT_EQ(Show(expanded), Show(ExpandReference(text, stops, start))) << "round " << round;
    ASSERT_EQ(Convert(OptionsFor(Mode::Expand, &list, start), text, cuts), expanded)
        << "round " << round;
    for (const Mode mode : {Mode::Compress, Mode::Strict}) {
      const std::string compressed = Convert(OptionsFor(mode, &list, start), text);
      ASSERT_EQ(Convert(OptionsFor(mode, &list, start), text, cuts), compressed)
          << "round " << round;
      ASSERT_EQ(Show(Convert(OptionsFor(Mode::Expand, &list, start), compressed)), Show(expanded))
          << "round " << round << ", compressed " << Show(compressed);
    }
  }
}

// w, 2w, ... kw followed by /w or +w are the stops of the uniform width w: the unit walk over
// the list must give what the uniform conversion gives on its fastest path, in every mode.
TEST(TabStopList, AListOfOneWidthMatchesTheUniformWidth) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::int32_t width = 1 + static_cast<std::int32_t>(rng() % 12);
    Stops stops;
    for (std::int32_t k = 1 + static_cast<std::int32_t>(rng() % 4); k > 0; --k) {
      stops.columns.push_back(width * static_cast<std::int32_t>(stops.columns.size() + 1));
    }
    stops.after = rng() % 2 == 0 ? StopsAfter::Multiples : StopsAfter::Increment;
    stops.every = width;
    const kvfilter::TabStopList list = stops.List();
    // Long enough for the vector paths to take whole steps.
    const std::string text = kvtest::RandomText(rng, 200 + rng() % 800);
    const std::int32_t start = static_cast<std::int32_t>(rng() % 40);
    for (const Mode mode : {Mode::Expand, Mode::Compress, Mode::Strict}) {
      for (const bool initialOnly : {false, true}) {
        kvfilter::ConvertOptions uniform = OptionsFor(mode, nullptr, start);
        uniform.tabWidth = width;
        uniform.initialOnly = initialOnly;
        kvfilter::ConvertOptions listed = OptionsFor(mode, &list, start);
        listed.initialOnly = initialOnly;
        ASSERT_EQ(Show(Convert(listed, text, RandomCuts(rng, text.size()))),
                  Show(Convert(uniform, text)))
            << "round " << round << ", width " << width;
      }
    }
  }
}

// Stops and repeats at their limits: columns are kept below 2^32, and a tab to a far stop is
// written as it is made, never counted in a narrower type.
TEST(TabStopList, StopsAtTheirLimits) {
  const std::int32_t far[] = {INT32_MAX - 1, INT32_MAX};
  const kvfilter::TabStopList list{far, 2, StopsAfter::Increment, INT32_MAX};
  kvfilter::ConvertOptions options = OptionsFor(Mode::Expand, &list, INT32_MAX - 3);
  // From column 2^31 - 4: a tab to 2^31 - 2, the next to 2^31 - 1.
  EXPECT_EQ(Show(Convert(options, T("→→a"))), Show(T("···a")));
  options.conversion = Conversion::CompressSpaces;
  EXPECT_EQ(Show(Convert(options, T("···a"))), Show(T("→·a")));

  kvfilter::ConvertOptions big = OptionsFor(Mode::Expand, &list, INT32_MAX);
  kvfilter::ConvertState state;
  kvfilter::BeginConvert(big, state);
  std::vector<char> output(1 << 16);
  std::uint64_t written = 0;
  const char* text = "\t";
  std::size_t length = 1;
  for (;;) {
    const kvfilter::ConvertProgress progress =
        kvfilter::ConvertBlock(big, state, text, length, true, output.data(), output.size());
    text += progress.consumed;
    length -= progress.consumed;
    written += progress.written;
    if (!progress.outputFull) {
      break;
    }
  }
  EXPECT_EQ(written, std::uint64_t{INT32_MAX});  // from the last stop, + 2^31 - 1
}

}  // namespace
