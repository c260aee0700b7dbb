/*
 * Works out a file's indentation and tidy settings from its EditorConfig properties, for a single
 * thread. For resolves the properties with the one resolver in Impl, reports the warnings and
 * fills a FileSettings, using TidyOf for the tidy part. LayoutFor is a separate step that combines
 * the indentation with the command line's options.
 */
#include "settings/indent.h"

#include <cstdint>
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
  // The file's width wins only when no -t was given and it is above 0. The list of stops is then
  // cleared too, so that the command line's stops don't stay beside the file's width.
  if (!tabsGiven && indent.tabWidth > 0) {
    layout.tabWidth = indent.tabWidth;
    layout.stops = nullptr;
  }
  return layout;
}

// The members are initialized in the order they are declared, so `loader` has to come before
// `resolver`, which is built from it. The current directory is read once, and relative names are
// resolved against that value even if the process changes directory later.
struct IndentSettings::Impl {
  std::string current = CurrentDirectory();
  FileLoader loader;
  editorconfig::Resolver resolver{loader};
  std::vector<editorconfig::Warning> warnings;
};

IndentSettings::IndentSettings() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr can delete Impl only where the type is complete.
IndentSettings::~IndentSettings() = default;

FileTidy TidyOf(const editorconfig::Properties& properties) {
  FileTidy tidy;
  // If a name came up twice, the later value would win, even one that maps to Unset. Values are
  // compared exactly, and names that match no branch are skipped.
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
      tidy.maxLineLength = kvtools::ParseNumber(value.c_str(), 1, INT64_MAX, number)
                               ? static_cast<std::uint64_t>(number)
                               : 0;
    }
  }
  return tidy;
}

FileSettings IndentSettings::For(const std::string& name, Report& report) {
  const auto start = std::chrono::steady_clock::now();
  // The list is reused between calls, so it is emptied to keep an earlier file's warnings from
  // being reported twice.
  impl_->warnings.clear();
  const editorconfig::Properties properties =
      impl_->resolver.Resolve(AbsolutePath(name, impl_->current), impl_->warnings);
  const editorconfig::Indent indent = editorconfig::IndentOf(properties);
  spent_ += std::chrono::steady_clock::now() - start;
  for (const editorconfig::Warning& warning : impl_->warnings) {
    report.Fail(WarningText(warning));
    warned_ = true;
  }
  FileSettings file;
  // `set` is what tells an unset style from spaces, since `mode` is ToSpace for both.
  file.indent.set = indent.style != editorconfig::IndentStyle::Unset;
  file.indent.mode = indent.style == editorconfig::IndentStyle::Tab ? Mode::ToTab : Mode::ToSpace;
  file.indent.tabWidth = indent.tabWidth;
  file.tidy = TidyOf(properties);
  return file;
}

}  // namespace kvconvert
