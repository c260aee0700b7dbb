// STUB until the ec branch lands.
#ifndef KVFILTER_CLI_EDITORCONFIG_COMMAND_H
#define KVFILTER_CLI_EDITORCONFIG_COMMAND_H
#include <string>
#include <string_view>
#include "editorconfig.h"
namespace kvconvert {
// Resolver holds its Loader by reference, so an instance must outlive every resolver built on it.
class FileLoader final : public editorconfig::Loader {
 public:
  // Called at most once per directory by a resolver; on Failed, `text` opens the warning's message
  // and no parent directory is consulted.
  editorconfig::LoadResult Load(const std::string& directory, std::string& text) override;
};
std::string AbsolutePath(std::string_view name, std::string_view current);
std::string WarningText(const editorconfig::Warning& warning);
}  // namespace kvconvert
#endif
