// The repository modes' rules on any text: each language's reader gives one reason a line, the
// indent fix keeps every line and every byte but leading blanks, and tidy's fix, run again on its
// own result, finds nothing more to fix. The first bytes choose the language and the properties.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "lang/language.h"
#include "lang/readers.h"
#include "rules/indent.h"
#include "rules/tidy.h"

namespace {

using kvconvert::lang::Language;

// The text without each line's leading blanks: what the indent fix must keep.
std::string Unindented(std::string_view text) {
  std::string out;
  bool start = true;
  for (const char c : text) {
    if (start && (c == ' ' || c == '\t')) {
      continue;
    }
    start = c == '\n' || c == '\r';  // a lone CR ends a line too
    out += c;
  }
  return out;
}

void Fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  const auto language =
      static_cast<Language>(data[0] % (static_cast<int>(Language::JavaScript) + 1));
  const std::uint8_t flags = data[1];
  const std::uint8_t more = data[2];
  const std::int32_t width = 1 + data[3] % 9;
  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);

  const kvconvert::lang::Reading reading =
      kvconvert::lang::Read(language, text, (flags & 0x80) != 0 ? 932 : 0);
  std::string storage;
  if (reading.lines.size() !=
          kvconvert::lang::LineCount(kvconvert::lang::LinesView(text, storage)) ||
      (!reading.indentation.empty() && reading.indentation.size() != reading.lines.size())) {
    Fail();
  }

  kvconvert::IndentLayout layout;
  layout.tabs = (flags & 1) != 0;
  layout.tabWidth = width;
  layout.codePage = (flags & 0x80) != 0 ? 932 : 0;
  std::string fixed(text);
  kvconvert::FixReport report;
  kvconvert::FixIndent(layout, language, text, fixed, report);
  if (Unindented(fixed) != Unindented(text)) {
    Fail();
  }

  kvconvert::TidyRules rules;
  rules.indent = (flags & 2) != 0;
  rules.layout = layout;
  rules.trim = (flags & 4) != 0;
  rules.finalNewline = static_cast<kvconvert::FinalNewline>(more % 3);
  rules.endOfLine = static_cast<kvconvert::EndOfLine>(more / 3 % 4);
  rules.charset = static_cast<kvconvert::Charset>(more / 12 % 6);
  rules.maxLineLength = (flags & 8) != 0 ? 1 + more % 80 : 0;
  rules.utf8 = (flags & 0x10) == 0;
  std::string tidied(text);
  kvconvert::TidyReport tidy;
  kvconvert::Tidy(rules, language, text, tidied, tidy);
  std::string again = tidied;
  kvconvert::TidyReport second;
  kvconvert::Tidy(rules, language, tidied, again, second);
  if (second.fixed || again != tidied) {
    Fail();
  }
  return 0;
}
