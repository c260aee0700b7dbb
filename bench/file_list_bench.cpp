// The listing of a directory operand over a generated git repository: git's list found again on
// disk, the walk of the same tree (git taken off the PATH), and git's own ls-files alone, which
// the first cannot beat; alternating, warm cache, with the median and spread of each.
//   file_list_bench DIR [FILES [RUNS]]     (default 100000 files, 11 runs)
// DIR is made (100 directories of 10 subdirectories, 1% untracked, 1% ignored) when it is absent.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tree/list.h"
#include "tree/list_system.h"

namespace {

namespace fs = std::filesystem;

// "STEM" N "SUFFIX", built by appending (GCC 12 warns falsely of "literal" + std::string).
std::string Name(const char* stem, long n, const char* suffix = "") {
  std::string name = stem;
  name += std::to_string(n);
  name += suffix;
  return name;
}

bool Make(const fs::path& dir, long files) {
  fs::create_directories(dir);
  std::ofstream(dir / ".gitignore") << "*.o\n";
  for (long i = 0; i < files; ++i) {
    const fs::path sub = dir / Name("d", i % 100) / Name("s", i / 100 % 10);
    if (i < 1000) {
      fs::create_directories(sub);
    }
    const char* const suffix = i % 100 == 7 ? ".o" : i % 100 == 13 ? ".new" : ".c";
    std::ofstream(sub / Name("f", i, suffix)) << "\tint x;\n";
  }
  std::string git = "git -C '";
  git += dir.string();
  git += "' ";
  std::string command = git;
  command += "init -q && ";
  command += git;
  command += "add -A && ";
  command += git;
  command += "rm -q --cached '*.new' && ";
  command += git;
  command += "-c user.name=b -c user.email=b@example.org commit -qm tree";
  return std::system(command.c_str()) == 0;  // NOLINT(cert-env33-c): git's own commands
}

struct Figures {
  const char* name;
  std::vector<double> ms;
  std::size_t files = 0;
};

void Print(Figures& figures) {
  std::sort(figures.ms.begin(), figures.ms.end());
  std::printf("%-28s %8.1f ms median (%.1f to %.1f), %zu files\n", figures.name,
              figures.ms[figures.ms.size() / 2], figures.ms.front(), figures.ms.back(),
              figures.files);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    (void)std::fprintf(stderr, "usage: file_list_bench DIR [FILES [RUNS]]\n");
    return 2;
  }
  const fs::path dir = argv[1];
  const long files = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 100000;
  const int runs = argc > 3 ? std::max(1, static_cast<int>(std::strtol(argv[3], nullptr, 10))) : 11;
  if (!fs::exists(dir) && !Make(dir, files)) {
    (void)std::fprintf(stderr, "file_list_bench: %s: cannot make the repository\n", argv[1]);
    return 2;
  }
  const char* const path = std::getenv("PATH");
  const std::string gitPath = path != nullptr ? path : "/usr/bin:/bin";
  Figures git{"listed by git, found again", {}};
  Figures walk{"walked", {}};
  Figures alone{"git ls-files alone", {}};
  for (int run = 0; run < runs; ++run) {
    for (Figures* figures : {&git, &walk, &alone}) {
      // The walk is what ListFiles does where no git is found.
      ::setenv("PATH", figures == &walk ? "/nonexistent" : gitPath.c_str(), 1);
      const auto start = std::chrono::steady_clock::now();
      if (figures == &alone) {
        const kvconvert::ProgramResult result = kvconvert::RunGit(
            dir.string(), {"ls-files", "-z", "--cached", "--others", "--exclude-standard"});
        figures->files =
            static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\0'));
      } else {
        kvconvert::FileList list;
        std::string error;
        if (!kvconvert::ListFiles(dir.string(), list, error)) {
          (void)std::fprintf(stderr, "file_list_bench: %s: %s\n", argv[1], error.c_str());
          return 1;
        }
        figures->files = list.files.size();
      }
      const std::chrono::duration<double, std::milli> took =
          std::chrono::steady_clock::now() - start;
      figures->ms.push_back(took.count());
    }
  }
  ::setenv("PATH", gitPath.c_str(), 1);
  for (Figures* figures : {&git, &walk, &alone}) {
    Print(*figures);
  }
  return 0;
}
