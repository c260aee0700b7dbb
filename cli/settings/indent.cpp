#include "settings/indent.h"

#include <vector>

#include "editorconfig/resolver.h"
#include "settings/properties.h"

namespace kvconvert {

IndentLayout LayoutFor(const Options& base, bool tabsGiven, const FileIndent& indent) {
  IndentLayout layout;
  layout.tabs = indent.mode == Mode::ToTab;
  layout.tabWidth = base.tabWidth;
  layout.stops = base.tabStops;
  if (!tabsGiven && indent.tabWidth > 0) {
    layout.tabWidth = indent.tabWidth;
    layout.stops = nullptr;
  }
  return layout;
}

struct IndentSettings::Impl {
  std::string current = CurrentDirectory();
  FileLoader loader;
  editorconfig::Resolver resolver{loader};
  std::vector<editorconfig::Warning> warnings;
};

IndentSettings::IndentSettings() : impl_(std::make_unique<Impl>()) {}
IndentSettings::~IndentSettings() = default;

FileIndent IndentSettings::For(const std::string& name, Report& report) {
  const auto start = std::chrono::steady_clock::now();
  impl_->warnings.clear();
  const editorconfig::Indent indent = editorconfig::IndentOf(
      impl_->resolver.Resolve(AbsolutePath(name, impl_->current), impl_->warnings));
  spent_ += std::chrono::steady_clock::now() - start;
  for (const editorconfig::Warning& warning : impl_->warnings) {
    report.Fail(WarningText(warning));
    warned_ = true;
  }
  FileIndent file;
  file.set = indent.style != editorconfig::IndentStyle::Unset;
  file.mode = indent.style == editorconfig::IndentStyle::Tab ? Mode::ToTab : Mode::ToSpace;
  file.tabWidth = indent.tabWidth;
  return file;
}

}  // namespace kvconvert
