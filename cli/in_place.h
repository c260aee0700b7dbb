// kvconvert --in-place: a file replaced by its converted text, all at once or not at all.
#ifndef KVFILTER_CLI_IN_PLACE_H
#define KVFILTER_CLI_IN_PLACE_H

#include "stream.h"

namespace kvconvert {

// Replaces the file `name` by its converted text, through a temporary file beside it that is
// renamed over it (cli/replace_file.h). A file the conversion leaves as it is is not written at
// all. Refused, the file untouched: "-" (standard input), a file that is not a regular file and
// one with more than one name (hard links). True when the file is converted or needed no change;
// otherwise the reason is on standard error as "kvconvert: NAME: REASON", the file holds its old
// bytes and no temporary file is left.
bool RewriteInPlace(const Options& options, const char* name, Buffers& buffers);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_IN_PLACE_H
