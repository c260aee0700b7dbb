// kvconvert editorconfig FILE...: the EditorConfig properties of each FILE, printed as the core
// tools print them; and the file system's side of the resolver.
#ifndef KVFILTER_CLI_SETTINGS_PROPERTIES_H
#define KVFILTER_CLI_SETTINGS_PROPERTIES_H

#include <string>
#include <string_view>
#include <utility>

#include "editorconfig/resolver.h"

namespace kvconvert {

// Reads a directory's .editorconfig (or the file of another name) from the file system. Larger
// files than MAX_SIZE are not read: that is a failure with its reason.
class FileLoader final : public editorconfig::Loader {
 public:
  static constexpr std::size_t MAX_SIZE = std::size_t{64} << 20;
  explicit FileLoader(std::string fileName = ".editorconfig") : fileName_(std::move(fileName)) {}
  editorconfig::LoadResult Load(const std::string& directory, std::string& text) override;

 private:
  std::string fileName_;
};

// The current directory, as the system gives it (in UTF-8 on Windows too); "" when it cannot
// be had.
std::string CurrentDirectory();

// `name` made absolute against the directory `current` (itself absolute), with '.', '..' and
// repeated slashes taken out by the text alone (symbolic links are not followed). On Windows
// backslashes become '/', and a drive or a "//server/share" beginning is kept.
std::string AbsolutePath(std::string_view name, std::string_view current);

// "FILE:LINE: MESSAGE" ("FILE: MESSAGE" for the file as a whole), as it is said after
// "kvconvert: ".
std::string WarningText(const editorconfig::Warning& warning);

// The mode: `count` arguments, the options (-f NAME, -b VERSION, -v or --version, -- to end
// them) then the FILE names; `version` is kvconvert's, for -v. 0; 1 when a .editorconfig was
// malformed or unreadable (the properties are still printed); 2 for a wrong command line.
int EditorconfigCommand(int count, char** args, const char* version);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_SETTINGS_PROPERTIES_H
