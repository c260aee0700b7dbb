// The files under a directory operand, as a repository's tools see them: inside a git work tree
// the ones git lists (tracked, and untracked but not ignored); elsewhere every regular file
// below it, with version-control directories skipped.
#ifndef KVFILTER_CLI_TREE_LIST_H
#define KVFILTER_CLI_TREE_LIST_H

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace kvconvert {

// A directory below the operand that could not be read, or a warning git gave: the listing is
// complete but for it, and the run must end with trouble.
struct ListError {
  std::string name;      // the directory, named as the files are (the operand's own for git's)
  std::string reason;    // a strerror text or git's own words
  std::size_t position;  // how many files of the list come before it, to say it in walk order
};

struct FileList {
  // Regular files only (no symbolic link, directory, submodule or device), each named as the
  // operand names it: "src/a.c" for operand "src" or "src/", "a.c" for operand "." or "./". In
  // the order of a walk that visits each directory's entries sorted by name bytes (UTF-8 on
  // Windows), whether git listed them or not, so that two runs take the files in the same order.
  // On Windows the separator added is the operand's last one, '/' when it has none.
  std::vector<std::string> files;
  std::size_t symlinksSkipped = 0;  // symbolic links (and Windows junctions) met and left alone
  std::vector<ListError> errors;
};

// One thing a listing meets, in the walk's order: a file, or a directory that could not be read
// (or a warning git gave), named as ListError names it.
struct Listed {
  std::string name;
  bool error = false;
  std::string reason;  // for an error
};

// The listing of one directory operand handed out a piece at a time, so that the files found
// first can be handled while the rest of the tree is still being read: the directories are
// read as the walk comes to them, each once.
class FileLister {
 public:
  FileLister();
  ~FileLister();
  FileLister(const FileLister&) = delete;
  FileLister& operator=(const FileLister&) = delete;

  // Opens `dir` and, inside a git work tree, takes in git's whole list (git prints the files it
  // does not track before the ones it does, so no file's place in the walk is known before git
  // ends). False, with the reason in `error`, as for ListFiles.
  bool Start(const std::string& dir, std::string& error);

  // Appends what comes next to `found`: at most `most` things (at least 1), with at most one
  // directory read on the way. False once the listing is over.
  bool Next(std::size_t most, std::vector<Listed>& found);

  // The symbolic links met so far.
  std::size_t SymlinksSkipped() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Lists the files under the directory `dir`. False, with the reason in `error` (a strerror text
// or git's own message), when the directory itself cannot be read or git fails inside a work
// tree; directories below it that cannot be read are in `list.errors`.
bool ListFiles(const std::string& dir, FileList& list, std::string& error);

// Whether `path` names a directory (a symbolic link to one counts, as for any operand).
bool IsDirectory(const std::string& path);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_TREE_LIST_H
