/*
 * Reads the text of a .editorconfig in one forward pass. Parse takes lines off the front, trims
 * them, and stores what it can use; the last section pushed receives the pairs that follow, so
 * sections and pairs keep the order of the text. A line it cannot use is reported to the caller's
 * Problems under its number, counted from 1 with blank lines and comments included, and reading
 * goes on.
 */
#include "editorconfig/format.h"

#include <algorithm>
#include <array>

namespace kvconvert::editorconfig {

namespace {

// '\r' counts as blank so that Trim also takes the CR off a CR LF line; '\n' is absent because
// Parse splits on it.
constexpr bool IsBlank(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && IsBlank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// Changes ASCII letters only, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through intact.
std::string Lower(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return lower;
}

// The properties whose values are case-insensitive, as the core tools lower-case them.
constexpr std::array<std::string_view, 6> CASELESS = {
    "indent_style",
    "indent_size",
    "end_of_line",
    "insert_final_newline",
    "trim_trailing_whitespace",
    "charset",
};

}  // namespace

// The lead byte fixes the length, the first payload bits and the least value that needs that
// length; each later byte adds six bits. E2 82 AC gives 0x2, 0x82, then 0x20AC, which is above
// 0x800 and so accepted.
bool IsUtf8(std::string_view bytes) noexcept {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t value = 0;
    std::uint32_t least = 0;
    // C0 and C1 are left out as they could only start overlong forms.
    if (b >= 0xC2 && b <= 0xDF) {
      length = 2;
      value = b & 0x1FU;
      least = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      length = 3;
      value = b & 0x0FU;
      least = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      length = 4;
      value = b & 0x07U;
      least = 0x10000;
    } else {
      return false;
    }
    // Keeps bytes[i + k] below within the text when a sequence is cut short.
    if (bytes.size() - i < length) {
      return false;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto t = static_cast<unsigned char>(bytes[i + k]);
      if ((t & 0xC0U) != 0x80) {
        return false;
      }
      value = (value << 6) | (t & 0x3FU);
    }
    // E0 80 80 decodes to 0, below 0x800, and F4 90 80 80 to 0x110000: both have well-shaped bytes
    // and are refused only here.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

ParsedConfig Parse(std::string_view text, Problems& problems) {
  ParsedConfig config;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") {  // a byte order mark
    text.remove_prefix(3);
  }
  std::uint64_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trim(text.substr(0, end));
    // On a last line without '\n', end + 1 is one past the size, which remove_prefix must not be
    // given.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line[0] == ';' || line[0] == '#') {
      continue;
    }
    const bool header = line[0] == '[';
    const auto skip = [&](std::string_view problem) {
      problems.Add(number, problem);
      if (header) {
        // The pairs that follow belong to no file rather than to the section before.
        config.sections.push_back({"", number, false, {}});
      }
    };
    // Needs its own test, since NUL is valid UTF-8 and IsUtf8 accepts it.
    if (line.find('\0') != std::string_view::npos) {
      skip("a NUL byte: the line is ignored");
      continue;
    }
    if (!IsUtf8(line)) {
      skip("bytes that are not UTF-8: the line is ignored");
      continue;
    }
    if (header) {
      // A lone "[" fails here too, so the size is at least 2 where 2 is subtracted below.
      if (line.back() != ']') {
        skip("a section header without its closing ']': the section matches no file");
      } else if (line.size() - 2 > MAX_SECTION_NAME) {
        skip("a section name longer than 4096 bytes: the section matches no file");
      } else {
        config.sections.push_back({std::string(line.substr(1, line.size() - 2)), number, true, {}});
      }
      continue;
    }
    // The first '=' splits, so "a = b = c" has the value "b = c".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problems.Add(number, "not a section header, a comment or name = value: the line is ignored");
      continue;
    }
    const std::string_view name = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (name.empty()) {
      problems.Add(number, "no name before the '=': the line is ignored");
      continue;
    }
    if (name.size() > MAX_NAME) {
      problems.Add(number, "a name longer than 1024 bytes: the line is ignored");
      continue;
    }
    if (value.size() > MAX_VALUE) {
      problems.Add(number, "a value longer than 4096 bytes: the line is ignored");
      continue;
    }
    Pair pair{Lower(name), std::string(value)};
    if (std::find(CASELESS.begin(), CASELESS.end(), pair.name) != CASELESS.end()) {
      pair.value = Lower(value);
    }
    // A refused header has pushed a section as well, so it ends the preamble too.
    if (config.sections.empty()) {
      if (pair.name == "root" && Lower(value) == "true") {
        config.root = true;  // as the core tools take it, whatever follows
      }
    } else {
      config.sections.back().pairs.push_back(std::move(pair));
    }
  }
  return config;
}

}  // namespace kvconvert::editorconfig
