// The EditorConfig resolver's cost per file: 100,000 paths of a generated tree (C, headers,
// Python, Makefiles, Markdown, JavaScript, YAML; 100 files to a directory, four levels deep),
// resolved in the order a tree walk gives them, through an in-memory file system holding an
// eleven-section .editorconfig at the root and two smaller ones below it. Each run starts with a
// new resolver, so every .editorconfig is read, parsed and compiled once within the timed run;
// the figures are the median, min and max over the runs, in nanoseconds per file.
//   editorconfig_bench [RUNS]           (default 9)
//   editorconfig_bench --tree DIR N     writes the tree's .editorconfig files under DIR and prints
//                                       N of its paths, for timing the commands over them
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editorconfig/resolver.h"

namespace {

namespace ec = kvconvert::editorconfig;

constexpr std::size_t FILES = 100000;

// Directories relative to the tree, with their .editorconfig.
const std::map<std::string, std::string> CONFIGS = {
    {"",
     "# the project's conventions\n"
     "root = true\n\n"
     "[*]\nend_of_line = lf\ninsert_final_newline = true\ncharset = utf-8\n"
     "trim_trailing_whitespace = true\n\n"
     "[*.{c,h}]\nindent_style = tab\ntab_width = 8\n\n"
     "[*.py]\nindent_style = space\nindent_size = 4\n\n"
     "[{Makefile,*.mk}]\nindent_style = tab\n\n"
     "[*.md]\ntrim_trailing_whitespace = false\nindent_style = space\nindent_size = 2\n\n"
     "[*.{js,ts,json}]\nindent_style = space\nindent_size = 2\n\n"
     "[*.{yml,yaml}]\nindent_style = space\nindent_size = 2\n\n"
     "[docs/**]\nmax_line_length = 80\n\n"
     "[vendor/**]\nindent_style = unset\n\n"
     "[test/data/*]\ninsert_final_newline = false\n\n"
     "[{CHANGES,NEWS}]\nindent_style = space\n"},
    {"/src/d1", "[*.c]\ntab_width = 4\n\n[gen_*.h]\nindent_style = unset\n"},
    {"/lib", "[*.js]\nindent_size = 4\n"},
};

const char* const TOPS[] = {"src", "lib", "docs", "test", "vendor", "tools"};
const char* const NAMES[] = {"main.c", "util.h",   "tool.py", "Makefile", "README.md",
                             "app.js", "conf.yml", "gen_x.h", "rules.mk", "index.json",
                             "NEWS",   "data.bin", "parse.c", "setup.py", "notes.md"};

std::vector<std::string> Paths(const std::string& root, std::size_t count) {
  std::vector<std::string> paths;
  paths.reserve(count);
  for (std::size_t i = 0; paths.size() < count; ++i) {
    const std::size_t directory = i / 100;
    const std::string dir =
        root + "/" + TOPS[directory % 6] + "/d" + std::to_string(directory / 6 % 20) + "/e" +
        std::to_string(directory / 120 % 7) + "/f" + std::to_string(directory / 840);
    paths.push_back(dir + "/" + std::to_string(i % 100) + "_" + NAMES[i % 15]);
  }
  return paths;
}

class MemoryLoader final : public ec::Loader {
 public:
  explicit MemoryLoader(const std::string& root) {
    for (const auto& [dir, text] : CONFIGS) {
      files_[root + dir] = text;
    }
  }
  ec::LoadResult Load(const std::string& directory, std::string& text) override {
    const auto found = files_.find(directory);
    if (found == files_.end()) {
      return ec::LoadResult::Absent;
    }
    text = found->second;
    ++loads;
    return ec::LoadResult::Loaded;
  }
  std::size_t loads = 0;

 private:
  std::map<std::string, std::string> files_;
};

int WriteTree(const std::string& root, std::size_t count) {
  for (const auto& [dir, text] : CONFIGS) {
    std::error_code error;
    std::filesystem::create_directories(root + dir, error);
    std::ofstream file(root + dir + "/.editorconfig", std::ios::binary);
    file << text;
    if (error || !file) {
      (void)std::fprintf(stderr, "editorconfig_bench: cannot write under %s\n", root.c_str());
      return 1;
    }
  }
  for (const std::string& path : Paths(root, count)) {
    std::printf("%s\n", path.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--tree") == 0) {
    return WriteTree(argv[2], std::strtoul(argv[3], nullptr, 10));
  }
  const int runs = std::max(1, argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 9);
  const std::string root = "/home/user/project";
  const std::vector<std::string> paths = Paths(root, FILES);
  std::vector<double> perFile;
  std::size_t withStyle = 0;
  std::size_t loads = 0;
  for (int run = 0; run < runs; ++run) {
    MemoryLoader loader(root);
    ec::Resolver resolver(loader);
    std::vector<ec::Warning> warnings;
    withStyle = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& path : paths) {
      withStyle += ec::IndentOf(resolver.Resolve(path, warnings)).style != ec::IndentStyle::Unset;
    }
    const auto end = std::chrono::steady_clock::now();
    perFile.push_back(std::chrono::duration<double, std::nano>(end - start).count() /
                      static_cast<double>(paths.size()));
    loads = loader.loads;
  }
  std::sort(perFile.begin(), perFile.end());
  std::printf(
      "editorconfig resolve: %zu files, %zu .editorconfig files read, %zu with indent_style\n",
      paths.size(), loads, withStyle);
  std::printf(
      "  per file: median %.0f ns, min %.0f ns, max %.0f ns over %d runs (target 2000 ns)\n",
      perFile[perFile.size() / 2], perFile.front(), perFile.back(), runs);
  return 0;
}
