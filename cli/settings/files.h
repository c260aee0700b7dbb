// indent and tidy: each file's settings from the EditorConfig properties that apply to it, worked
// out by one resolver a thread.
#ifndef KVFILTER_CLI_SETTINGS_FILES_H
#define KVFILTER_CLI_SETTINGS_FILES_H

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

// Finds files' settings on several threads at once. Each thread has a lane of its own, with its
// own resolver, which reads and parses each directory's .editorconfig once, when the lane first
// meets the directory; the lanes parse the same text of each file, the one the first lane to
// read it kept.
class SettingsResolver {
 public:
  explicit SettingsResolver(unsigned lanes = 1);
  ~SettingsResolver();
  SettingsResolver(const SettingsResolver&) = delete;
  SettingsResolver& operator=(const SettingsResolver&) = delete;

  // The settings for the file `name` (as named on the command line or found in a walk), in lane
  // `lane` (below the number of lanes; one thread at a time in each). Each warning about a
  // .editorconfig met for the first time in that lane is said in `report`: a lane that takes
  // its files in their order says each warning at the first of its files it concerns, so the
  // first file of all that says a warning is the first it concerns.
  FileSettings For(unsigned lane, const std::string& name, Report& report);

  // Whether a .editorconfig was malformed or could not be read.
  bool Warned() const { return warned_.load(); }

  // The time spent in For so far, in all lanes together.
  std::chrono::nanoseconds Spent() const { return std::chrono::nanoseconds(spent_.load()); }

 private:
  struct Shared;
  struct Lane;
  std::unique_ptr<Shared> shared_;
  std::vector<std::unique_ptr<Lane>> lanes_;  // each made by its own thread, when first used
  std::atomic<std::int64_t> spent_{0};
  std::atomic<bool> warned_{false};
};

}  // namespace kvconvert

#endif  // KVFILTER_CLI_SETTINGS_FILES_H
