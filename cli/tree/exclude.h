// --exclude GLOB: paths left out of a directory walk, in git's wildmatch syntax.
#ifndef KVFILTER_CLI_TREE_EXCLUDE_H
#define KVFILTER_CLI_TREE_EXCLUDE_H

#include <string_view>

namespace kvconvert {

// Whether `path` (relative to the walked operand, '/' between components, no leading "./")
// matches `pattern` as git's wildmatch matches a pathspec with the WM_PATHNAME flag: `*` and `?`
// stop at '/', `**/`, `/**/` and `/**` span directories, `[...]` classes with ranges, `!` or `^`
// negation and [:alpha:]-style names, `\` escapes. A pattern without '/' matches the last
// component at any depth, as a .gitignore line does; a match of a directory covers what is below.
bool Excluded(std::string_view pattern, std::string_view path);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_TREE_EXCLUDE_H
