// STUB until the ec branch lands.
#ifndef KVFILTER_CLI_EDITORCONFIG_COMMAND_H
#define KVFILTER_CLI_EDITORCONFIG_COMMAND_H
#include <string>
#include "editorconfig.h"
namespace kvconvert {
class FileLoader final : public editorconfig::Loader {
 public:
  editorconfig::LoadResult Load(const std::string& directory, std::string& text) override;
};
std::string AbsolutePath(const std::string& name);
std::string WarningText(const editorconfig::Warning& warning);
}  // namespace kvconvert
#endif
