// What the file listing asks of the system: directories opened one below the other without
// following links, their entries, and git run as a program. Each system has its own file
// (list_posix.cpp, list_win32.cpp); the listing itself (list.cpp) is portable.
#ifndef KVFILTER_CLI_TREE_LIST_SYSTEM_H
#define KVFILTER_CLI_TREE_LIST_SYSTEM_H

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvconvert {

enum class EntryKind { regular, directory, symlink, other };

struct Entry {
  std::string name;  // one component, UTF-8 on Windows
  EntryKind kind;
};

// An open directory: a descriptor on POSIX, a full path on Windows.
class Directory;
struct DirectoryCloser {
  void operator()(Directory* directory) const noexcept;
};
using DirectoryPtr = std::unique_ptr<Directory, DirectoryCloser>;

// Opens the operand `path`, a symbolic link to a directory followed. Null, with the strerror
// text in `error`, when it cannot.
DirectoryPtr OpenDirectory(const std::string& path, std::string& error);

// Opens the directory `name` in `parent`, never through a symbolic link; `toRead` when its
// entries will be read (only a search is asked for otherwise). Null, with the reason in `error`.
DirectoryPtr OpenSubdirectory(const Directory& parent, const std::string& name, bool toRead,
                              std::string& error);

// The entries of `directory` but "." and "..", in no particular order. False, with the reason.
bool ReadEntries(Directory& directory, std::vector<Entry>& entries, std::string& error);

// What `name` in `directory` is, a symbolic link not followed; nothing when it does not exist
// (or cannot be looked at).
std::optional<EntryKind> KindAt(const Directory& directory, const std::string& name);

// The separator added between an operand and the names below it.
char SeparatorFor(const std::string& operand);

struct ProgramResult {
  bool started = false;  // false when git is not installed: then there is no work tree to ask
  int status = -1;       // the exit status; -1 when it did not exit normally
  std::string out;       // standard output, as bytes
  std::string err;       // standard error
};

// Runs `git -C dir ARGS...` with standard input empty, its messages in English (LC_ALL=C) and
// the variables that would point it at another repository than `dir`'s removed.
ProgramResult RunGit(const std::string& dir, const std::vector<std::string>& args);

// The same, with git's standard output handed to `out` piece by piece as it comes rather than
// kept in the result, so that it can be taken in while git still prints.
using OutputPiece = std::function<void(const char* data, std::size_t size)>;
ProgramResult RunGit(const std::string& dir, const std::vector<std::string>& args,
                     const OutputPiece& out);

// Removed from git's environment: the variables that name a repository, its index or its parts
// instead of the one found from the directory (a run from a hook or an alias has them set for
// another directory), and LC_ALL, which is set to C so that git's messages can be told apart.
inline constexpr const char* GIT_VARIABLES_REMOVED[] = {
    "GIT_DIR",          "GIT_WORK_TREE",        "GIT_INDEX_FILE",
    "GIT_COMMON_DIR",   "GIT_OBJECT_DIRECTORY", "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_NAMESPACE",    "GIT_PREFIX",           "GIT_IMPLICIT_WORK_TREE",
    "GIT_SHALLOW_FILE", "GIT_GRAFT_FILE",       "LC_ALL",
};

}  // namespace kvconvert

#endif  // KVFILTER_CLI_TREE_LIST_SYSTEM_H
