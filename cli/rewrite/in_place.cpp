#include "rewrite/in_place.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "rewrite/replace.h"
#include "stream/input.h"

namespace kvconvert {
namespace {

constexpr char NOT_CHANGED[] = "; not changed";

std::string Reason(int code) { return std::strerror(code); }

// What a failed stream means for the file being rewritten.
std::string StreamFailure(const StreamResult& result) {
  switch (result.end) {
    case StreamEnd::ReadFailed:
      return "cannot be read: " + Reason(result.error) + NOT_CHANGED;
    case StreamEnd::WriteFailed:
      return "cannot write the converted text: " + Reason(result.error) + NOT_CHANGED;
    case StreamEnd::Done:
    case StreamEnd::Changed:
      break;
  }
  return "";
}

std::string CommitFailure(const ReplaceError& error) {
  if (error.why != nullptr) {
    return error.why;
  }
  const std::string reason = Reason(error.code);
  switch (error.step) {
    case ReplaceStep::Keep:
      return "cannot give the converted text the file's permissions: " + reason + NOT_CHANGED;
    case ReplaceStep::Flush:
      return "cannot flush the converted text to the disk: " + reason + NOT_CHANGED;
    case ReplaceStep::Rename:
      return "cannot rename the converted text over it: " + reason + NOT_CHANGED;
    case ReplaceStep::FlushDirectory:
      return "converted, but its directory cannot be flushed to the disk: " + reason;
    case ReplaceStep::None:
    case ReplaceStep::Open:
    case ReplaceStep::CreateTemp:
      break;
  }
  return reason + NOT_CHANGED;
}

std::string CreateFailure(const ReplaceError& error) {
  return error.why != nullptr
             ? error.why
             : "cannot create a temporary file beside it: " + Reason(error.code) + NOT_CHANGED;
}

// The file opened and found fit to be replaced; "" when it may be, else why not.
std::string Refusal(const ReplaceSource& source) {
  if (source.kind == FileKind::Directory) {
    return std::string("is a directory: only regular files are rewritten") + NOT_CHANGED;
  }
  if (source.kind == FileKind::Link) {
    return std::string("is a symbolic link: not replaced in a directory walk") + NOT_CHANGED;
  }
  if (source.kind != FileKind::Regular) {
    return std::string("is not a regular file: only regular files are rewritten") + NOT_CHANGED;
  }
  if (source.links > 1) {
    return "has " + std::to_string(source.links) + " hard links: rewriting it would split them" +
           NOT_CHANGED;
  }
  return "";
}

// Converts the opened file into a replacement and commits it; "" when done (`changed` set when
// the file was replaced), else why not.
std::string Replace(const Options& options, ReplaceSource& source, Buffers& buffers,
                    bool& changed) {
  // First only whether anything changes, up to the first changed line: a file that needs no
  // change is never written, and its directory never gets a temporary file.
  LineChanges changes;
  const StreamResult probe = Stream(options, source.fd, Sink{-1, &changes, true}, buffers);
  if (probe.end == StreamEnd::Done) {
    return "";
  }
  if (probe.end != StreamEnd::Changed) {
    return StreamFailure(probe);
  }
  if (::lseek(source.fd, 0, SEEK_SET) != 0) {
    return "cannot be read again: " + Reason(errno) + NOT_CHANGED;
  }
  Replacement replacement;
  const ReplaceError created = CreateReplacement(source, replacement);
  if (created.step != ReplaceStep::None) {
    return CreateFailure(created);
  }
  const StreamResult converted = Stream(options, source.fd, Sink{replacement.fd}, buffers);
  if (converted.end != StreamEnd::Done) {
    DiscardReplacement(replacement);
    return StreamFailure(converted);
  }
  CloseSource(source);  // read to its end; and Windows renames nothing over an open file
  const ReplaceError committed = CommitReplacement(source, replacement);
  DiscardReplacement(replacement);
  changed = committed.step == ReplaceStep::None || committed.step == ReplaceStep::FlushDirectory;
  return committed.step == ReplaceStep::None ? "" : CommitFailure(committed);
}

// Writes `fixed` as the opened file's replacement and commits it; "" when done, else why not.
std::string ReplaceWith(const std::string& fixed, ReplaceSource& source, bool& changed) {
  Replacement replacement;
  const ReplaceError created = CreateReplacement(source, replacement);
  if (created.step != ReplaceStep::None) {
    return CreateFailure(created);
  }
  const int written = WriteAll(replacement.fd, fixed.data(), fixed.size());
  if (written != 0) {
    DiscardReplacement(replacement);
    return "cannot write the converted text: " + Reason(written) + NOT_CHANGED;
  }
  CloseSource(source);  // Windows renames nothing over an open file
  const ReplaceError committed = CommitReplacement(source, replacement);
  DiscardReplacement(replacement);
  changed = committed.step == ReplaceStep::None || committed.step == ReplaceStep::FlushDirectory;
  return committed.step == ReplaceStep::None ? "" : CommitFailure(committed);
}

// Opens `name` to be replaced: "" with `source` open when it may be, else why not (and nothing
// stays open).
std::string OpenToReplace(const char* name, bool walked, ReplaceSource& source) {
  const ReplaceError opened = OpenSource(name, !walked, source);
  if (opened.step != ReplaceStep::None) {
    return opened.why != nullptr ? opened.why : Reason(opened.code);
  }
  std::string refusal = Refusal(source);
  if (!refusal.empty()) {
    CloseSource(source);
  }
  return refusal;
}

// Opens `name` to be replaced, saying in `report` why not when it may not be.
bool Open(const char* name, bool walked, ReplaceSource& source, Report& report) {
  if (std::strcmp(name, "-") == 0) {
    report.Fail("standard input: cannot be rewritten in place; name the file instead of -");
    return false;
  }
  const std::string failure = OpenToReplace(name, walked, source);
  if (!failure.empty()) {
    report.Fail(std::string(name) + ": " + failure);
    return false;
  }
  return true;
}

}  // namespace

RewriteResult RewriteWholeInPlace(TextFix& fix, const char* name, bool walked, Report& report) {
  ReplaceSource source;
  if (!Open(name, walked, source, report)) {
    return RewriteResult::Failed;
  }
  std::string failure;
  std::string text;
  const int error = ReadWhole(source.fd, text);
  bool changed = false;
  bool binary = false;
  if (error != 0) {
    failure = "cannot be read: " + Reason(error) + NOT_CHANGED;
  } else if (walked && !fix.TakesBinary() && LooksBinary(text)) {
    binary = true;
  } else if (std::string fixed; fix.Fix(text, fixed)) {
    text.clear();
    text.shrink_to_fit();
    failure = ReplaceWith(fixed, source, changed);
  }
  CloseSource(source);
  if (!failure.empty()) {
    report.Fail(std::string(name) + ": " + failure);
    return RewriteResult::Failed;
  }
  return binary ? RewriteResult::Binary : changed ? RewriteResult::Changed : RewriteResult::Same;
}

RewriteResult RewriteInPlace(const Options& options, const char* name, bool walked,
                             Buffers& buffers, Report& report) {
  ReplaceSource source;
  if (!Open(name, walked, source, report)) {
    return RewriteResult::Failed;
  }
  std::string failure;
  bool binary = false;
  if (walked) {
    const int error = TestBinary(source.fd, binary);
    if (error != 0) {
      failure = "cannot be read: " + Reason(error) + NOT_CHANGED;
    }
  }
  bool changed = false;
  if (failure.empty() && !binary) {
    failure = Replace(options, source, buffers, changed);
  }
  CloseSource(source);
  if (!failure.empty()) {
    report.Fail(std::string(name) + ": " + failure);
    return RewriteResult::Failed;
  }
  return binary ? RewriteResult::Binary : changed ? RewriteResult::Changed : RewriteResult::Same;
}

}  // namespace kvconvert
