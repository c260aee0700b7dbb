// kvconvert --in-place: a file replaced by its converted text, all at once or not at all.
#ifndef KVFILTER_CLI_REWRITE_IN_PLACE_H
#define KVFILTER_CLI_REWRITE_IN_PLACE_H

#include <string>

#include "stream/report.h"
#include "stream/stream.h"

namespace kvconvert {

enum class RewriteResult {
  Same,     // the conversion leaves the file as it is: not written
  Changed,  // replaced by its converted text
  Failed,   // the reason is in the report; the file holds its old bytes
  Binary,   // a walked file with a NUL byte in its first 8,000 bytes, left alone
};

// Replaces the file `name` by its converted text, through a temporary file beside it that is
// renamed over it (replace.h). A file the conversion leaves as it is is not written at
// all. Refused, the file untouched: "-" (standard input), a file that is not a regular file and
// one with more than one name (hard links). With `walked` (a file met in a directory walk), a
// symbolic link is refused rather than followed and a binary file (git's test) is left alone. On
// failure the reason is in `report` as "NAME: REASON", the file holds its old bytes and no
// temporary file is left.
RewriteResult RewriteInPlace(const Options& options, const char* name, bool walked,
                             Buffers& buffers, Report& report);

// What a mode that fixes a file held whole makes of its text.
class TextFix {
 public:
  TextFix() = default;
  TextFix(const TextFix&) = delete;
  TextFix& operator=(const TextFix&) = delete;
  virtual ~TextFix() = default;

  // The file's new text in `fixed`; false when the text stays as it is.
  virtual bool Fix(const std::string& text, std::string& fixed) = 0;

  // Whether a walked file that git's test takes for binary is fixed all the same.
  virtual bool TakesBinary() const { return false; }
};

// As RewriteInPlace, with the file read whole and its new text what `fix` makes of it.
RewriteResult RewriteWholeInPlace(TextFix& fix, const char* name, bool walked, Report& report);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_REWRITE_IN_PLACE_H
