// A unified diff between two texts held whole, for the modes that fix a file as a whole.
#ifndef KVFILTER_CLI_DIFF_TEXTS_H
#define KVFILTER_CLI_DIFF_TEXTS_H

#include <string>
#include <string_view>

#include "diff/diff.h"
#include "stream/report.h"

namespace kvconvert {

// Writes to `report` the unified diff that turns `old` into `fresh`, in DiffFile's form (headers,
// name quoting, 3 lines of context, "\ No newline at end of file", colours): Same when they are
// equal, and nothing is written.
DiffResult DiffTexts(std::string_view old, std::string_view fresh, const std::string& name,
                     const DiffStyle& style, Report& report);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_DIFF_TEXTS_H
