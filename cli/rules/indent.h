// The indent mode's fix of a file held whole: each line's leading blanks laid out anew from their
// width, as tabs or as spaces, except where the file's language says those blanks mean
// something. Pure code.
#ifndef KVFILTER_CLI_RULES_INDENT_H
#define KVFILTER_CLI_RULES_INDENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/convert.h"
#include "lang/language.h"

namespace kvconvert {

struct IndentLayout {
  bool tabs = false;          // indent_style = tab; else space
  std::int32_t tabWidth = 4;  // the stops, one width apart, unless `stops` is set
  const kvfilter::TabStopList* stops = nullptr;
  bool skipBlank = false;      // lines of blanks alone are left to trim_trailing_whitespace
  std::uint16_t codePage = 0;  // whose double-byte characters the readers step over; 0: none
};

// The most changed lines a report names one by one.
constexpr std::size_t MAX_NAMED = 20;

// A line a fix would have changed, left as it is.
struct KeptLine {
  std::uint64_t line = 0;  // counted from 1
  lang::Reason reason = lang::Reason::None;
};

struct FixReport {
  std::uint64_t changed = 0;         // lines changed
  std::uint64_t firstChanged = 0;    // counted from 1; 0 when none
  std::vector<std::uint64_t> lines;  // the lines changed, counted from 1, up to MAX_NAMED
  std::vector<KeptLine> kept;        // in line order
  bool patch = false;                // a patch that would have changed, left whole
};

// Fixes `text` as `layout` says, reading it as `language`: `fixed` gets the new text when a line
// changes (and is left as it was when none does), `report` what changed and what was kept. Each
// line's leading blanks (its spaces and tabs up to its first other byte) are W columns wide; they
// become W spaces, or tabs to each stop up to W then spaces. The language is read only when some
// line would change, unless `known` gives what its reader made of this text.
void FixIndent(const IndentLayout& layout, lang::Language language, std::string_view text,
               std::string& fixed, FixReport& report, const lang::Reading* known = nullptr);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_RULES_INDENT_H
