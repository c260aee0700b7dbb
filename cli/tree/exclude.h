// --exclude GLOB: paths left out of a directory walk, in git's wildmatch syntax.
#ifndef KVFILTER_CLI_TREE_EXCLUDE_H
#define KVFILTER_CLI_TREE_EXCLUDE_H

#include <string_view>

namespace kvconvert {

// Whether `path` (relative to the walked operand, '/' between components, no leading "./", the
// name of a file) matches `pattern` as git's wildmatch matches a pathspec with the WM_PATHNAME
// flag: `*` and `?` stop at '/', `**/`, `/**/` and `/**` span directories, `[...]` classes with
// ranges, `!` or `^` negation and [:alpha:]-style names, `\` escapes. A pattern without '/'
// matches the last component at any depth, as a .gitignore line does; one with a '/' is anchored
// at the operand's root (a leading '/' says so); a trailing '/' matches directories only. A match
// of a directory covers what is below. Bytes are compared as they are: case counts, `?` takes
// one byte of a UTF-8 name, and a leading '!' is only a character. A class never closed or
// naming no class, or a '\' with nothing after it, makes a pattern that matches nothing.
bool Excluded(std::string_view pattern, std::string_view path);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_TREE_EXCLUDE_H
