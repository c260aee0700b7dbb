// --exclude's matcher over a table of patterns and paths, one group of rows per feature of the
// syntax, then held to git itself: each pattern of the table, and a few more, given to `git
// ls-files --others --exclude` in a repository made here of the table's paths, must leave out
// exactly the files the matcher leaves out.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tree/exclude.h"

#ifndef _WIN32
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>
#endif

namespace {

using kvconvert::Excluded;

struct Row {
  std::string_view pattern;
  std::string_view path;
  bool excluded;
};

const Row ROWS[] = {
    // No '/': the last component at any depth, and a directory's match covers what is below.
    {"*.min.js", "a.min.js", true},
    {"*.min.js", "web/lib/a.min.js", true},
    {"*.min.js", "a.min.js.map", false},
    {"vendor", "vendor/a/b.c", true},
    {"vendor", "src/vendor/x.c", true},
    {"vendor", "src/vendored/x.c", false},
    {"vendor", "src/myvendor", false},
    {"a.c", "a.c/inside.h", true},
    // A '/' anchors at the operand's root; a leading one says so and is not part of the path.
    {"/vendor", "vendor/a.c", true},
    {"/vendor", "src/vendor/a.c", false},
    {"src/vendor", "src/vendor/a.c", true},
    {"src/vendor", "x/src/vendor/a.c", false},
    {"third_party/*", "third_party/x/y.c", true},
    {"third_party/*", "third_party/z.c", true},
    {"third_party/*", "third_party", false},
    {"/third_party/z.c", "third_party/z.c", true},
    // `*` and `?` stay inside a component; `?` is a byte, so "é" takes two.
    {"src/*.c", "src/a.c", true},
    {"src/*.c", "src/sub/a.c", false},
    {"*/a.c", "x/a.c", true},
    {"*/a.c", "x/y/a.c", false},
    {"/a*c", "abc", true},
    {"/a*c", "a/c", false},
    {"/a?c", "a/c", false},
    {"a*b*c", "aXbYbZc", true},
    {"a*b*c", "aXbYbZ", false},
    {"?.c", "a.c", true},
    {"?.c", "ab.c", false},
    {"?.txt", "\xc3\xa9.txt", false},
    {"??.txt", "\xc3\xa9.txt", true},
    // `**` as a whole component spans any number of them: at the start, in the middle, at the
    // end (where it takes at least one); elsewhere it is a `*`.
    {"**/x.c", "x.c", true},
    {"**/x.c", "a/b/x.c", true},
    {"**/x.c", "ax.c", false},
    {"a/**/b.c", "a/b.c", true},
    {"a/**/b.c", "a/x/y/b.c", true},
    {"a/**/b.c", "x/a/b.c", false},
    {"a/**/b.c", "a/xb.c", false},
    {"a/**", "a/x", true},
    {"a/**", "a/x/y", true},
    {"a/**", "a", false},
    {"a/**", "ab/x", false},
    {"/**", "any/path", true},
    {"**/**/x.c", "x.c", true},
    {"a**/x", "ab/x", true},
    {"a**/x", "a/b/x", false},
    {"a**/x", "ax", false},
    {"**x", "a/bx", true},
    {"a/**b", "a/x/b", false},
    // Before an escaped '/', git does not let `**` take no component.
    {"**\\/x.c", "x.c", false},
    {"**\\/x.c", "a/x.c", true},
    // Classes: ranges, negation both ways, ']' and '-' as members, named classes, escapes.
    {"[abc].c", "b.c", true},
    {"[abc].c", "d.c", false},
    {"[a-c].c", "b.c", true},
    {"[z-a].c", "m.c", false},
    {"[!a-c].c", "b.c", false},
    {"[^a-c].c", "d.c", true},
    {"[]].c", "].c", true},
    {"[]a].c", "a.c", true},
    {"[!]].c", "].c", false},
    {"[!]].c", "x.c", true},
    {"[-a].c", "-.c", true},
    {"[a-].c", "-.c", true},
    {"[\\]]", "]", true},
    {"[\\-a]", "b", false},
    {"[[]", "[", true},
    {"[[:]", ":", true},
    {"[[:digit:]]*", "7z", true},
    {"[[:digit:]]*", "z7", false},
    {"[[:digit:][:upper:]]x", "Ax", true},
    {"[[:alpha:]]", "\xc3\xa9", false},
    {"[[:space:]]", "\v", false},
    {"[[:punct:]]", "_", true},
    {"a[/]b", "a/b", false},
    {"a[b/c]d", "acd", true},
    {"a[b/c]d", "x/acd", false},
    // A class that never closes or names no class, or a '\' with nothing after it, matches
    // nothing.
    {"[abc", "[abc", false},
    {"[[:alpha:]", "a", false},
    {"[[:bogus:]]", "b", false},
    {"a\\", "a\\", false},
    // '\' makes the next character itself; a leading '!' is no negation here, only a character.
    {"\\*.c", "*.c", true},
    {"\\*.c", "a.c", false},
    {"\\?", "?", true},
    {"\\?", "a", false},
    {"\\[a]", "[a]", true},
    {"\\[a]", "a", false},
    {"\\a\\/b", "a/b", true},
    {"!x", "!x", true},
    {"!x", "x", false},
    // A trailing '/': directories only, so a file of that name is kept.
    {"build/", "build/out.o", true},
    {"build/", "build", false},
    {"build/", "src/build/x", true},
    {"*.d/", "x.d", false},
    {"*.d/", "x.d/y", true},
    {"src/gen/", "src/gen/a.c", true},
    {"src/gen/", "a/src/gen/a.c", false},
    {"a/**/", "a/x", false},
    {"a/**/", "a/x/y", true},
    {"**/", "top.c", false},
    {"**/", "d/f", true},
    // Patterns that can match no path.
    {"", "a", false},
    {"/", "a/b", false},
    {"a//b", "a/b", false},
    {"a/", "a", false},
};

TEST(ExcludeTest, MatchesAsTheRowsSay) {
  for (const Row& row : ROWS) {
    EXPECT_EQ(Excluded(row.pattern, row.path), row.excluded)
        << "pattern \"" << row.pattern << "\", path \"" << row.path << "\"";
  }
}

// Patterns that take a matcher going back to every star exponentially long: each answers (a
// test run that never ends is the failure).
TEST(ExcludeTest, AnswersAdversarialPatterns) {
  std::string stars;
  std::string globstars;
  for (int i = 0; i < 40; ++i) {
    stars += "*a";
    globstars += "**/a/";
  }
  const std::string name(200, 'a');
  std::string deep;
  for (int i = 0; i < 200; ++i) deep += "a/";
  EXPECT_FALSE(Excluded(stars + "b", name));
  EXPECT_TRUE(Excluded(stars, name));
  EXPECT_FALSE(Excluded(globstars + "b", deep + "c"));
  EXPECT_TRUE(Excluded(globstars + "c", deep + "c"));
  EXPECT_FALSE(Excluded("/" + globstars + "b/", deep + "b"));
}

#ifndef _WIN32

namespace fs = std::filesystem;

// Patterns beyond the table's, for the paths of the repository below.
const char* const MORE_PATTERNS[] = {
    "*",
    "*/",
    "**",
    "vendor/",
    "vendor/*",
    "vendor/**",
    "**/vendor",
    "**/vendor/**",
    "*.c",
    "*.[ch]",
    "[!a-z]*",
    "src/**/*.c",
    "src/*/",
    "*/*/",
    "a/*/x",
    "**/b/**",
    "\\!x",
    "\xc3\xa9*",
    " space",
    "q\\?.txt",
    "x.d",
    "/x.d/",
    "**\\/b.c",
    "a/**\\/b.c",
    "[[:alpha:]-z]*",
    "[a-[:digit:]]]",
    "*[",
    "a/[!b]*/x",
    "src/**/",
    "/**/vendor/",
};

// Whether git reads `pattern` as the matcher does. A leading '!' means re-include to git, which
// the matcher has no use for. And git compares the literal start of a pattern with a '/' apart,
// then matches the rest as a pattern of its own: a `**` right after that start counts as a whole
// component there ("a**/x" takes "a/b/x" and even "ax"); the matcher reads it as a `*`.
bool GitReads(std::string_view pattern) {
  if (!pattern.empty() && pattern[0] == '!') return false;
  if (!pattern.empty() && pattern.back() == '/') pattern.remove_suffix(1);
  if (pattern.find('/') == std::string_view::npos) return true;
  if (pattern[0] == '/') pattern.remove_prefix(1);
  const std::size_t wild = pattern.find_first_of("*?[\\");
  return wild == 0 || wild == std::string_view::npos || pattern[wild - 1] == '/' ||
         pattern.substr(wild, 2) != "**";
}

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The files of the repository at `root` that git leaves out with `pattern` as its only
// exclusion; nothing when git fails.
std::optional<std::set<std::string>> GitExcludes(const fs::path& root, std::string_view pattern,
                                                 const std::set<std::string>& files) {
  const std::string command =
      "GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null git -C " + Quoted(root.string()) +
      " -c core.ignorecase=false ls-files -z --others --exclude=" + Quoted(pattern);
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    output.append(buffer, got);
  }
  if (::pclose(pipe) != 0) return std::nullopt;
  std::set<std::string> excluded = files;
  for (std::size_t at = 0; at < output.size();) {
    const std::size_t end = output.find('\0', at);
    excluded.erase(output.substr(at, end - at));
    at = end == std::string::npos ? output.size() : end + 1;
  }
  return excluded;
}

// The table's paths, with those that are a directory in another row left out, and a few more.
std::set<std::string> RepositoryFiles() {
  std::set<std::string> files = {
      "x.d/y", "src/a/b/c/d.c", "vendor/sub/deep.h", " space", "q?.txt", "a/b/b.c", "top.c"};
  for (const Row& row : ROWS) {
    if (!row.path.empty()) files.emplace(row.path);
  }
  for (auto it = files.begin(); it != files.end();) {
    const auto next = files.lower_bound(*it + "/");
    const bool directory = next != files.end() && next->rfind(*it + "/", 0) == 0;
    it = directory ? files.erase(it) : std::next(it);
  }
  return files;
}

struct Repository {
  fs::path root;
  Repository() {
    std::random_device random;
    do {
      root = fs::temp_directory_path() / ("kvconvert-exclude-" + std::to_string(random()));
    } while (!fs::create_directory(root));
  }
  ~Repository() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  Repository(const Repository&) = delete;
  Repository& operator=(const Repository&) = delete;
};

TEST(ExcludeTest, LeavesOutWhatGitLeavesOut) {
  if (std::system("git --version >/dev/null 2>&1") != 0) {  // NOLINT(cert-env33-c)
    GTEST_SKIP() << "git is not installed";
  }
  Repository repo;
  ASSERT_EQ(std::system(("git init -q " + Quoted(repo.root.string())).c_str()), 0);
  const std::set<std::string> files = RepositoryFiles();
  for (const std::string& file : files) {
    const fs::path path = repo.root / file;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "x\n";
  }
  std::set<std::string> patterns(std::begin(MORE_PATTERNS), std::end(MORE_PATTERNS));
  for (const Row& row : ROWS) patterns.emplace(row.pattern);

  std::string disagreements;
  for (const std::string& pattern : patterns) {
    if (!GitReads(pattern)) continue;
    const std::optional<std::set<std::string>> git = GitExcludes(repo.root, pattern, files);
    ASSERT_TRUE(git.has_value()) << "git ls-files failed for \"" << pattern << "\"";
    for (const std::string& file : files) {
      if (Excluded(pattern, file) != (git->count(file) == 1)) {
        disagreements += "pattern \"" + pattern + "\", path \"" + file + "\": git says " +
                         (git->count(file) == 1 ? "excluded" : "kept") + "\n";
      }
    }
  }
  EXPECT_EQ(disagreements, "");
}

#endif  // _WIN32

}  // namespace
