// kvconvert --diff: a unified diff that turns a file into its converted text.
#ifndef KVFILTER_CLI_DIFF_DIFF_H
#define KVFILTER_CLI_DIFF_DIFF_H

#include <string>

#include "stream/report.h"
#include "stream/stream.h"

namespace kvconvert {

struct DiffStyle {
  bool color = false;  // ANSI colours: headers bold, hunk lines cyan, removals red, additions green
};

enum class DiffResult {
  Same,     // nothing written
  Differs,  // the diff is in the report's standard output
  Trouble,  // the file could not be read, or the report written; the reason is in the report
};

// Writes to `report` the unified diff (--- a/NAME, +++ b/NAME, 3 lines of context, "\ No newline
// at end of file" where it applies) that `git apply` and `patch -p1` accept and that turns the
// text readable from `in` into exactly what --in-place would write. `in` must be a regular file
// open for reading: it is read more than once, by offset from its start (wherever its position
// is), so that memory stays bounded whatever the size of the file and of its changes. NAME is
// written without a leading "./", which git refuses; in C quotes with octal escapes when it holds
// a control byte, a double quote or a backslash, or ends in a space; and with a tab after it
// when it holds a space, as git writes it, so that patch finds where it ends. Read errors are
// said through `report` as "NAME: REASON".
DiffResult DiffFile(const Options& options, int in, const std::string& name, const DiffStyle& style,
                    Buffers& buffers, Report& report);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_DIFF_DIFF_H
