/*
 * Takes one file through the indent or tidy rules and turns the outcome into a FileResult. FixFile
 * first settles whether a property applies, then builds one ModeFix for the file. For an in-place
 * run that object is handed to RewriteWholeInPlace; for the other actions the text is read here
 * and Fix is called directly. Fix leaves its report in the ModeFix, so Unfixable, Found and Tell
 * mean something only after it has run. Counts go into the RunTotals that the run's threads share,
 * and TotalsSummary later words them.
 */
#include "tree/file_fix.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "diff/texts.h"
#include "rewrite/in_place.h"
#include "rules/indent.h"
#include "stream/input.h"

namespace kvconvert {
namespace {

// A workflow command's value: '%' and line breaks escaped, and in a property also ':' and ','.
std::string Escaped(std::string_view text, bool property) {
  // Each input byte is looked at once, so the '%' of an escape just added is not escaped again.
  // "a:50%" becomes "a%3A50%25" as a property and "a:50%25" as a message.
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A maxLineLength of 0 stands for no limit set.
bool AnySet(const FileTidy& tidy, const FileIndent& indent) {
  return indent.set || tidy.trim || tidy.finalNewline != FinalNewline::Unset ||
         tidy.endOfLine != EndOfLine::Unset || tidy.charset != Charset::Unset ||
         tidy.maxLineLength != 0;
}

// A mode's fix of one file, which says what it left as it was and what it found.
class ModeFix final : public TextFix {
 public:
  // Apart from its own reports and changed_, the object holds references, so the settings, the
  // name, the totals and the report must outlive it.
  ModeFix(const RunSettings& settings, const FileSettings& file, const std::string& name,
          RunTotals& totals, Report& report)
      : settings_(settings), file_(file), name_(name), totals_(totals), report_(report) {}

  // Adds to the run's totals as it goes, so a second call for the same file would count its lines
  // twice.
  bool Fix(const std::string& text, std::string& fixed) override {
    const lang::Language language = lang::DetectLanguage(name_, text);
    const IndentLayout layout = LayoutFor(settings_.options, settings_.tabsGiven, file_.indent);
    bool patch = false;
    // Points into whichever report the mode fills, so that the loop below serves both modes
    // without copying the list.
    const std::vector<KeptLine>* kept = nullptr;
    if (settings_.tidy) {
      TidyRules rules;
      rules.indent = file_.indent.set;
      rules.layout = layout;
      rules.trim = file_.tidy.trim;
      rules.finalNewline = file_.tidy.finalNewline;
      rules.endOfLine = file_.tidy.endOfLine;
      rules.charset = file_.tidy.charset;
      rules.maxLineLength = file_.tidy.maxLineLength;
      // The text is taken as UTF-8 unless a code page was given and the utf8 option is off.
      rules.utf8 = settings_.options.utf8 || !settings_.codePageGiven;
      rules.codePage = settings_.options.codePage;
      Tidy(rules, language, text, fixed, tidy_);
      for (std::size_t i = 0; i < PROPERTIES; ++i) {
        totals_.problems[i].fetch_add(tidy_.counts[i], std::memory_order_relaxed);
      }
      changed_ = tidy_.fixed;
      // Counts files, not problems: a file with five problems that no fix removes adds 1 here.
      if (tidy_.unfixable) {
        totals_.remaining.fetch_add(1, std::memory_order_relaxed);
      }
      patch = tidy_.patch;
      kept = &tidy_.kept;
    } else {
      FixIndent(layout, language, text, fixed, indent_);
      changed_ = indent_.changed != 0;
      patch = indent_.patch;
      kept = &indent_.kept;
    }
    if (patch) {
      totals_.patches.fetch_add(1, std::memory_order_relaxed);
      if (settings_.verbose) {
        report_.Fail(name_ +
                     ": left as it is: " + std::string(lang::ReasonPhrase(lang::Reason::Patch)));
      }
    }
    for (const KeptLine& line : *kept) {
      // The reason is the index, and REASONS is Reason::Unreadable plus one, so Unreadable has to
      // stay the last enumerator or this would write past the array.
      totals_.kept[static_cast<std::size_t>(line.reason)].fetch_add(1, std::memory_order_relaxed);
      if (settings_.verbose) {
        report_.Fail(name_ + ":" + std::to_string(line.line) +
                     ": left as it is: " + std::string(lang::ReasonPhrase(line.reason)));
      }
    }
    return changed_;
  }

  // UTF-16 text holds NUL bytes, and its charset says what it is.
  bool TakesBinary() const override {
    return settings_.tidy &&
           (file_.tidy.charset == Charset::Utf16Be || file_.tidy.charset == Charset::Utf16Le);
  }

  bool Unfixable() const { return settings_.tidy && tidy_.unfixable; }

  // Whether anything is to be said: a change, or a problem that no fix removes.
  bool Found() const { return changed_ || Unfixable(); }

  // Says what --check says of the file (with `remaining`, only the problems no fix removes, as
  // --in-place names them). False when the report cannot take it.
  bool Tell(bool remaining) {
    // Indent mode gives one line for the whole file, at the first changed line, such as "a.c:3: 5
    // lines would change", and does not look at `remaining`.
    if (!settings_.tidy) {
      return !changed_ || report_.Text(name_ + ":" + std::to_string(indent_.firstChanged) + ": " +
                                       std::to_string(indent_.changed) + " lines would change\n");
    }
    std::string out;
    for (const Problem& problem : tidy_.problems) {
      if (remaining && problem.fixable) {
        continue;
      }
      const std::string_view property = PropertyName(problem.property);
      if (settings_.github) {
        out += "::error file=" + Escaped(name_, true) + ",line=" + std::to_string(problem.line) +
               ",col=" + std::to_string(problem.column) + ",title=" + std::string(property) +
               "::" + Escaped(problem.message, false) + "\n";
      } else {
        out += name_ + ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column) +
               ": " + std::string(property) + ": " + problem.message + "\n";
      }
    }
    for (std::size_t i = 0; i < PROPERTIES; ++i) {
      // Problems beyond the listed ones are known only by their number, so they get one line for
      // each property, without a line number. With `remaining`, the count is of the unfixable ones
      // alone, to agree with the loop above.
      const std::uint64_t more = remaining ? tidy_.moreUnfixable[i] : tidy_.more[i];
      if (more == 0) {
        continue;
      }
      const std::string text = "and " + std::to_string(more) + " more lines";
      const std::string_view property = PropertyName(static_cast<Property>(i));
      out += settings_.github ? "::error file=" + Escaped(name_, true) +
                                    ",title=" + std::string(property) + "::" + text + "\n"
                              : name_ + ": " + std::string(property) + ": " + text + "\n";
    }
    // Having nothing to say counts as success.
    return out.empty() || report_.Text(out);
  }

 private:
  const RunSettings& settings_;
  const FileSettings& file_;
  const std::string& name_;
  RunTotals& totals_;
  Report& report_;
  FixReport indent_;
  TidyReport tidy_;
  bool changed_ = false;
};

// A file open for reading, closed at the end.
struct Input {
  // -1 means nothing is open, which the destructor leaves alone. A copy would close the same
  // descriptor twice.
  int fd = -1;
  ~Input() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

FileResult InPlace(const RunSettings& settings, ModeFix& fix, const std::string& name, bool walked,
                   Report& report) {
  FileResult result = FileResult::Trouble;
  switch (RewriteWholeInPlace(fix, name.c_str(), walked, report)) {
    case RewriteResult::Same:
      result = FileResult::Same;
      break;
    case RewriteResult::Changed:
      result = FileResult::Changed;
      if (!settings.quiet) {
        report.Fail("fixed " + name);
      }
      break;
    case RewriteResult::Binary:
      return FileResult::Binary;
    case RewriteResult::Failed:
      return FileResult::Trouble;
  }
  // Reached for Same and Changed only. A rewritten file stays Changed even if problems remain,
  // while an untouched one becomes ByHand.
  if (fix.Unfixable()) {
    if (!fix.Tell(true)) {
      return FileResult::Trouble;
    }
    return result == FileResult::Same ? FileResult::ByHand : result;
  }
  return result;
}

}  // namespace

FileResult FixFile(const RunSettings& settings, const FileSettings& file, const std::string& name,
                   bool walked, RunTotals& totals, Report& report) {
  const bool set = settings.tidy ? AnySet(file.tidy, file.indent) : file.indent.set;
  // Print goes on even with nothing set, since its output must still hold the file's text.
  if (!set && settings.action != Action::Print) {
    return FileResult::NoIndentStyle;
  }
  ModeFix fix(settings, file, name, totals, report);
  if (settings.action == Action::InPlace) {
    return InPlace(settings, fix, name, walked, report);
  }
  Input in;
  in.fd = OpenForReading(name.c_str(), walked);
  std::string text;
  // errno is read right after the failed open, before another call can overwrite it. ReadWhole
  // gives its error number as its result, 0 for success.
  const int error = in.fd < 0 ? errno : ReadWhole(in.fd, text);
  if (error != 0) {
    report.Fail(name + ": " + std::strerror(error));
    return FileResult::Trouble;
  }
  // Only files met in a walk are passed over as binary; one named as an operand is handled
  // whatever it holds.
  if (walked && !fix.TakesBinary() && LooksBinary(text)) {
    return FileResult::Binary;
  }
  std::string fixed;
  // A file with nothing set is printed as it is.
  const bool changed = set && fix.Fix(text, fixed);
  switch (settings.action) {
    case Action::Check:
      if (!fix.Found()) {
        return FileResult::Same;
      }
      if (!fix.Tell(false)) {
        return FileResult::Trouble;
      }
      // Found was true, so an unchanged file got here through a problem that no fix removes.
      return changed ? FileResult::Changed : FileResult::ByHand;
    case Action::Diff:
      // `fixed` is used only when Fix reported a change; otherwise the text is compared with
      // itself. Unfixable problems are not told in this action.
      switch (DiffTexts(text, changed ? fixed : text, name, settings.diffStyle, report)) {
        case DiffResult::Same:
          return FileResult::Same;
        case DiffResult::Differs:
          return FileResult::Changed;
        case DiffResult::Trouble:
          // Leaves only the inner switch, and so falls to the Trouble result below it.
          break;
      }
      return FileResult::Trouble;
    case Action::Print:
      if (!report.Out(changed ? fixed : text)) {
        return FileResult::Trouble;
      }
      return set ? FileResult::Same : FileResult::NoIndentStyle;
    // Already handled before the file was read; the case keeps the switch complete.
    case Action::InPlace:
      break;
  }
  return FileResult::Trouble;
}

// Call it once the files are all handled: the loads are relaxed and would otherwise catch partial
// sums.
std::vector<std::string> TotalsSummary(const RunTotals& totals) {
  std::vector<std::string> lines;
  const auto byCount = [](const auto& counts, std::size_t size) {
    std::vector<std::pair<std::uint64_t, std::size_t>> sorted;
    for (std::size_t i = 0; i < size; ++i) {
      const std::uint64_t count = counts[i].load(std::memory_order_relaxed);
      if (count != 0) {
        sorted.emplace_back(count, i);
      }
    }
    // Largest count first, and the stable sort keeps equal counts in enum order, so the summary
    // does not vary between runs. Counts 32, 0, 380 become (380, 2), (32, 0).
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return sorted;
  };
  // The first item starts with a space so that the text can follow a colon directly. Counts 380
  // and 32 add 412 to `sum`, which the caller must start at 0.
  const auto listed = [](const auto& sorted, const auto& name, std::uint64_t& sum) {
    std::string text;
    for (const auto& [count, index] : sorted) {
      text += (text.empty() ? " " : ", ") + std::to_string(count) + " " + std::string(name(index));
      sum += count;
    }
    return text;
  };
  std::uint64_t kept = 0;
  const std::string reasons = listed(
      byCount(totals.kept, REASONS),
      [](std::size_t i) { return lang::ReasonName(static_cast<lang::Reason>(i)); }, kept);
  std::string text = kept != 0 ? std::to_string(kept) + " lines left as they are:" + reasons : "";
  const std::uint64_t patches = totals.patches.load(std::memory_order_relaxed);
  if (patches != 0) {
    // After kept lines the wording is short, as in "; 3 patch files", because "left as they are"
    // has been said; alone it is "3 patch files left as they are".
    text += (kept != 0 ? "; " : "") + std::to_string(patches) +
            (kept != 0 ? " patch files" : " patch files left as they are");
  }
  if (!text.empty()) {
    lines.push_back(text);
  }
  std::uint64_t problems = 0;
  const std::string properties = listed(
      byCount(totals.problems, PROPERTIES),
      [](std::size_t i) { return PropertyName(static_cast<Property>(i)); }, problems);
  if (problems != 0) {
    lines.push_back(std::to_string(problems) + " problems:" + properties);
  }
  return lines;
}

}  // namespace kvconvert
