// kvconvert converts a file a block of whole lines at a time; with any block size the result
// must be the whole text converted at once, even where a line feed is the second byte of a
// double-byte character or a string is left open at a block's end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

#include "stream.h"
#include "text_fixture.h"

namespace {

struct TempFile {
  FILE* file = std::tmpfile();
  ~TempFile() { std::fclose(file); }
  int fd() const { return ::fileno(file); }
};

std::string ConvertInBlocks(const std::string& text, kvconvert::Options options) {
  TempFile in;
  TempFile out;
  std::fwrite(text.data(), 1, text.size(), in.file);
  std::fflush(in.file);
  ::lseek(in.fd(), 0, SEEK_SET);
  kvconvert::Buffer input;
  kvconvert::Buffer output;
  EXPECT_TRUE(kvconvert::ConvertFile(options, in.fd(), out.fd(), "test", input, output));
  const off_t size = ::lseek(out.fd(), 0, SEEK_END);
  std::string result(static_cast<std::size_t>(size), '\0');
  EXPECT_EQ(::pread(out.fd(), result.data(), result.size(), 0), size);
  return result;
}

TEST(ConvertFile, AnyBlockSizeGivesTheWholeTextConverted) {
  std::mt19937 rng(31337);
  for (int i = 0; i < 60; ++i) {
    // Pairs whose second byte is a line feed, right where blocks may end.
    const std::string text =
        kvtest::RandomText(rng, 50 + static_cast<std::size_t>(i) * 20) + "\x81\n  x\n";
    for (const std::size_t block : {1U, 2U, 3U, 7U, 64U, 1U << 20}) {
      kvconvert::Options options;
      options.blockSize = block;
      options.tabWidth = 1 + i % 8;
      options.startColumn = i % 5;
      options.mode = kvconvert::Mode::ToSpace;
      ASSERT_EQ(ConvertInBlocks(text, options),
                kvtest::Expand(text, options.tabWidth, options.startColumn))
          << "block " << block;
      for (const kvconvert::Mode mode : {kvconvert::Mode::ToTab, kvconvert::Mode::ToTabStrict}) {
        options.mode = mode;
        const bool strict = mode == kvconvert::Mode::ToTabStrict;
        ASSERT_EQ(ConvertInBlocks(text, options),
                  kvtest::Compress(text, options.tabWidth, options.startColumn, strict, strict))
            << "block " << block;
      }
    }
  }
}

TEST(ConvertFile, RefusesANulByteAndNamesItsOffset) {
  TempFile in;
  TempFile out;
  const std::string text("line one\nline\0two\n", 18);
  std::fwrite(text.data(), 1, text.size(), in.file);
  std::fflush(in.file);
  ::lseek(in.fd(), 0, SEEK_SET);
  kvconvert::Buffer input;
  kvconvert::Buffer output;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(kvconvert::ConvertFile({}, in.fd(), out.fd(), "f.txt", input, output));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("f.txt holds a NUL byte at offset 13"),
            std::string::npos);
}

}  // namespace
