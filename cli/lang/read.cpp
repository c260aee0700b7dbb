#include <algorithm>
#include <array>
#include <cstddef>

#include "lang/language.h"
#include "lang/readers.h"

namespace kvconvert::lang {
namespace {

struct ReasonWords {
  std::string_view name;
  std::string_view phrase;
};

constexpr std::array<ReasonWords, 16> REASONS = {{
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
    {"unreadable", "the file cannot be read with confidence from here on"},
}};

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

std::size_t LineCount(std::string_view text) {
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

Reading Read(Language language, std::string_view text) {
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
  reading.lines.resize(LineCount(text), Reason::None);
  return reading;
}

}  // namespace kvconvert::lang
