/*
 * Classifies a file's lines for one language and puts the result into words. Read first settles
 * the line breaks, then masks double-byte characters, and only then passes the text to the
 * language's reader, which fills the Reading. Neither step changes the text's length, so line
 * numbers and byte offsets hold for the text with its lone carriage returns taken as breaks.
 * ReadsAlike compares two such readings, and the name and phrase lookups index tables by
 * enumerator value.
 */
#include <algorithm>
#include <array>
#include <cstddef>

#include <string>

#include "engine/convert.h"
#include "engine/utf8.h"
#include "lang/language.h"
#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

struct ReasonWords {
  std::string_view name;
  std::string_view phrase;
};

// The enumerator's value is the index, so rows must stand in the order of Reason. A row too many
// does not compile, but a row too few leaves an empty name and phrase at the end.
constexpr std::array<ReasonWords, 17> REASONS = {{
    {"", ""},
    {"make syntax", "a make line's leading tab is syntax"},
    {"patch", "a patch is left whole"},
    {"here-document", "inside a here-document"},
    {"POD", "inside POD documentation"},
    {"data section", "after __END__ or __DATA__"},
    {"Python string", "inside a Python string"},
    {"Python indentation", "Python would read the indentation differently"},
    {"YAML block scalar", "inside a YAML block scalar"},
    {"YAML indentation", "YAML indentation takes no tab"},
    {"Markdown code", "inside a Markdown code block"},
    {"Markdown structure", "Markdown reads a tab as 4 columns here"},
    {"Markdown hard break", "a Markdown hard break"},
    {"multi-line string", "inside a string that spans lines"},
    {"trailing data", "its trailing blanks are data"},
    {"structure", "the fixed file would read differently"},
    {"unreadable", "the file cannot be read with confidence from here on"},
}};

// Indexed by the value of Language, under the same rule of order.
constexpr std::array<std::string_view, 15> NAMES = {
    "plain", "make",     "patch", "shell", "Python", "Perl", "Ruby",      "PHP",
    "YAML",  "Markdown", "C",     "C#",    "Go",     "Rust", "JavaScript"};

}  // namespace

std::string_view LanguageName(Language language) {
  return NAMES[static_cast<std::size_t>(language)];
}

std::string_view ReasonName(Reason reason) {
  return REASONS[static_cast<std::size_t>(reason)].name;
}

std::string_view ReasonPhrase(Reason reason) {
  return REASONS[static_cast<std::size_t>(reason)].phrase;
}

// A last line without a line feed still counts: "a\nb" and "a\nb\n" both give 2, and empty text
// gives 0.
std::size_t LineCount(std::string_view text) {
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

namespace {

bool ValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      ++p;
      continue;
    }
    const kvfilter::detail::Utf8Unit unit = kvfilter::detail::DecodeUtf8Unit(p, end);
    // A byte from 0x80 up can't stand alone in UTF-8, so a unit shorter than 2 means a malformed
    // sequence.
    if (unit.length < 2) {
      return false;
    }
    p += unit.length;
  }
  return true;
}

// `text` with the second bytes of the code page's double-byte characters that are ASCII made a
// letter, so that no reader takes them for syntax; empty when there are none. Line feeds are never
// second bytes, so the lines stay as they are.
std::string Masked(std::string_view text, std::uint16_t codePage) {
  std::string masked;
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x80 || !kvfilter::IsLeadBytePortable(codePage, byte)) {
      continue;
    }
    const auto second = static_cast<std::uint8_t>(text[i + 1]);
    // For example, in code page 932 the character 95 5C ends in the byte of a backslash, which a
    // reader would take for an escape; it becomes 95 78.
    if (second >= 0x21 && second < 0x80) {
      if (masked.empty()) {
        masked.assign(text);
      }
      masked[i + 1] = 'x';
    }
    // Steps over the second byte whether masked or not, since it may itself lie in the lead byte
    // range and would then pair with the byte after it.
    ++i;
  }
  return masked;
}

}  // namespace

namespace {

// Whether `a` and `b` agree where both have lines, and hold only `none` past the shorter's end.
template <typename T>
bool Alike(const std::vector<T>& a, const std::vector<T>& b, T none) {
  // Lengths may differ: flags {false, true} and {false, true, false} are alike, but a true in the
  // third place would make them differ.
  const std::size_t common = std::min(a.size(), b.size());
  const auto free = [none](T value) { return value == none; };
  return std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(common), b.begin()) &&
         std::all_of(a.begin() + static_cast<std::ptrdiff_t>(common), a.end(), free) &&
         std::all_of(b.begin() + static_cast<std::ptrdiff_t>(common), b.end(), free);
}

}  // namespace

bool ReadsAlike(const Reading& before, const Reading& after) {
  return Alike(before.lines, after.lines, Reason::None) &&
         Alike(before.indentation, after.indentation, false);
}

// Turns each lone carriage return into a line feed and leaves CR LF pairs alone: "a\rb\r\n"
// becomes "a\nb\r\n". `storage` must come in empty, and must outlive the view, which points into
// it once anything was changed.
std::string_view LinesView(std::string_view text, std::string& storage) {
  for (std::size_t cr = text.find('\r'); cr != std::string_view::npos;
       cr = text.find('\r', cr + 1)) {
    if (cr + 1 < text.size() && text[cr + 1] == '\n') {
      continue;
    }
    if (storage.empty()) {
      storage.assign(text);
    }
    storage[cr] = '\n';
  }
  return storage.empty() ? text : std::string_view(storage);
}

Reading Read(Language language, std::string_view text, std::uint16_t codePage) {
  // Both buffers back `text` from here on, so they have to live until the reader is done.
  std::string lines;
  text = LinesView(text, lines);
  std::string masked;
  // Text that is valid UTF-8 is left unmasked whatever the code page, as its bytes could otherwise
  // be mistaken for double-byte pairs.
  if (codePage != 0 && language != Language::Plain && language != Language::Patch &&
      !ValidUtf8(text)) {
    masked = Masked(text, codePage);
  }
  // Empty means that nothing needed masking, not that the text is empty.
  if (!masked.empty()) {
    text = masked;
  }
  Reading reading;
  switch (language) {
    case Language::Plain:
      break;
    case Language::Patch:
      reading.lines.assign(LineCount(text), Reason::Patch);
      return reading;
    case Language::Make:
      ReadMake(text, reading);
      break;
    case Language::Shell:
      ReadShell(text, reading);
      break;
    case Language::Python:
      ReadPython(text, reading);
      break;
    case Language::Perl:
      ReadPerl(text, reading);
      break;
    case Language::Ruby:
      ReadRuby(text, reading);
      break;
    case Language::Php:
      ReadPhp(text, reading);
      break;
    case Language::Yaml:
      ReadYaml(text, reading);
      break;
    case Language::Markdown:
      ReadMarkdown(text, reading);
      break;
    case Language::C:
      ReadC(text, reading);
      break;
    case Language::CSharp:
      ReadCSharp(text, reading);
      break;
    case Language::Go:
      ReadGo(text, reading);
      break;
    case Language::Rust:
      ReadRust(text, reading);
      break;
    case Language::JavaScript:
      ReadJavaScript(text, reading);
      break;
  }
  // Gives every line an entry, also for plain text, which no reader has touched. `indentation`
  // isn't resized here.
  reading.lines.resize(LineCount(text), Reason::None);
  return reading;
}

}  // namespace kvconvert::lang
