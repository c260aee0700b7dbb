#include "rules/tidy.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

#include "engine/convert.h"
#include "engine/utf8.h"
#include "rules/stops.h"

namespace kvconvert {
namespace {

using lang::Language;
using lang::Reason;

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

constexpr std::array<std::string_view, PROPERTIES> PROPERTY_NAMES = {
    "indent_style", "trim_trailing_whitespace", "insert_final_newline", "end_of_line",
    "charset",      "max_line_length"};

enum class Break : std::uint8_t { None, Lf, CrLf, Cr };

struct BreakWords {
  std::string_view text;
  std::string_view name;
};
constexpr std::array<BreakWords, 4> BREAKS = {
    {{"", ""}, {"\n", "LF"}, {"\r\n", "CR LF"}, {"\r", "CR"}}};

std::string_view BreakText(Break kind) { return BREAKS[static_cast<std::size_t>(kind)].text; }
std::string_view BreakName(Break kind) { return BREAKS[static_cast<std::size_t>(kind)].name; }

Break BreakOf(EndOfLine eol) {
  switch (eol) {
    case EndOfLine::Lf:
      return Break::Lf;
    case EndOfLine::CrLf:
      return Break::CrLf;
    case EndOfLine::Cr:
      return Break::Cr;
    case EndOfLine::Unset:
      break;
  }
  return Break::None;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Whether every byte is below 0x80, eight at a time.
bool Ascii(std::string_view text) {
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, 8);
    if ((word & 0x8080808080808080U) != 0) {
      return false;
    }
  }
  for (; i < text.size(); ++i) {
    if (static_cast<std::uint8_t>(text[i]) >= 0x80) {
      return false;
    }
  }
  return true;
}

// A fix at one place of the text, in text order.
struct Edit {
  enum class Kind : std::uint8_t { Trim, Break, AddBreak, Cut } kind;
  std::size_t from = 0;  // the bytes [from, to) are replaced by `with`; Cut ends the text at `from`
  std::size_t to = 0;
  std::string_view with;
  std::uint64_t line = 0;        // counted as editors count lines, from 1
  std::size_t feedLine = 0;      // the line the readers count (by line feeds), from 0
  std::size_t lastFeedLine = 0;  // Cut: the last such line it removes from
};

// Characters of a line up to `end`, for a problem's column: a UTF-8 sequence or a double-byte
// character is one.
class Units {
 public:
  explicit Units(const TidyRules& rules) : rules_(rules) {}

  // The length in bytes of the unit at `p` (before `end`), its columns in `width`, and whether
  // it is valid UTF-8 in `valid`.
  std::size_t At(const char* p, const char* end, std::uint32_t& width, bool& valid) const {
    const auto byte = static_cast<std::uint8_t>(*p);
    valid = true;
    width = 1;
    if (byte < 0x80) {
      return 1;
    }
    if (rules_.utf8) {
      const kvfilter::detail::Utf8Unit unit = kvfilter::detail::DecodeUtf8Unit(
          reinterpret_cast<const std::uint8_t*>(p), reinterpret_cast<const std::uint8_t*>(end));
      valid = unit.length > 1;
      width = unit.width;
      return unit.length;
    }
    if (p + 1 < end && kvfilter::IsLeadBytePortable(rules_.codePage, byte)) {
      width = 2;
      return 2;
    }
    return 1;
  }

  std::uint64_t Column(std::string_view line, std::size_t offset) const {
    std::uint64_t column = 1;
    std::uint32_t width = 0;
    bool valid = true;
    for (std::size_t i = 0; i < offset; ++column) {
      i += At(line.data() + i, line.data() + line.size(), width, valid);
    }
    return column;
  }

 private:
  const TidyRules& rules_;
};

// What one pass over the text finds: the fixes it needs, and the problems no fix removes.
struct Scan {
  std::vector<Edit> edits;
  std::vector<Problem> checks;  // max_line_length and charset's UTF-8
  Break lastBreak = Break::None;
};

void Add(TidyReport& report, Problem problem) {
  const auto index = static_cast<std::size_t>(problem.property);
  ++report.counts[index];
  report.unfixable = report.unfixable || !problem.fixable;
  if (report.counts[index] > MAX_NAMED) {
    ++report.more[index];
    report.moreUnfixable[index] += problem.fixable ? 0 : 1;
    return;
  }
  report.problems.push_back(std::move(problem));
}

// The line, as editors count them, that holds byte `offset`.
std::uint64_t EditorLine(std::string_view text, std::size_t offset) {
  std::uint64_t line = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
      ++line;
    }
  }
  return line;
}

// Finds the edits `rules` ask of `text`, and, with `checks`, the problems that only a person can
// fix. Lines end at LF, CR LF or a lone CR, as editors read them.
Scan ScanText(const TidyRules& rules, std::string_view text, bool checks) {
  Scan scan;
  const Units units(rules);
  const Stops stops(rules.layout);
  const Break wanted = BreakOf(rules.endOfLine);
  const bool measure = checks && rules.maxLineLength != 0;
  const bool wantUtf8 =
      checks && (rules.charset == Charset::Utf8 || rules.charset == Charset::Utf8Bom);
  // ASCII is valid UTF-8, and a byte a column but for tabs: most texts need no closer look.
  const bool ascii = (measure || wantUtf8) && Ascii(text);
  const bool utf8Check = wantUtf8 && !ascii;
  const bool anyCr = text.find('\r') != std::string_view::npos;
  std::uint64_t line = 1;
  std::size_t feedLine = 0;
  for (std::size_t start = 0; start < text.size(); ++line) {
    std::size_t end = start;
    if (anyCr) {
      while (end < text.size() && text[end] != '\n' && text[end] != '\r') {
        ++end;
      }
    } else {
      const void* feed = std::memchr(text.data() + start, '\n', text.size() - start);
      end = feed == nullptr
                ? text.size()
                : static_cast<std::size_t>(static_cast<const char*>(feed) - text.data());
    }
    Break kind = Break::None;
    std::size_t next = end;
    if (end < text.size()) {
      kind = text[end] == '\n'                                ? Break::Lf
             : end + 1 < text.size() && text[end + 1] == '\n' ? Break::CrLf
                                                              : Break::Cr;
      next = end + (kind == Break::CrLf ? 2 : 1);
      scan.lastBreak = kind;
    }
    const std::string_view content = text.substr(start, end - start);
    if (rules.trim) {
      std::size_t blanks = 0;
      while (blanks < content.size() && Blank(content[content.size() - 1 - blanks])) {
        ++blanks;
      }
      if (blanks != 0) {
        scan.edits.push_back({Edit::Kind::Trim, end - blanks, end, "", line, feedLine, feedLine});
      }
    }
    if (wanted != Break::None && kind != Break::None && kind != wanted) {
      scan.edits.push_back(
          {Edit::Kind::Break, end, next, BreakText(wanted), line, feedLine, feedLine});
    }
    // A line no longer in bytes than the limit, without a tab, is no wider; an ASCII line's width
    // is found from its tabs alone.
    bool wide = measure && (content.size() > rules.maxLineLength ||
                            content.find('\t') != std::string_view::npos);
    if (wide && ascii) {
      std::uint64_t width = 0;
      std::size_t from = 0;
      for (std::size_t tab = content.find('\t');
           tab != std::string_view::npos && width <= MAX_WIDTH; tab = content.find('\t', from)) {
        width = stops.AfterTab(width + (tab - from));
        from = tab + 1;
      }
      wide = width + (content.size() - from) > rules.maxLineLength;
    }
    if (utf8Check || wide) {
      std::uint64_t column = 0;
      std::uint64_t character = 1;
      bool reported = false;
      bool badReported = false;
      for (std::size_t i = 0; i < content.size(); ++character) {
        std::uint32_t width = 1;
        bool valid = true;
        if (content[i] == '\t') {
          column = stops.AfterTab(column);
          ++i;
        } else {
          i += units.At(content.data() + i, content.data() + content.size(), width, valid);
          column += width;
        }
        if (utf8Check && !valid && !badReported) {
          scan.checks.push_back({line, character, Property::Charset, false, "not valid UTF-8"});
          badReported = true;
        }
        if (wide && !reported && column > rules.maxLineLength) {
          reported = true;
          if (!utf8Check) {
            // The line's width is all that is left to learn.
            for (; i < content.size();) {
              if (content[i] == '\t') {
                column = stops.AfterTab(column);
                ++i;
              } else {
                i += units.At(content.data() + i, content.data() + content.size(), width, valid);
                column += width;
              }
              if (column > MAX_WIDTH) {
                break;
              }
            }
          }
          scan.checks.push_back({line, character, Property::MaxLineLength, false, ""});
        }
        if (column > MAX_WIDTH) {
          break;
        }
      }
      if (reported) {
        for (auto it = scan.checks.rbegin(); it != scan.checks.rend(); ++it) {
          if (it->property == Property::MaxLineLength) {
            it->message = std::to_string(column) + " columns, more than " +
                          std::to_string(rules.maxLineLength);
            break;
          }
        }
      }
    }
    if (kind != Break::None) {
      ++feedLine;
    }
    start = next;
  }
  // The final line break is looked for where the text ends once trim has had its say.
  std::size_t end = text.size();
  while (rules.trim && end > 0 && Blank(text[end - 1])) {
    --end;
  }
  const bool endsInBreak = end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r');
  if (rules.finalNewline == FinalNewline::Yes && end > 0 && !endsInBreak) {
    const Break add = wanted != Break::None           ? wanted
                      : scan.lastBreak != Break::None ? scan.lastBreak
                                                      : Break::Lf;
    scan.edits.push_back({Edit::Kind::AddBreak, text.size(), text.size(), BreakText(add), line - 1,
                          feedLine, feedLine});
  } else if (rules.finalNewline == FinalNewline::No && endsInBreak) {
    std::size_t cut = end;
    while (cut > 0 && (text[cut - 1] == '\n' || text[cut - 1] == '\r' ||
                       (rules.trim && Blank(text[cut - 1])))) {
      --cut;
    }
    // What the cut removes is its own: the breaks and blank lines of the tail go with it, but
    // the blanks that end the last line are still trim's.
    while (!scan.edits.empty() && scan.edits.back().from >= cut &&
           !(scan.edits.back().kind == Edit::Kind::Trim && scan.edits.back().from == cut)) {
      scan.edits.pop_back();
    }
    // The lines of the cut, by line feeds: from the one holding `cut` to the last.
    const auto first = static_cast<std::size_t>(EditorLine(text, cut) - 1);
    scan.edits.push_back(
        {Edit::Kind::Cut, cut, text.size(), "", 0, first, feedLine == 0 ? 0 : feedLine - 1});
  }
  return scan;
}

// The byte where the line that the readers count as `feedLine` (from 0) starts.
std::size_t FeedLineStart(std::string_view text, std::size_t feedLine) {
  std::string storage;
  const std::string_view lines = lang::LinesView(text, storage);
  std::size_t start = 0;
  for (std::size_t i = 0; i < feedLine; ++i) {
    const std::size_t feed = lines.find('\n', start);
    if (feed == std::string_view::npos) {
      return text.size();
    }
    start = feed + 1;
  }
  return start;
}

// Why the edit must not be made: a line it touches is protected. A line whose next one starts
// inside a string ends inside it: its trailing blanks and its line break are the string's.
Reason Protected(const Edit& edit, const lang::Reading& reading) {
  for (std::size_t line = edit.feedLine; line <= edit.lastFeedLine; ++line) {
    if (line < reading.lines.size() && reading.lines[line] != Reason::None) {
      return reading.lines[line];
    }
  }
  const std::size_t next = edit.lastFeedLine + 1;
  if ((edit.kind == Edit::Kind::Trim || edit.kind == Edit::Kind::Break) &&
      next < reading.lines.size() &&
      (reading.lines[next] == Reason::String || reading.lines[next] == Reason::PythonString)) {
    return reading.lines[next];
  }
  return Reason::None;
}

std::string Describe(const Edit& edit, std::string_view text) {
  switch (edit.kind) {
    case Edit::Kind::Trim: {
      const std::size_t blanks = edit.to - edit.from;
      return std::to_string(blanks) + (blanks == 1 ? " blank" : " blanks") +
             (edit.to == text.size() ? " at the end of the file" : " at the end of the line");
    }
    case Edit::Kind::Break: {
      const Break kind = edit.to - edit.from == 2  ? Break::CrLf
                         : text[edit.from] == '\n' ? Break::Lf
                                                   : Break::Cr;
      const Break wanted = edit.with == "\n"   ? Break::Lf
                           : edit.with == "\r" ? Break::Cr
                                               : Break::CrLf;
      return std::string(BreakName(kind)) + " line break, not " + std::string(BreakName(wanted));
    }
    case Edit::Kind::AddBreak:
      return "no line break at the end of the file";
    case Edit::Kind::Cut: {
      std::size_t breaks = 0;
      for (std::size_t i = edit.from; i < edit.to; ++i) {
        breaks += text[i] == '\n' || (text[i] == '\r' && (i + 1 >= edit.to || text[i + 1] != '\n'));
      }
      return std::to_string(breaks) + (breaks == 1 ? " line break" : " line breaks") +
             " at the end of the file";
    }
  }
  return "";
}

Property PropertyOf(Edit::Kind kind) {
  switch (kind) {
    case Edit::Kind::Trim:
      return Property::TrimTrailingWhitespace;
    case Edit::Kind::Break:
      return Property::EndOfLine;
    case Edit::Kind::AddBreak:
    case Edit::Kind::Cut:
      break;
  }
  return Property::InsertFinalNewline;
}

// `text` with the edits made, in order; a Cut, the last edit when there is one, ends it.
std::string Apply(std::string_view text, const std::vector<Edit>& edits,
                  const std::vector<bool>& made) {
  const bool cut = !edits.empty() && edits.back().kind == Edit::Kind::Cut && made.back();
  const std::size_t end = cut ? edits.back().from : text.size();
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t copied = 0;
  for (std::size_t i = 0; i < edits.size(); ++i) {
    const Edit& edit = edits[i];
    if (!made[i] || edit.kind == Edit::Kind::Cut || (cut && edit.from >= end)) {
      continue;
    }
    out.append(text.substr(copied, edit.from - copied));
    out += edit.with;
    copied = edit.to;
  }
  out.append(text.substr(copied, end - std::min(copied, end)));
  return out;
}

}  // namespace

std::string_view PropertyName(Property property) {
  return PROPERTY_NAMES[static_cast<std::size_t>(property)];
}

void Tidy(const TidyRules& rules, Language language, std::string_view text, std::string& fixed,
          TidyReport& report) {
  report = TidyReport{};
  if (rules.charset == Charset::Utf16Be || rules.charset == Charset::Utf16Le) {
    // UTF-16 is never transcoded nor read line by line: only its mark is checked.
    const bool big = rules.charset == Charset::Utf16Be;
    if (text.substr(0, 2) != (big ? "\xFE\xFF" : "\xFF\xFE")) {
      Add(report, {1, 1, Property::Charset, false,
                   big ? "no UTF-16BE byte-order mark" : "no UTF-16LE byte-order mark"});
    }
    return;
  }
  const bool marked = text.substr(0, UTF8_MARK.size()) == UTF8_MARK;
  const bool dropMark =
      marked && (rules.charset == Charset::Utf8 || rules.charset == Charset::Latin1);
  // Removing the mark removes every one at the start: a second would be the next run's.
  std::size_t marks = marked ? 1 : 0;
  while (dropMark && text.substr(marks * UTF8_MARK.size(), UTF8_MARK.size()) == UTF8_MARK) {
    ++marks;
  }
  const std::string_view body = text.substr(marks * UTF8_MARK.size());
  const bool addMark = !marked && !text.empty() && rules.charset == Charset::Utf8Bom;

  IndentLayout layout = rules.layout;
  layout.skipBlank = rules.trim;
  Scan scan = ScanText(rules, body, language != Language::Patch);
  // The reader runs only on a text that some fix would change.
  std::optional<lang::Reading> reading;
  if (!scan.edits.empty() && language != Language::Patch) {
    reading = lang::Read(language, body, rules.layout.codePage);
  }
  std::string indented;
  FixReport indent;
  if (rules.indent) {
    FixIndent(layout, language, body, indented, indent, reading ? &*reading : nullptr);
  }
  if (language == Language::Patch) {
    report.patch = indent.patch || !scan.edits.empty() || dropMark || addMark;
    return;
  }

  if (dropMark) {
    Add(report, {1, 1, Property::Charset, true, "a UTF-8 byte-order mark"});
  }
  if (addMark) {
    Add(report, {1, 1, Property::Charset, true, "no UTF-8 byte-order mark"});
  }
  report.kept = indent.kept;
  for (const std::uint64_t line : indent.lines) {
    Add(report, {EditorLine(body, FeedLineStart(body, line - 1)), 1, Property::IndentStyle, true,
                 rules.layout.tabs ? "leading blanks not laid out as indent_style = tab"
                                   : "leading blanks not laid out as indent_style = space"});
  }
  report.counts[0] += indent.changed - indent.lines.size();
  report.more[0] += indent.changed - indent.lines.size();

  std::vector<bool> made(scan.edits.size(), true);
  std::vector<Reason> why(scan.edits.size(), Reason::None);
  const std::vector<bool> data =
      scan.edits.empty() ? std::vector<bool>{} : lang::TrailingData(language, body);
  for (std::size_t i = 0; i < scan.edits.size(); ++i) {
    const Edit& edit = scan.edits[i];
    why[i] = reading ? Protected(edit, *reading) : Reason::None;
    if (why[i] == Reason::None && edit.kind == Edit::Kind::Trim &&
        ((edit.from > 0 && body[edit.from - 1] == '\\') ||
         (edit.feedLine < data.size() && data[edit.feedLine]))) {
      why[i] = Reason::TrailingData;  // an escaped blank, or a make variable's value
    }
    made[i] = why[i] == Reason::None;
  }
  // A CR made before an LF that stays would be read as one CR LF break: from the last line up,
  // such a CR waits for the LF after it.
  for (std::size_t i = scan.edits.size(); i-- > 0;) {
    const Edit& edit = scan.edits[i];
    if (made[i] && edit.kind == Edit::Kind::Break && edit.with == "\r" && edit.to < body.size() &&
        body[edit.to] == '\n' &&
        !(i + 1 < scan.edits.size() && made[i + 1] && scan.edits[i + 1].from == edit.to &&
          scan.edits[i + 1].kind == Edit::Kind::Break)) {
      made[i] = false;
      why[i] = Reason::Structure;
    }
  }
  for (std::size_t i = 0; i < scan.edits.size(); ++i) {
    const Edit& edit = scan.edits[i];
    if (!made[i]) {
      report.kept.push_back({edit.feedLine + 1, why[i]});
      continue;
    }
    const std::uint64_t editorLine =
        edit.kind == Edit::Kind::Cut ? EditorLine(body, edit.from) : edit.line;
    // Columns count from the start of the editor's line that holds the edit.
    std::size_t begin = edit.from;
    while (begin > 0 && body[begin - 1] != '\n' && body[begin - 1] != '\r') {
      --begin;
    }
    const Units units(rules);
    Add(report, {editorLine, units.Column(body.substr(begin, edit.from - begin), edit.from - begin),
                 PropertyOf(edit.kind), true, Describe(edit, body)});
  }
  for (Problem& problem : scan.checks) {
    Add(report, std::move(problem));
  }
  std::stable_sort(report.problems.begin(), report.problems.end(),
                   [](const Problem& a, const Problem& b) {
                     return a.line != b.line       ? a.line < b.line
                            : a.column != b.column ? a.column < b.column
                                                   : a.property < b.property;
                   });
  // A line kept for two fixes, or for two reasons, is named once.
  std::stable_sort(report.kept.begin(), report.kept.end(),
                   [](const KeptLine& a, const KeptLine& b) { return a.line < b.line; });
  report.kept.erase(
      std::unique(report.kept.begin(), report.kept.end(),
                  [](const KeptLine& a, const KeptLine& b) { return a.line == b.line; }),
      report.kept.end());

  const bool edited = std::find(made.begin(), made.end(), true) != made.end();
  if (!edited && indent.changed == 0 && !dropMark && !addMark) {
    return;
  }
  // The fixes touch different bytes: the leading blanks, the blanks before a line break, the
  // breaks and the end, so the edits found in the text hold for the indented one too, found
  // again there.
  std::string out = (marked && !dropMark) || addMark ? std::string(UTF8_MARK) : std::string();
  if (indent.changed != 0) {
    const Scan again = ScanText(rules, indented, false);
    out += Apply(indented, again.edits, made);
  } else {
    out += Apply(body, scan.edits, made);
  }
  // As for indent: a fix that would move what the reader protects is not made, and what it would
  // have fixed is said as kept.
  const std::size_t mark = (marked && !dropMark) || addMark ? UTF8_MARK.size() : 0;
  if (reading &&
      !lang::ReadsAlike(*reading, lang::Read(language, std::string_view(out).substr(mark),
                                             rules.layout.codePage))) {
    for (const Problem& problem : report.problems) {
      if (problem.fixable) {
        report.kept.push_back({problem.line, Reason::Structure});
        --report.counts[static_cast<std::size_t>(problem.property)];
      }
    }
    std::erase_if(report.problems, [](const Problem& problem) { return problem.fixable; });
    for (std::size_t i = 0; i < PROPERTIES; ++i) {
      report.counts[i] -= report.more[i] - report.moreUnfixable[i];
      report.more[i] = report.moreUnfixable[i];
    }
    return;
  }
  fixed = std::move(out);
  report.fixed = true;
}

}  // namespace kvconvert
