/*
 * Turns the EditorConfig properties that apply to a file into the indentation and tidy settings
 * for it, with several threads working at once. For runs on the calling thread's lane: it resolves
 * the properties, reports new warnings and splits the result into FileIndent and FileTidy, which
 * TidyOf fills. LayoutFor then merges the indentation with the command line's tab stops. Lanes
 * meet only in Shared, whose map is guarded by a mutex, and in the two atomics for time and
 * warnings.
 */
#include "settings/files.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/parse_number.h"
#include "editorconfig/resolver.h"
#include "settings/properties.h"

namespace kvconvert {

IndentLayout LayoutFor(const Options& base, bool tabsGiven, const FileIndent& indent) {
  IndentLayout layout;
  layout.tabs = indent.mode == Mode::ToTab;
  layout.tabWidth = base.tabWidth;
  layout.stops = base.tabStops;
  layout.codePage = base.utf8 ? 0 : base.codePage;
  // A width from .editorconfig also drops the command line's list of stops: with no -t and a width
  // of 4, the layout is 4 with no list. A width of 0 leaves both as `base` has them.
  if (!tabsGiven && indent.tabWidth > 0) {
    layout.tabWidth = indent.tabWidth;
    layout.stops = nullptr;
  }
  return layout;
}

// The .editorconfig files found so far, by directory, for every lane. A lane looks for a
// directory's file itself (a directory without one, the most, costs a failed open, less than
// waiting for another lane to say so); a file found is kept here by the first lane that read it,
// and every lane parses what that one read.
struct SettingsResolver::Shared {
  const std::string current = CurrentDirectory();
  std::mutex mutex;
  std::unordered_map<std::string, std::pair<editorconfig::LoadResult, std::string>> found;
};

struct SettingsResolver::Lane {
  // Reads a directory's file for this lane, and takes the text the first lane kept.
  class Loader final : public editorconfig::Loader {
   public:
    explicit Loader(Shared& shared) : shared_(shared) {}
    editorconfig::LoadResult Load(const std::string& directory, std::string& text) override {
      // The read happens before the lock is taken, so a slow disk holds up only this lane.
      const editorconfig::LoadResult result = files_.Load(directory, text);
      if (result == editorconfig::LoadResult::Absent) {
        return result;
      }
      const std::lock_guard<std::mutex> lock(shared_.mutex);
      // try_emplace leaves `text` unmoved when the directory is already there. Either way the kept
      // text and result replace this lane's own, so a file edited between two lanes' reads still
      // parses alike in both.
      const auto kept = shared_.found.try_emplace(directory, result, std::move(text)).first;
      text = kept->second.second;
      return kept->second.first;
    }

   private:
    Shared& shared_;
    FileLoader files_;
  };

  explicit Lane(Shared& shared) : loader(shared), resolver(loader) {}
  // Must stay declared before `resolver`, which is constructed from it.
  Loader loader;
  editorconfig::Resolver resolver;
  std::vector<editorconfig::Warning> warnings;
};

// Zero lanes become one. The vector is never resized afterwards, so threads can fill their own
// slots without a lock.
SettingsResolver::SettingsResolver(unsigned lanes)
    : shared_(std::make_unique<Shared>()), lanes_(std::max(lanes, 1U)) {}
// Defined here, where Shared and Lane are complete, as the unique_ptr members need. Lanes are
// destroyed before the Shared their loaders refer to, because `lanes_` is declared after
// `shared_`.
SettingsResolver::~SettingsResolver() = default;

FileTidy TidyOf(const editorconfig::Properties& properties) {
  FileTidy tidy;
  for (const editorconfig::Property& property : properties) {
    const std::string& value = property.value;
    if (property.name == "trim_trailing_whitespace") {
      tidy.trim = value == "true";
    } else if (property.name == "insert_final_newline") {
      tidy.finalNewline = value == "true"    ? FinalNewline::Yes
                          : value == "false" ? FinalNewline::No
                                             : FinalNewline::Unset;
    } else if (property.name == "end_of_line") {
      tidy.endOfLine = value == "lf"     ? EndOfLine::Lf
                       : value == "crlf" ? EndOfLine::CrLf
                       : value == "cr"   ? EndOfLine::Cr
                                         : EndOfLine::Unset;
    } else if (property.name == "charset") {
      tidy.charset = value == "utf-8"       ? Charset::Utf8
                     : value == "utf-8-bom" ? Charset::Utf8Bom
                     : value == "latin1"    ? Charset::Latin1
                     : value == "utf-16be"  ? Charset::Utf16Be
                     : value == "utf-16le"  ? Charset::Utf16Le
                                            : Charset::Unset;
    } else if (property.name == "max_line_length") {
      long long number = 0;
      // Numbers below 1 and words such as "off" give 0, which turns the check off; "120" gives
      // 120.
      tidy.maxLineLength = kvtools::ParseNumber(value.c_str(), 1, INT64_MAX, number)
                               ? static_cast<std::uint64_t>(number)
                               : 0;
    }
  }
  return tidy;
}

FileSettings SettingsResolver::For(unsigned lane, const std::string& name, Report& report) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<Lane>& own = lanes_[lane];
  if (own == nullptr) {
    own = std::make_unique<Lane>(*shared_);
  }
  // Without this, the warnings of the lane's previous file would be reported again for this one.
  own->warnings.clear();
  const editorconfig::Properties properties =
      own->resolver.Resolve(AbsolutePath(name, shared_->current), own->warnings);
  const editorconfig::Indent indent = editorconfig::IndentOf(properties);
  // Taken before the warnings are reported, so reporting is not counted. Lanes add up: two that
  // spend 5 ms each at the same time make 10 ms.
  spent_ +=
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
          .count();
  for (const editorconfig::Warning& warning : own->warnings) {
    report.Fail(WarningText(warning));
    warned_ = true;
  }
  FileSettings file;
  file.indent.set = indent.style != editorconfig::IndentStyle::Unset;
  // An unset style also ends up as ToSpace, so `set` has to be checked before `mode` is used.
  file.indent.mode = indent.style == editorconfig::IndentStyle::Tab ? Mode::ToTab : Mode::ToSpace;
  file.indent.tabWidth = indent.tabWidth;
  file.tidy = TidyOf(properties);
  return file;
}

}  // namespace kvconvert
