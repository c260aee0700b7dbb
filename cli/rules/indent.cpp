#include "rules/indent.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "rules/stops.h"

namespace kvconvert {
namespace {

using lang::Language;
using lang::Reason;

// Markdown's block structure reads a tab as reaching the next multiple of 4, whatever the file's
// tab width.
constexpr std::int32_t MARKDOWN_TAB = 4;

struct Change {
  std::size_t line = 0;   // counted from 0
  std::size_t start = 0;  // of the line in the text
  std::size_t lead = 0;   // bytes of leading blanks
  std::string fresh;      // what they become
  Reason kept = Reason::None;
};

std::size_t LeadLength(std::string_view text, std::size_t start, std::size_t end) {
  std::size_t i = start;
  while (i < end && (text[i] == ' ' || text[i] == '\t')) {
    ++i;
  }
  return i - start;
}

// The leading blanks `old` laid out anew; `old` again when they are too wide.
std::string Relaid(const Stops& stops, const IndentLayout& layout, Language language,
                   std::string_view old) {
  const std::uint64_t width = stops.Width(old);
  if (width > MAX_WIDTH) {
    return std::string(old);
  }
  std::string fresh;
  std::uint64_t column = 0;
  if (language == Language::Make && !old.empty() && old[0] == '\t') {
    // A make line's leading tab starts a recipe: it stays, and what follows it is laid out.
    fresh += '\t';
    const std::uint64_t next = stops.Next(0);
    column = next != 0 ? next : 1;
  }
  stops.LayOut(layout.tabs, column, width, fresh);
  return fresh;
}

// Whether `old` is what Relaid makes of it, found without making it: most lines are.
bool LaidOut(const Stops& stops, const IndentLayout& layout, Language language,
             std::string_view old) {
  std::size_t i = 0;
  std::uint64_t column = 0;
  if (language == Language::Make && old[0] == '\t') {
    i = 1;
    const std::uint64_t next = stops.Next(0);
    column = next != 0 ? next : 1;
  }
  if (layout.tabs) {
    for (; i < old.size() && old[i] == '\t'; ++i) {
      column = stops.Next(column);
      if (column == 0 || column > MAX_WIDTH) {
        return column != 0;  // a tab past the last stop is laid out as a space
      }
    }
  }
  const std::size_t spaces = old.size() - i;
  if (old.find('\t', i) != std::string_view::npos) {
    return false;
  }
  if (!layout.tabs) {
    return true;
  }
  const std::uint64_t next = stops.Next(column);
  return next == 0 || next > column + spaces;
}

// Why the language keeps `old` rather than `fresh` on a line its reader leaves free; None when
// the change may be made.
Reason Veto(Language language, std::string_view old, std::string_view fresh) {
  const bool oldTab = old.find('\t') != std::string_view::npos;
  const bool freshTab = fresh.find('\t') != std::string_view::npos;
  switch (language) {
    case Language::Make:
      // A tab added at the start of a line would make it a recipe line.
      return !fresh.empty() && fresh[0] == '\t' && (old.empty() || old[0] != '\t')
                 ? Reason::MakeSyntax
                 : Reason::None;
    case Language::Yaml:
      return freshTab ? Reason::YamlIndentation : Reason::None;
    case Language::Markdown: {
      if (!oldTab && !freshTab) {
        return Reason::None;
      }
      IndentLayout markdown;
      markdown.tabWidth = MARKDOWN_TAB;
      const Stops four(markdown);
      return four.Width(old) == four.Width(fresh) ? Reason::None : Reason::MarkdownStructure;
    }
    default:
      break;
  }
  return Reason::None;
}

// Python: the laid-out indentation must read as the same blocks, or it all stays as it was.
void HoldPythonBlocks(std::string_view text, const lang::Reading& reading,
                      std::vector<Change>& changes) {
  if (reading.indentation.empty()) {
    return;
  }
  std::vector<std::string_view> old;
  std::vector<std::string> freshLeads;
  std::size_t next = 0;  // the first change not yet passed
  bool any = false;
  std::size_t start = 0;
  for (std::size_t line = 0; line < reading.indentation.size() && start <= text.size(); ++line) {
    const std::size_t feed = text.find('\n', start);
    const std::size_t end = feed == std::string_view::npos ? text.size() : feed;
    while (next < changes.size() && changes[next].line < line) {
      ++next;
    }
    if (reading.indentation[line]) {
      // Python measures its blanks through form feeds, which reset the column.
      std::size_t blanks = start;
      while (blanks < end &&
             (text[blanks] == ' ' || text[blanks] == '\t' || text[blanks] == '\f')) {
        ++blanks;
      }
      const std::string_view lead = text.substr(start, blanks - start);
      old.push_back(lead);
      if (next < changes.size() && changes[next].line == line &&
          changes[next].kept == Reason::None) {
        freshLeads.push_back(changes[next].fresh + std::string(lead.substr(changes[next].lead)));
        any = true;
      } else {
        freshLeads.emplace_back(lead);
      }
    }
    start = end + 1;
  }
  if (!any) {
    return;
  }
  const std::vector<std::string_view> fresh(freshLeads.begin(), freshLeads.end());
  if (lang::PythonIndentationHolds(old, fresh)) {
    return;
  }
  for (Change& change : changes) {
    if (change.kept == Reason::None && change.line < reading.indentation.size() &&
        reading.indentation[change.line]) {
      change.kept = Reason::PythonIndentation;
    }
  }
}

}  // namespace

void FixIndent(const IndentLayout& layout, Language language, std::string_view text,
               std::string& fixed, FixReport& report, const lang::Reading* known) {
  report = FixReport{};
  // Lines are found in the editors' view, where a lone CR ends one too; the bytes are the text's.
  std::string storage;
  const std::string_view lines = lang::LinesView(text, storage);
  const Stops stops(layout);
  std::vector<Change> changes;
  std::size_t line = 0;
  for (std::size_t start = 0; start < text.size(); ++line) {
    const void* feed = std::memchr(lines.data() + start, '\n', lines.size() - start);
    const std::size_t end =
        feed == nullptr ? lines.size()
                        : static_cast<std::size_t>(static_cast<const char*>(feed) - lines.data());
    const std::size_t lead = LeadLength(text, start, end);
    const bool blank = start + lead == end || (start + lead + 1 == end && text[end - 1] == '\r');
    if (lead != 0 && !(layout.skipBlank && blank)) {
      const std::string_view old = text.substr(start, lead);
      if (!LaidOut(stops, layout, language, old)) {
        std::string fresh = Relaid(stops, layout, language, old);
        if (fresh != old) {
          changes.push_back({line, start, lead, std::move(fresh), Reason::None});
        }
      }
    }
    start = end + 1;
  }
  if (changes.empty()) {
    return;
  }
  if (language == Language::Patch) {
    report.patch = true;
    return;
  }
  lang::Reading own;
  if (known == nullptr) {
    own = lang::Read(language, text, layout.codePage);
  }
  const lang::Reading& reading = known != nullptr ? *known : own;
  for (Change& change : changes) {
    change.kept = change.line < reading.lines.size() ? reading.lines[change.line] : Reason::None;
    if (change.kept == Reason::None) {
      change.kept = Veto(language, text.substr(change.start, change.lead), change.fresh);
    }
  }
  if (language == Language::Python) {
    HoldPythonBlocks(lines, reading, changes);
  }
  std::string out;
  std::size_t copied = 0;
  for (const Change& change : changes) {
    if (change.kept != Reason::None) {
      report.kept.push_back({change.line + 1, change.kept});
      continue;
    }
    if (report.changed++ == 0) {
      out.reserve(text.size() + text.size() / 8);
      report.firstChanged = change.line + 1;
    }
    if (report.lines.size() < MAX_NAMED) {
      report.lines.push_back(change.line + 1);
    }
    out.append(text.substr(copied, change.start - copied));
    out += change.fresh;
    copied = change.start + change.lead;
  }
  if (report.changed == 0) {
    return;
  }
  out.append(text.substr(copied));
  // A fix that would move what the reader protects (a YAML header laid out anew, which ends its
  // block scalar elsewhere) is not made: the file keeps its layout.
  if (language != Language::Plain &&
      !lang::ReadsAlike(reading, lang::Read(language, out, layout.codePage))) {
    report = FixReport{};
    for (const Change& change : changes) {
      report.kept.push_back(
          {change.line + 1, change.kept != Reason::None ? change.kept : Reason::Structure});
    }
    return;
  }
  fixed = std::move(out);
}

}  // namespace kvconvert
