// The files under a directory operand, as a repository's tools see them: inside a git work tree
// the ones git lists (tracked, and untracked but not ignored); elsewhere every regular file
// below it, with version-control directories skipped.
#ifndef KVFILTER_CLI_FILE_LIST_H
#define KVFILTER_CLI_FILE_LIST_H

#include <string>
#include <vector>

namespace kvconvert {

struct FileList {
  // Regular files only (no symbolic link, directory, submodule or device), each named as the
  // operand names it: "src/a.c" for operand "src" or "src/", "a.c" for operand ".". In the order
  // of a walk that visits each directory's entries sorted by name bytes, whether git listed them
  // or not, so that two runs take the files in the same order.
  std::vector<std::string> files;
  std::size_t symlinksSkipped = 0;  // symbolic links met and left alone
};

// Lists the files under the directory `dir`. False, with the reason in `error` (a strerror text
// or git's own message), when the directory cannot be read or git fails inside a work tree.
bool ListFiles(const std::string& dir, FileList& list, std::string& error);

// Whether `path` names a directory (a symbolic link to one counts, as for any operand).
bool IsDirectory(const std::string& path);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_FILE_LIST_H
