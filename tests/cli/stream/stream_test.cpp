// kvconvert reads, converts and writes a file a block at a time through fixed buffers; with any
// block size and any output buffer size the result must be the whole text converted at once,
// wherever a block ends: inside a double-byte character, a UTF-8 sequence, an escape, a space
// run, a string or a line's leading blanks. The changed lines counted on the way (--check,
// --in-place) must be those a comparison of the whole input and output finds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "stream/stream.h"
#include "text_fixture.h"

namespace {

using kvconvert::Mode;
using kvconvert::Outcome;

struct TempFile {
  FILE* file = std::tmpfile();
  ~TempFile() { std::fclose(file); }
  int fd() const { return ::fileno(file); }
};

struct Result {
  Outcome outcome;
  std::string output;
};

// The converted text as it is written; messages on standard error, as kvconvert says them.
struct Captured final : kvconvert::Report {
  std::string out;
  bool Out(const char* data, std::size_t size) override {
    out.append(data, size);
    return true;
  }
  void Fail(const std::string& message) override { kvconvert::DirectReport().Fail(message); }
};

void Fill(TempFile& in, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), in.file);
  std::fflush(in.file);
  ::lseek(in.fd(), 0, SEEK_SET);
}

Result Stream(const std::string& text, const kvconvert::Options& options) {
  TempFile in;
  Fill(in, text);
  kvconvert::Buffers buffers;
  EXPECT_TRUE(buffers.Allocate(options));
  Captured out;
  const Outcome outcome = kvconvert::ConvertFile(options, in.fd(), "f.txt", buffers, out);
  return {outcome, out.out};
}

// The engine's one-shot functions on the whole text.
std::string Whole(const std::string& text, const kvconvert::Options& options) {
  const bool strict = options.mode == Mode::ToTabStrict;
  return options.mode == Mode::ToSpace
             ? kvtest::Expand(text, options.tabWidth, options.startColumn, options.codePage)
             : kvtest::Compress(text, options.tabWidth, options.startColumn, strict, strict,
                                options.codePage);
}

const std::size_t BLOCK_SIZES[] = {1, 2, 3, 5, 64, std::size_t{1} << 20};
const std::size_t OUTPUT_SIZES[] = {kvfilter::CONVERT_MIN_CAPACITY, 1000, std::size_t{4} << 20};
const Mode MODES[] = {Mode::ToSpace, Mode::ToTab, Mode::ToTabStrict};

TEST(ConvertFile, AnyBlockAndOutputSizeGivesTheWholeTextConverted) {
  std::mt19937 rng(31337);
  for (int i = 0; i < 30; ++i) {
    const std::string text = kvtest::RandomText(rng, 50 + static_cast<std::size_t>(i) * 40);
    for (const Mode mode : MODES) {
      kvconvert::Options options;
      options.mode = mode;
      options.tabWidth = 1 + i % 8;
      options.startColumn = i % 5;
      const std::string want = Whole(text, options);
      for (const std::size_t block : BLOCK_SIZES) {
        for (const std::size_t output : OUTPUT_SIZES) {
          options.blockSize = block;
          options.outputSize = output;
          const Result got = Stream(text, options);
          ASSERT_EQ(got.outcome, Outcome::Done);
          ASSERT_EQ(kvtest::Show(got.output), kvtest::Show(want))
              << "mode " << static_cast<int>(mode) << ", block " << block << ", output " << output
              << ", text " << kvtest::Show(text);
        }
      }
    }
  }
}

// UTF-8 text and the leading-blanks mode have no one-shot function: a single block is the
// reference.
TEST(ConvertFile, Utf8AndLeadingBlanksGiveTheOneBlockResultWithAnyBlockSize) {
  // clang-format off
  const std::vector<std::string> pieces = {
      " ", " ", "    ", "\t", "\t", "\n", "\n", "a", "x = 1;", "\"", "'", "\\",
      "\xE3\x81\x82",      // hiragana a, two columns
      "\xE3\x80\x80",      // ideographic space: two columns, no blank
      "\xCC\x81",          // combining acute, no column
      "\xF0\x9F\x98\x80",  // grinning face, two columns
      "\xC3\xA9",          // e with acute
      "\xE3\x81",          // cut sequence: two bytes of one column each
      "\x80", "\xFF",      // bytes that start nothing
      "\x1A\x81\x82\x0C"}; // an escape
  // clang-format on
  std::mt19937 rng(4242);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (int i = 0; i < 30; ++i) {
    std::string text;
    while (text.size() < 60 + static_cast<std::size_t>(i) * 30) {
      text += pieces[pick(rng)];
    }
    for (const Mode mode : MODES) {
      for (const bool utf8 : {false, true}) {
        for (const bool initial : {false, true}) {
          kvconvert::Options options;
          options.mode = mode;
          options.tabWidth = 1 + i % 8;
          options.startColumn = i % 3;
          options.utf8 = utf8;
          options.initialOnly = initial;
          const std::string want = Stream(text, options).output;
          for (const std::size_t block : BLOCK_SIZES) {
            options.blockSize = block;
            options.outputSize = kvfilter::CONVERT_MIN_CAPACITY;
            const Result got = Stream(text, options);
            ASSERT_EQ(got.outcome, Outcome::Done);
            ASSERT_EQ(kvtest::Show(got.output), kvtest::Show(want))
                << "mode " << static_cast<int>(mode) << ", utf8 " << utf8 << ", initial " << initial
                << ", block " << block << ", text " << kvtest::Show(text);
          }
        }
      }
    }
  }
}

TEST(ConvertFile, WritesHugeExpansionsThroughASmallOutputBuffer) {
  kvconvert::Options options;
  options.tabWidth = 100000;
  options.outputSize = kvfilter::CONVERT_MIN_CAPACITY;
  for (const std::size_t block : {std::size_t{1}, std::size_t{1} << 20}) {
    options.blockSize = block;
    const Result got = Stream("a\tb\t", options);
    EXPECT_EQ(got.outcome, Outcome::Done);
    EXPECT_EQ(got.output, "a" + std::string(99999, ' ') + "b" + std::string(99999, ' '));
  }
}

// A NUL byte is a character of one column like any other, wherever a block ends.
TEST(ConvertFile, ConvertsNulBytesAsCharactersOfOneColumn) {
  using namespace std::string_literals;
  const std::string text = "line one\n\tline\0two\n\0\tx\0\0  \0    y"s;
  const struct {
    Mode mode;
    std::string want;
  } cases[] = {{Mode::ToSpace, "line one\n    line\0two\n\0   x\0\0  \0    y"s},
               {Mode::ToTab, "line one\n\tline\0two\n\0\tx\0\0  \0\t  y"s}};
  for (const auto& c : cases) {
    kvconvert::Options options;
    options.mode = c.mode;
    for (const std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20}) {
      options.blockSize = block;
      testing::internal::CaptureStderr();
      const Result got = Stream(text, options);
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
      EXPECT_EQ(got.outcome, Outcome::Done);
      EXPECT_EQ(kvtest::Show(got.output), kvtest::Show(c.want)) << "block " << block;
    }
  }
}

// The lines of `text`, split after each line feed; the last may have none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string::npos ? text.size() : feed + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

kvconvert::LineChanges Count(const std::string& text, const kvconvert::Options& options,
                             bool untilChange) {
  TempFile in;
  Fill(in, text);
  kvconvert::Buffers buffers;
  EXPECT_TRUE(buffers.Allocate(options));
  kvconvert::LineChanges changes;
  const kvconvert::StreamResult result =
      kvconvert::Stream(options, in.fd(), kvconvert::Sink{-1, &changes, untilChange}, buffers);
  EXPECT_EQ(result.end, untilChange && kvconvert::AnyChange(changes) ? kvconvert::StreamEnd::Changed
                                                                     : kvconvert::StreamEnd::Done);
  return changes;
}

// Lines of blanks, quotes, double-byte characters with a tab or a space for a second byte, and
// other bytes, so that every mode changes some lines and leaves others.
std::string LineText(std::mt19937& rng, std::size_t size) {
  // clang-format off
  const std::vector<std::string> pieces = {
      " ", "  ", "    ", "\t", "\t", "\n", "\n", "\n", "ab", "x = 1;", "\"", "'",
      "\x83\t",  // a Shift-JIS character whose second byte is a tab
      "\x83 ",    // ... a space
      "\xE3\x81\x82"};
  // clang-format on
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::string text;
  while (text.size() < size) {
    text += pieces[pick(rng)];
  }
  return text;
}

TEST(LineChanges, AreTheLinesWhoseBytesDiffer) {
  const std::int32_t stops[] = {3, 5, 11};
  const kvfilter::TabStopList lists[] = {{stops, 3, kvfilter::StopsAfter::None, 0},
                                         {stops, 3, kvfilter::StopsAfter::Multiples, 4}};
  std::mt19937 rng(2718);
  for (int i = 0; i < 200; ++i) {
    const std::string text = LineText(rng, static_cast<std::size_t>(i) * 3);
    for (const Mode mode : MODES) {
      kvconvert::Options options;
      options.mode = mode;
      options.tabWidth = 1 + i % 8;
      options.startColumn = i % 5;
      options.utf8 = i % 7 == 0;
      options.initialOnly = i % 3 == 0;
      options.tabStops = i % 4 == 1 ? &lists[i % 2] : nullptr;
      const std::vector<std::string> in = Lines(text);
      const std::vector<std::string> out = Lines(Stream(text, options).output);
      ASSERT_EQ(in.size(), out.size()) << kvtest::Show(text);
      std::uint64_t changed = 0;
      std::uint64_t first = 0;
      for (std::size_t line = 0; line < in.size(); ++line) {
        if (in[line] != out[line]) {
          first = changed++ == 0 ? line + 1 : first;
        }
      }
      for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
        options.blockSize = block;
        options.outputSize = kvfilter::CONVERT_MIN_CAPACITY;
        const kvconvert::LineChanges got = Count(text, options, false);
        ASSERT_EQ(got.changed, changed) << "mode " << static_cast<int>(mode) << ", block " << block
                                        << ", text " << kvtest::Show(text);
        ASSERT_EQ(got.first, first) << "mode " << static_cast<int>(mode) << ", block " << block
                                    << ", text " << kvtest::Show(text);
        ASSERT_EQ(got.lines, std::count(text.begin(), text.end(), '\n')) << kvtest::Show(text);
        ASSERT_EQ(kvconvert::AnyChange(Count(text, options, true)), changed != 0)
            << kvtest::Show(text);
      }
    }
  }
}

// The search for a change stops at the first changed line: a tab at the start of a line expanded
// to 2^31 - 1 spaces is found without writing them all.
TEST(LineChanges, StopAtTheFirstChangeOfAHugeLine) {
  kvconvert::Options options;
  options.tabWidth = INT32_MAX;
  const kvconvert::LineChanges changes = Count("a\n\tb\n", options, true);
  EXPECT_EQ(changes.lines, 1U);
  EXPECT_TRUE(kvconvert::AnyChange(changes));
}

}  // namespace
