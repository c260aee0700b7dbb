// The text of a .editorconfig read into its preamble's root flag and its sections. Pure: no
// globs are compiled here and nothing is read from a file system.
#ifndef KVFILTER_CLI_EDITORCONFIG_FORMAT_H
#define KVFILTER_CLI_EDITORCONFIG_FORMAT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kvconvert::editorconfig {

// Longer names and values are not taken; a longer section name makes a section that matches no
// file.
constexpr std::size_t MAX_SECTION_NAME = 4096;
constexpr std::size_t MAX_NAME = 1024;
constexpr std::size_t MAX_VALUE = 4096;

struct Pair {
  std::string name;   // lower-cased
  std::string value;  // lower-cased for the properties whose values are case-insensitive
};

struct Section {
  std::string name;  // the glob between the brackets
  std::uint64_t line = 0;
  bool usable = true;  // false for a header that is not one: the section then matches no file
  std::vector<Pair> pairs;
};

// What was wrong in a file: the problem on the earliest line, and how many there were.
struct Problems {
  std::uint64_t count = 0;
  std::uint64_t line = 0;
  std::string first;

  void Add(std::uint64_t at, std::string_view message) {
    if (count++ == 0 || at < line) {
      line = at;
      first = message;
    }
  }
};

struct ParsedConfig {
  bool root = false;  // `root = true` in the preamble
  std::vector<Section> sections;
};

// Reads `text` line by line (LF or CR LF; a UTF-8 byte order mark at the start is skipped).
// A line that is not blank, a comment (';' or '#' first), a section header or `name = value`
// is a problem and is ignored, as is a pair whose name or value is too long, or a line with a
// NUL byte or with bytes that are not UTF-8. Pairs in the preamble other than `root` are
// ignored, as they apply to no file.
ParsedConfig Parse(std::string_view text, Problems& problems);

// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF).
bool IsUtf8(std::string_view bytes) noexcept;

}  // namespace kvconvert::editorconfig

#endif  // KVFILTER_CLI_EDITORCONFIG_FORMAT_H
