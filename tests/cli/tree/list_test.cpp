// The files a directory operand stands for, over small trees made in a temporary directory: the
// walk's order and what it leaves out, the names as the operand writes them, and inside a git
// repository made here, git's list (ignore files, untracked files, submodules) found again on
// disk in the same order. Under Wine, the walk with Japanese names and git.exe as a stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "tree/list.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using kvconvert::FileList;
using kvconvert::ListFiles;
using Names = std::vector<std::string>;

fs::path PathOf(const std::string& utf8) { return {std::u8string(utf8.begin(), utf8.end())}; }

std::string Utf8Of(const fs::path& path) {
  const std::u8string name = path.u8string();
  return {name.begin(), name.end()};
}

// A directory of its own under the system's temporary one, removed with all it holds.
struct TempDir {
  fs::path root;
  TempDir() {
    std::random_device random;
    do {
      root = fs::temp_directory_path() / ("kvconvert-list-" + std::to_string(random()));
    } while (!fs::create_directory(root));
  }
  ~TempDir() {
    std::error_code ignored;
    for (auto it = fs::recursive_directory_iterator(root, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(root, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  fs::path operator/(const std::string& name) const { return root / PathOf(name); }
  void File(const std::string& name) const {
    const fs::path path = *this / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "\tx\n";
  }
};

// Runs the listing from inside `dir`, so that operands are written as a user would write them.
struct InDirectory {
  fs::path was = fs::current_path();
  explicit InDirectory(const fs::path& dir) { fs::current_path(dir); }
  ~InDirectory() { fs::current_path(was); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
};

FileList Listed(const std::string& operand) {
  FileList list;
  std::string error;
  EXPECT_TRUE(ListFiles(operand, list, error)) << operand << ": " << error;
  return list;
}

// The listing handed out at most `most` things at a time, gathered as ListFiles gathers it.
bool ListedInPieces(const std::string& operand, std::size_t most, FileList& list,
                    std::string& error) {
  list = FileList{};
  kvconvert::FileLister lister;
  if (!lister.Start(operand, error)) {
    return false;
  }
  std::vector<kvconvert::Listed> found;
  for (bool more = true; more;) {
    found.clear();
    more = lister.Next(most, found);
    EXPECT_LE(found.size(), most) << operand;
    for (const kvconvert::Listed& listed : found) {
      if (listed.error) {
        list.errors.push_back({listed.name, listed.reason, list.files.size()});
      } else {
        list.files.push_back(listed.name);
      }
    }
  }
  list.symlinksSkipped = lister.SymlinksSkipped();
  return true;
}

// Handed out in pieces of any size, the listing is the same as whole.
void ExpectSameInPieces(const std::string& operand) {
  const FileList whole = Listed(operand);
  for (const std::size_t most : {1, 2, 7}) {
    FileList list;
    std::string error;
    ASSERT_TRUE(ListedInPieces(operand, most, list, error)) << operand << ": " << error;
    EXPECT_EQ(list.files, whole.files) << operand << ", " << most << " at a time";
    EXPECT_EQ(list.symlinksSkipped, whole.symlinksSkipped) << operand << ", " << most;
    EXPECT_EQ(list.errors.size(), whole.errors.size()) << operand << ", " << most;
  }
}

const std::string JAPANESE = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e";  // 日本語
const std::string JAPANESE_FILE =
    JAPANESE + "/\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt";  // ファイル.txt

// The walk's tree: names whose order by component differs from their order as whole paths
// ("a/b" before "a-b/x" as "a" before "a-b"), capitals before small letters and UTF-8 after
// both, version-control directories at both levels, and a deep chain.
const Names WALK_FILES = {
    "b.txt",           "a/b",
    "a-b/x",           "a.c",
    "Z-upper",         "deep/1/2/3/4/5/6/7/8/9/f",
    "sub/.git/config", "sub/.hg/store",
    ".svn/entries",    "sub/keep.c",
    "with space.txt",  JAPANESE_FILE,
    "sub/.GIT/HEAD",
};

const Names WALK_LISTED = {
    "Z-upper",     "a/b",
    "a-b/x",       "a.c",
    "b.txt",       "deep/1/2/3/4/5/6/7/8/9/f",
    "sub/keep.c",  "with space.txt",
    JAPANESE_FILE,
};

// `names` after `prefix`, with `separator` between their components.
Names Prefixed(const std::string& prefix, const Names& names, char separator = '/') {
  Names prefixed;
  for (std::string name : names) {
    std::replace(name.begin(), name.end(), '/', separator);
    prefixed.push_back(prefix + name);
  }
  return prefixed;
}

#ifdef _WIN32
constexpr char SEPARATOR = '\\';  // a full name's own
#else
constexpr char SEPARATOR = '/';
#endif

class WalkTest : public testing::Test {
 protected:
  TempDir tree;
  void SetUp() override {
    for (const std::string& name : WALK_FILES) {
      tree.File(name);
    }
#ifdef _WIN32
    // Hidden and system files are files like any other.
    ASSERT_TRUE(::SetFileAttributesW((tree / "b.txt").c_str(),
                                     FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#endif
  }
};

TEST_F(WalkTest, ListsRegularFilesInOrderNamedAsTheOperand) {
  const struct {
    std::string operand;
    Names listed;
  } rows[] = {
      {".", WALK_LISTED},
      {"./", WALK_LISTED},
      {"deep", {"deep/1/2/3/4/5/6/7/8/9/f"}},
      {"deep/", {"deep/1/2/3/4/5/6/7/8/9/f"}},
      {"deep//", {"deep/1/2/3/4/5/6/7/8/9/f"}},
      {"deep/1/2/3/4/5/6/7/8/9", {"deep/1/2/3/4/5/6/7/8/9/f"}},
      {"./sub", {"./sub/keep.c"}},
      {JAPANESE, {JAPANESE_FILE}},
      {Utf8Of(tree.root), Prefixed(Utf8Of(tree.root) + SEPARATOR, WALK_LISTED, SEPARATOR)},
#ifdef _WIN32
      // The separator added is the operand's last.
      {"deep\\", {"deep\\1\\2\\3\\4\\5\\6\\7\\8\\9\\f"}},
      {".\\", Prefixed("", WALK_LISTED, '\\')},
      {"deep\\1/", {"deep\\1/2/3/4/5/6/7/8/9/f"}},
#endif
  };
  const InDirectory inside(tree.root);
  for (const auto& row : rows) {
    const FileList list = Listed(row.operand);
    EXPECT_EQ(list.files, row.listed) << row.operand;
    EXPECT_EQ(list.symlinksSkipped, 0U) << row.operand;
    EXPECT_TRUE(list.errors.empty()) << row.operand;
    ExpectSameInPieces(row.operand);
  }
}

TEST_F(WalkTest, AnOperandThatIsNoDirectoryIsAnError) {
  const InDirectory inside(tree.root);
  for (const std::string operand : {"missing", "a.c", "a.c/"}) {
    FileList list;
    std::string error;
    EXPECT_FALSE(ListFiles(operand, list, error)) << operand;
    EXPECT_FALSE(error.empty()) << operand;
    EXPECT_FALSE(kvconvert::IsDirectory(operand)) << operand;
  }
  EXPECT_TRUE(kvconvert::IsDirectory("deep"));
  EXPECT_TRUE(kvconvert::IsDirectory("."));
}

#ifdef _WIN32

// git.exe found on the PATH and started with the operand on its command line, read through a
// pipe: a stand-in answers as git would, for a folder whose name has a space, Japanese and a
// trailing backslash (which the quoting must double).
TEST(GitExeTest, ListsWhatGitExePrintsFoundAgainOnDisk) {
  const TempDir tree;
  const std::string folder = JAPANESE + " dir";
  for (const std::string& name : {std::string("z.txt"), std::string("a-b/x"), std::string("a/b"),
                                  JAPANESE_FILE, std::string("ignored.o")}) {
    tree.File(folder + "/" + name);
  }
  fs::create_directories(tree / (folder + "/sub"));
  fs::create_directories(tree / (folder + "/nested"));
  std::wstring self(MAX_PATH, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
  const std::wstring fakeGit = fs::path(self).parent_path() / "fake-git";
  std::wstring path(32767, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), 32767));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"PATH", (fakeGit + L";" + path).c_str()));
  ASSERT_TRUE(::SetEnvironmentVariableW(L"GIT_DIR", L"C:\\nowhere"));
  const std::string operand = Utf8Of(tree.root) + "\\" + folder + "\\";
  const FileList list = Listed(operand);
  ::SetEnvironmentVariableW(L"PATH", path.c_str());
  ::SetEnvironmentVariableW(L"GIT_DIR", nullptr);
  EXPECT_EQ(list.files, Prefixed(operand, {"a/b", "a-b/x", "z.txt", JAPANESE_FILE}, '\\'));
  EXPECT_TRUE(list.errors.empty());
}

// Links to a file and to a folder outside the tree are left alone and counted, where the system
// lets links be made (Wine 8 says it made them and makes nothing).
TEST_F(WalkTest, LeavesLinksAlone) {
  const TempDir outside;
  outside.File("target.c");
  outside.File("dir/inner.c");
  constexpr DWORD ANYONE = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!::CreateSymbolicLinkW((tree / "link.c").c_str(), (outside / "target.c").c_str(), ANYONE) ||
      !::CreateSymbolicLinkW((tree / "sub/dirlink").c_str(), (outside / "dir").c_str(),
                             ANYONE | SYMBOLIC_LINK_FLAG_DIRECTORY) ||
      ::GetFileAttributesW((tree / "link.c").c_str()) == INVALID_FILE_ATTRIBUTES) {
    GTEST_SKIP() << "no symbolic links here: error " << ::GetLastError();
  }
  const InDirectory inside(tree.root);
  const FileList list = Listed(".");
  EXPECT_EQ(list.files, WALK_LISTED);
  EXPECT_EQ(list.symlinksSkipped, 2U);
}

#else

// Links to a file and to a directory outside the tree, a dangling one and fifos: none is listed,
// the links are counted, and nothing outside is reached.
TEST_F(WalkTest, LeavesLinksAndSpecialFilesAlone) {
  const TempDir outside;
  outside.File("target.c");
  outside.File("dir/inner.c");
  fs::create_symlink(outside / "target.c", tree / "link.c");
  fs::create_symlink(outside / "dir", tree / "sub/dirlink");
  fs::create_symlink("missing", tree / "dangling");
  ASSERT_EQ(::mkfifo((tree / "fifo").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((tree / "sub/fifo").c_str(), 0644), 0);
  const InDirectory inside(tree.root);
  const FileList list = Listed(".");
  EXPECT_EQ(list.files, WALK_LISTED);
  EXPECT_EQ(list.symlinksSkipped, 3U);
  EXPECT_TRUE(list.errors.empty());
  // A link named as the operand is followed, as any operand's is.
  fs::create_symlink(outside.root, tree / "outside");
  EXPECT_EQ(Listed("outside").files, (Names{"outside/dir/inner.c", "outside/target.c"}));
}

// The listing as another user sees it: the system's administrator reads every directory.
// `most` things at a time, or all at once with ListFiles when 0.
std::string ListedAsOther(const std::string& operand, std::size_t most = 0) {
  const auto list = [most](const std::string& dir, FileList& into, std::string& error) {
    return most == 0 ? ListFiles(dir, into, error) : ListedInPieces(dir, most, into, error);
  };
  std::string seen;
  const auto say = [&seen](const FileList& list) {
    for (const std::string& file : list.files) {
      seen += "file " + file + "\n";
    }
    for (const kvconvert::ListError& error : list.errors) {
      seen += "error " + error.name + ": " + error.reason + " after " +
              std::to_string(error.position) + "\n";
    }
  };
  if (::geteuid() != 0) {
    FileList listed;
    std::string error;
    if (!list(operand, listed, error)) {
      seen = "failed: " + error;
    }
    say(listed);
    return seen;
  }
  int pipe[2];
  if (::pipe(pipe) != 0) {
    return "no pipe";
  }
  const pid_t child = ::fork();
  if (child == 0) {
    (void)::close(pipe[0]);
    constexpr uid_t NOBODY = 65534;
    if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
      ::_exit(3);
    }
    // The administrator's own settings are not for that user to read.
    const char* const home = std::getenv("HOME");
    if (home == nullptr || ::access(home, R_OK | X_OK) != 0) {
      ::setenv("HOME", "/", 1);
    }
    FileList listed;
    std::string error;
    if (!list(operand, listed, error)) {
      seen = "failed: " + error;
    }
    say(listed);
    const bool written = ::write(pipe[1], seen.data(), seen.size()) == ssize_t(seen.size());
    ::_exit(written ? 0 : 4);
  }
  (void)::close(pipe[1]);
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) {
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  (void)::close(pipe[0]);
  int status = 0;
  (void)::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seen : "no other user: " + seen;
}

// A directory that cannot be read is reported at its place in the walk, however the listing is
// handed out; the rest is listed.
TEST_F(WalkTest, ReportsAnUnreadableDirectoryAndListsTheRest) {
  tree.File("sub/locked/hidden.c");
  fs::permissions(tree / "sub/locked", fs::perms::none);
  const InDirectory inside(tree.root);
  for (const std::size_t most : {0, 1, 3}) {
    const std::string seen = ListedAsOther(".", most);
    if (seen.starts_with("no other user")) {
      GTEST_SKIP() << "no user without the administrator's rights to list as: " << seen;
    }
    std::string expected;
    for (std::size_t i = 0; i < WALK_LISTED.size(); ++i) {
      expected += "file " + WALK_LISTED[i] + "\n";
    }
    EXPECT_EQ(seen, expected + "error sub/locked: Permission denied after 7\n") << most;
  }
}

// A repository made here: ignore files of every kind, a merge in progress, files tracked and
// gone, links tracked and not, a submodule and a repository inside that is not one.
class GitTest : public testing::Test {
 protected:
  TempDir home;
  TempDir outside;
  TempDir repo;
  std::string savedHome;

  // The repository is made with git's own commands, through the shell.
  static int Shell(const std::string& command) {
    return std::system(command.c_str());  // NOLINT(cert-env33-c)
  }
  static void Run(const std::string& command) { ASSERT_EQ(Shell(command), 0) << command; }
  std::string GitCommand(const std::string& dir, const std::string& args) const {
    return "git -C '" + Utf8Of(repo / dir) + "' -c user.name=t -c user.email=t@example.org " +
           args + " >/dev/null 2>&1";
  }
  void Git(const std::string& dir, const std::string& args) const { Run(GitCommand(dir, args)); }

  void SetUp() override {
    if (Shell("git --version >/dev/null 2>&1") != 0) {
      GTEST_SKIP() << "git is not installed";
    }
    // The user's own settings stay out; the global excludes file is the one made here.
    savedHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("HOME", Utf8Of(home.root).c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    home.File(".config/git/ignore");
    std::ofstream(home / ".config/git/ignore") << "*.tmp\n";
    outside.File("target.c");

    Git(".", "init -q -b main");
    for (const std::string name :
         {"a.c", "a/b", "a-b/x", "sub/b.c", "with space.txt", "new\nline.txt",
          "\xe6\x97\xa5\xe6\x9c\xac.txt", "gone.txt", "mod/m.c", "nested/n.c", "x.o", "build/out.c",
          "secret.txt", "global.tmp", "sub/deeper/untracked.c", "untracked.txt", "swapped/s.c"}) {
      repo.File(name);
    }
    std::ofstream(repo / ".gitignore") << "*.o\nbuild/\n";
    std::ofstream(repo / ".git/info/exclude", std::ios::app) << "secret.txt\n";
    fs::create_symlink(outside / "target.c", repo / "link.c");
    Git("mod", "init -q");
    Git("mod", "add .");
    Git("mod", "commit -qm m");
    Git("nested", "init -q");
    Git(".",
        "add .gitignore a.c a a-b sub/b.c 'with space.txt' 'new\nline.txt' gone.txt "
        "mod link.c swapped \xe6\x97\xa5\xe6\x9c\xac.txt");
    Git(".", "commit -qm first");
    // Both sides change a.c, so that the index holds it three times.
    Git(".", "checkout -q -b other");
    std::ofstream(repo / "a.c") << "other\n";
    Git(".", "commit -qam other");
    Git(".", "checkout -q main");
    std::ofstream(repo / "a.c") << "main\n";
    Git(".", "commit -qam main");
    EXPECT_NE(Shell(GitCommand(".", "merge -q other")), 0);
    fs::remove(repo / "gone.txt");
    // A tracked directory made a link to one outside: what git lists below it is not reached.
    outside.File("s.c");
    fs::remove_all(repo / "swapped");
    fs::create_symlink(outside.root, repo / "swapped");
    fs::create_symlink(outside.root, repo / "dirlink");
  }
  void TearDown() override {
    if (!savedHome.empty()) {
      ::setenv("HOME", savedHome.c_str(), 1);
    }
    ::unsetenv("GIT_CONFIG_NOSYSTEM");
  }
};

const Names GIT_LISTED = {
    ".gitignore",
    "a/b",
    "a-b/x",
    "a.c",
    "new\nline.txt",
    "sub/b.c",
    "sub/deeper/untracked.c",
    "untracked.txt",
    "with space.txt",
    "\xe6\x97\xa5\xe6\x9c\xac.txt",
};

TEST_F(GitTest, ListsWhatGitTracksOrWouldInTheWalksOrder) {
  const struct {
    std::string operand;
    Names listed;
    std::size_t symlinks;
  } rows[] = {
      {".", GIT_LISTED, 3},
      {"./", GIT_LISTED, 3},
      {"sub", {"sub/b.c", "sub/deeper/untracked.c"}, 0},
      {"sub/deeper/", {"sub/deeper/untracked.c"}, 0},
      {"build", {}, 0},
      {Utf8Of(repo.root), Prefixed(Utf8Of(repo.root) + "/", GIT_LISTED), 3},
      // A submodule is a work tree of its own.
      {"mod", {"mod/m.c"}, 0},
      // Inside the repository's own directory there is no work tree: it is walked.
      {".git/info", {".git/info/exclude"}, 0},
  };
  const InDirectory inside(repo.root);
  for (const auto& row : rows) {
    const FileList list = Listed(row.operand);
    EXPECT_EQ(list.files, row.listed) << row.operand;
    EXPECT_EQ(list.symlinksSkipped, row.symlinks) << row.operand;
    EXPECT_TRUE(list.errors.empty()) << row.operand;
    ExpectSameInPieces(row.operand);
  }
}

// git's list comes through the pipe in pieces that cut paths anywhere: a list of many long
// names is taken whole, in the walk's order.
TEST_F(GitTest, TakesALongListCutIntoPieces) {
  Names names;
  for (int i = 0; i < 1500; ++i) {
    const std::string number = std::to_string(10000 + i).substr(1);
    names.push_back("many/d" + number.substr(2) + "/f" + number + std::string(40, 'x') + ".txt");
  }
  for (const std::string& name : names) {
    repo.File(name);
  }
  Git(".", "add many");
  std::sort(names.begin(), names.end());  // components of fixed widths: the walk's order
  const InDirectory inside(repo.root);
  EXPECT_EQ(Listed("many").files, names);
  ExpectSameInPieces("many");
}

// A hook runs with GIT_DIR and GIT_INDEX_FILE set for its own repository; the directory's own
// repository is the one asked.
TEST_F(GitTest, TheDirectorysRepositoryWhateverTheEnvironmentNames) {
  const InDirectory inside(repo.root);
  ::setenv("GIT_DIR", Utf8Of(home.root).c_str(), 1);
  ::setenv("GIT_INDEX_FILE", Utf8Of(home / "index").c_str(), 1);
  const FileList list = Listed(".");
  ::unsetenv("GIT_DIR");
  ::unsetenv("GIT_INDEX_FILE");
  EXPECT_EQ(list.files, GIT_LISTED);
}

// Without git there is no work tree to ask about: the tree is walked, ignored files and all.
TEST_F(GitTest, WithoutGitTheTreeIsWalked) {
  const InDirectory inside(repo.root);
  const char* const was = std::getenv("PATH");
  const std::string path = was != nullptr ? was : "/usr/bin:/bin";
  ::setenv("PATH", Utf8Of(home.root).c_str(), 1);
  const FileList list = Listed(".");
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(list.files,
            (Names{".gitignore", "a/b", "a-b/x", "a.c", "build/out.c", "global.tmp", "mod/m.c",
                   "nested/n.c", "new\nline.txt", "secret.txt", "sub/b.c", "sub/deeper/untracked.c",
                   "untracked.txt", "with space.txt", "x.o", "\xe6\x97\xa5\xe6\x9c\xac.txt"}));
  EXPECT_EQ(list.symlinksSkipped, 3U);
}

// A directory that can be searched but not read: git cannot look for untracked files in it and
// says so, which makes the run's trouble; the tracked files in it are still found.
TEST_F(GitTest, ADirectoryGitCannotReadIsReportedAndItsTrackedFilesListed) {
  Run("chown -R " + std::to_string(::geteuid() == 0 ? 65534 : ::geteuid()) + " '" +
      Utf8Of(repo.root) + "'");
  fs::permissions(repo / "sub", fs::perms::owner_write | fs::perms::owner_exec);
  const InDirectory inside(repo.root);
  for (const std::size_t most : {0, 1, 3}) {
    const std::string seen = ListedAsOther(".", most);
    if (seen.starts_with("no other user")) {
      GTEST_SKIP() << "no user without the administrator's rights to list as: " << seen;
    }
    std::string expected;
    for (const std::string& file : GIT_LISTED) {
      if (file != "sub/deeper/untracked.c") {
        expected += "file " + file + "\n";
      }
    }
    expected += "error .: warning: could not open directory 'sub/': Permission denied after 0\n";
    EXPECT_EQ(seen, expected) << most;
  }
}

// A repository git will not read is an error, not a walk that would take its ignored files.
TEST_F(GitTest, ARepositoryGitRefusesIsAnError) {
  const InDirectory inside(repo.root);
  const std::string config = Utf8Of(repo / ".git/config");
  const struct {
    const char* name;
    std::string command;
    bool asAdministrator;
  } rows[] = {
      // Git refuses a repository of another owner unless it is declared safe.
      {"another owner", "chown -R 65534 '" + Utf8Of(repo.root) + "'", true},
      {"broken settings", "echo '[core' >> '" + config + "'", false},
  };
  for (const auto& row : rows) {
    if (row.asAdministrator && ::geteuid() != 0) {
      continue;
    }
    Run(row.command);
    FileList list;
    std::string error;
    EXPECT_FALSE(ListFiles(".", list, error)) << row.name;
    EXPECT_NE(error.find("fatal: "), std::string::npos) << row.name << ": " << error;
    Run("chown -R " + std::to_string(::geteuid()) + " '" + Utf8Of(repo.root) + "'");
  }
}

#endif  // _WIN32

}  // namespace
