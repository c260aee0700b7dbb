// kvconvert --check: whether the conversion would change a text, and where, without writing it.
#ifndef KVFILTER_CLI_STREAM_CHECK_H
#define KVFILTER_CLI_STREAM_CHECK_H

#include <string>

#include "stream/stream.h"

namespace kvconvert {

enum class CheckResult {
  Same,     // the conversion leaves the text as it is
  Differs,  // "NAME:LINE: N lines would change" is in the report's standard output
  Trouble,  // the text could not be read, or the report written; the reason is in the report
};

// Converts what is readable from `in` without writing it anywhere, and when the result differs,
// writes one line as `report`'s standard output: `NAME:LINE: N lines would change`, LINE the
// first changed line counted from 1 ("lines" for any N, so that scripts read one form).
CheckResult CheckFile(const Options& options, int in, const std::string& name, Buffers& buffers,
                      Report& report);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_STREAM_CHECK_H
