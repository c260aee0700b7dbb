#include "rules/indent.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace kvconvert {
namespace {

using lang::Language;
using lang::Reason;

// Leading blanks wider than this are left as they are, so that no column comes near the limits
// of its arithmetic.
constexpr std::uint64_t MAX_WIDTH = std::uint64_t{1} << 40;

// Markdown's block structure reads a tab as reaching the next multiple of 4, whatever the file's
// tab width.
constexpr std::int32_t MARKDOWN_TAB = 4;

class Stops {
 public:
  explicit Stops(const IndentLayout& layout)
      : list_(layout.stops), width_(static_cast<std::uint64_t>(std::max(layout.tabWidth, 1))) {}

  // The first stop after `column`; 0 when none lies ahead (past the last stop of a plain list).
  std::uint64_t Next(std::uint64_t column) const {
    if (list_ == nullptr) {
      return column - column % width_ + width_;
    }
    const std::int32_t* end = list_->stops + list_->count;
    const std::int32_t* stop = std::upper_bound(
        list_->stops, end, column,
        [](std::uint64_t c, std::int32_t s) { return c < static_cast<std::uint64_t>(s); });
    if (stop != end) {
      return static_cast<std::uint64_t>(*stop);
    }
    const std::uint64_t last = list_->count == 0 ? 0 : static_cast<std::uint64_t>(end[-1]);
    const auto every = static_cast<std::uint64_t>(std::max(list_->every, 1));
    switch (list_->after) {
      case kvfilter::StopsAfter::Multiples:
        return column - column % every + every;
      case kvfilter::StopsAfter::Increment:
        return last + ((column - last) / every + 1) * every;
      case kvfilter::StopsAfter::None:
        break;
    }
    return 0;
  }

  // The width of the blanks `lead` from column 0; above MAX_WIDTH when too wide to lay out.
  std::uint64_t Width(std::string_view lead) const {
    std::uint64_t column = 0;
    for (const char c : lead) {
      const std::uint64_t next = c == '\t' ? Next(column) : 0;
      column = next != 0 ? next : column + 1;  // a tab with no stop ahead is one column
      if (column > MAX_WIDTH) {
        break;
      }
    }
    return column;
  }

  // Blanks from `column` to `width`: tabs to each stop up to it, then spaces; or spaces only.
  void LayOut(bool tabs, std::uint64_t column, std::uint64_t width, std::string& out) const {
    if (tabs) {
      for (std::uint64_t next = Next(column); next != 0 && next <= width; next = Next(column)) {
        out += '\t';
        column = next;
      }
    }
    out.append(width - column, ' ');
  }

 private:
  const kvfilter::TabStopList* list_;
  std::uint64_t width_;
};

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
  std::vector<std::string_view> fresh;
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
      const std::string_view lead = text.substr(start, LeadLength(text, start, end));
      old.push_back(lead);
      if (next < changes.size() && changes[next].line == line &&
          changes[next].kept == Reason::None) {
        fresh.emplace_back(changes[next].fresh);
        any = true;
      } else {
        fresh.push_back(lead);
      }
    }
    start = end + 1;
  }
  if (!any || lang::PythonIndentationHolds(old, fresh)) {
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
               std::string& fixed, FixReport& report) {
  report = FixReport{};
  const Stops stops(layout);
  std::vector<Change> changes;
  std::size_t line = 0;
  for (std::size_t start = 0; start < text.size(); ++line) {
    const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
    const std::size_t end =
        feed == nullptr ? text.size()
                        : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data());
    const std::size_t lead = LeadLength(text, start, end);
    if (lead != 0) {
      const std::string_view old = text.substr(start, lead);
      std::string fresh = Relaid(stops, layout, language, old);
      if (fresh != old) {
        changes.push_back({line, start, lead, std::move(fresh), Reason::None});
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
  const lang::Reading reading = lang::Read(language, text);
  for (Change& change : changes) {
    change.kept = change.line < reading.lines.size() ? reading.lines[change.line] : Reason::None;
    if (change.kept == Reason::None) {
      change.kept = Veto(language, text.substr(change.start, change.lead), change.fresh);
    }
  }
  if (language == Language::Python) {
    HoldPythonBlocks(text, reading, changes);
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
    out.append(text.substr(copied, change.start - copied));
    out += change.fresh;
    copied = change.start + change.lead;
  }
  if (report.changed != 0) {
    out.append(text.substr(copied));
    fixed = std::move(out);
  }
}

}  // namespace kvconvert
