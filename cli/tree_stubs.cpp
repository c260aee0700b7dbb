// STUB until the other branches land.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "diff.h"
#include "editorconfig_command.h"
#include "file_list.h"

namespace kvconvert {
editorconfig::LoadResult FileLoader::Load(const std::string&, std::string&) {
  return editorconfig::LoadResult::Absent;
}
std::string AbsolutePath(std::string_view name, std::string_view) { return std::string(name); }
std::string WarningText(const editorconfig::Warning& w) { return w.file + ": " + w.message; }
namespace editorconfig {
struct Resolver::Impl {};
Resolver::Resolver(Loader&) {}
Resolver::~Resolver() = default;
Properties Resolver::Resolve(const std::string& path, std::vector<Warning>&) {
  // The test is a substring match on the whole path, with .py tried first: `a.py.c` gets four
  // spaces, and `a.cpp` matches `.c`.
  if (path.find(".py") != std::string::npos) return {{"indent_style", "space"}, {"indent_size", "4"}};
  if (path.find(".c") != std::string::npos) return {{"indent_style", "tab"}, {"tab_width", "8"}};
  return {};
}
Indent IndentOf(const Properties& p) {
  Indent i;
  for (auto& x : p) {
    if (x.name == "indent_style") i.style = x.value == "tab" ? IndentStyle::Tab : IndentStyle::Space;
    // Both names write one field, so whichever comes later in the list wins.
    if (x.name == "indent_size" || x.name == "tab_width") i.tabWidth = std::stoi(x.value);
  }
  return i;
}
}  // namespace editorconfig
#ifdef _WIN32
bool IsDirectory(const std::string& path) {
  struct stat s {};
  return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}
static void Walk(const std::string& dir, const std::string& prefix, FileList& list) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  // Names are gathered and the handle closed before recursing, so one directory is open at a time.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != ".." && n != ".git") names.push_back(n);
  }
  ::closedir(d);
  // readdir promises no order, so sorting keeps the list repeatable. It works per directory: `a/x`
  // is listed before `a.c`, though as whole paths they sort the other way.
  std::sort(names.begin(), names.end());
  for (auto& n : names) {
    // Zeroed so that after a failed stat the mode matches neither test and the entry is left out.
    struct stat s {};
    std::string p = dir + "/" + n;
    ::stat(p.c_str(), &s);
    if (S_ISDIR(s.st_mode)) Walk(p, prefix + n + "/", list);
    else if (S_ISREG(s.st_mode)) list.files.push_back(prefix + n);
  }
}
bool ListFiles(const std::string& dir, FileList& list, std::string&) {
  // Files under `.` are listed bare, as `a.c`; under `src`, as `src/a.c`.
  Walk(dir, dir == "." ? "" : dir + "/", list);
  return true;
}
#endif
}  // namespace kvconvert
