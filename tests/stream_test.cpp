// kvconvert reads, converts and writes a file a block at a time through fixed buffers; with any
// block size and any output buffer size the result must be the whole text converted at once,
// wherever a block ends: inside a double-byte character, a UTF-8 sequence, an escape, a space
// run, a string or a line's leading blanks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "stream.h"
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

Result Stream(const std::string& text, const kvconvert::Options& options) {
  TempFile in;
  TempFile out;
  std::fwrite(text.data(), 1, text.size(), in.file);
  std::fflush(in.file);
  ::lseek(in.fd(), 0, SEEK_SET);
  kvconvert::Buffers buffers;
  EXPECT_TRUE(buffers.Allocate(options));
  const Outcome outcome = kvconvert::ConvertFile(options, in.fd(), out.fd(), "f.txt", buffers);
  const off_t size = ::lseek(out.fd(), 0, SEEK_END);
  std::string output(static_cast<std::size_t>(size), '\0');
  EXPECT_EQ(::pread(out.fd(), output.data(), output.size(), 0), size);
  return {outcome, output};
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

TEST(ConvertFile, ConvertsUpToANulByteThenNamesItsOffset) {
  const std::string text("line one\n\tline\0two\n", 19);
  kvconvert::Options options;
  for (const std::size_t block : {std::size_t{1}, std::size_t{4}, std::size_t{1} << 20}) {
    options.blockSize = block;
    testing::internal::CaptureStderr();
    const Result got = Stream(text, options);
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got.outcome, Outcome::InputFailed);
    EXPECT_EQ(got.output, "line one\n    line") << "block " << block;
    EXPECT_NE(message.find("kvconvert: f.txt: NUL byte at offset 14"), std::string::npos)
        << message;
  }
}

}  // namespace
