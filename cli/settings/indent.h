// kvconvert indent: each file's conversion and tab stops from the EditorConfig properties that
// apply to it.
#ifndef KVFILTER_CLI_SETTINGS_INDENT_H
#define KVFILTER_CLI_SETTINGS_INDENT_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "editorconfig/resolver.h"
#include "rules/indent.h"
#include "rules/tidy.h"
#include "stream/report.h"
#include "stream/stream.h"

namespace kvconvert {

// What a file's .editorconfig files make of its conversion.
struct FileIndent {
  bool set = false;  // false: no indent_style (or unset): the file is left alone
  Mode mode = Mode::ToSpace;
  std::int32_t tabWidth = 0;  // 0: the command line's tab stops
};

// The tidy mode's properties of a file, beside its indentation; each only where it is set.
struct FileTidy {
  bool trim = false;
  FinalNewline finalNewline = FinalNewline::Unset;
  EndOfLine endOfLine = EndOfLine::Unset;
  Charset charset = Charset::Unset;
  std::uint64_t maxLineLength = 0;
};

struct FileSettings {
  FileIndent indent;
  FileTidy tidy;
};

// The tidy mode's properties among `properties` (a value the format does not define is as unset).
FileTidy TidyOf(const editorconfig::Properties& properties);

// How a file's leading blanks are laid out: as tabs or as spaces as `indent` says, at the file's
// tab width unless `tabsGiven` (a -t on the command line, in `base`, wins).
IndentLayout LayoutFor(const Options& base, bool tabsGiven, const FileIndent& indent);

// Finds files' settings with one resolver, so that each directory's .editorconfig is read and
// parsed once. Not thread-safe: one thread at a time.
class IndentSettings {
 public:
  IndentSettings();
  ~IndentSettings();
  IndentSettings(const IndentSettings&) = delete;
  IndentSettings& operator=(const IndentSettings&) = delete;

  // The settings for the file `name` (as named on the command line or found in a walk). Each
  // warning about a .editorconfig met for the first time is said in `report`.
  FileSettings For(const std::string& name, Report& report);

  // Whether a .editorconfig was malformed or could not be read.
  bool Warned() const { return warned_; }

  // The time spent in For so far.
  std::chrono::nanoseconds Spent() const { return spent_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::chrono::nanoseconds spent_{0};
  bool warned_ = false;
};

}  // namespace kvconvert

#endif  // KVFILTER_CLI_SETTINGS_INDENT_H
