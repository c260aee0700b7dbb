// The form of a unified diff as git writes it, shared by the diff streamed from a file and the
// diff between two texts held whole, so that the two cannot drift apart by a byte.
#ifndef KVFILTER_CLI_DIFF_FORMAT_H
#define KVFILTER_CLI_DIFF_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "stream/report.h"

namespace kvconvert {

// Lines of context around each change.
constexpr std::uint64_t DIFF_CONTEXT = 3;
// Hunks whose context lines would touch or overlap are one hunk: changes at most this many
// unchanged lines apart.
constexpr std::uint64_t DIFF_MERGE_GAP = 2 * DIFF_CONTEXT;

// A name as git and patch both read it: in C quotes, with octal escapes, when it holds a byte
// that either would take for something else; followed by a tab, which ends a name that holds a
// space as git writes it.
std::string Quoted(const std::string& prefix, const std::string& name);

// A hunk header's range of `count` lines from line `first`.
std::string Range(std::uint64_t first, std::uint64_t count);

enum class LineKind { Context, Old, New };

// The diff's text, gathered into the caller's buffer for the report, coloured as asked.
class Printer {
 public:
  Printer(Report& report, bool color, char* buffer, std::size_t size)
      : report_(report), color_(color), buffer_(buffer), size_(size) {}

  // The "--- a/NAME" and "+++ b/NAME" lines. NAME loses a leading "./", which git refuses.
  void Files(const std::string& name);

  void Meta(const std::string& text);
  void Hunk(const std::string& text);

  // A line's prefix, and its colour.
  void Begin(LineKind kind);

  // Bytes of the current line, its line feed not among them. A colour ends before a carriage
  // return that ends the line, so it is held until the next bytes show whether it does.
  void Bytes(const char* data, std::size_t size);

  // Ends the current line; without `feed`, says that the text's last line has no line feed.
  void End(bool feed);

  // False when the report could not take the text.
  bool Flush();

  bool Failed() const { return failed_; }

 private:
  void Whole(const char* color, const std::string& text);
  void Text(const char* text);
  void Text(const char* data, std::size_t size);
  void Put(char c);

  Report& report_;
  bool color_;
  char* buffer_;
  std::size_t size_;
  std::size_t used_ = 0;
  bool failed_ = false;
  bool carriageReturn_ = false;
};

}  // namespace kvconvert

#endif  // KVFILTER_CLI_DIFF_FORMAT_H
