// Replacing a file by a new version of itself without ever leaving it partly written: the part of
// kvconvert --in-place that depends on the system. The new text goes to a temporary file beside
// the original, which is flushed to the disk, given the original's permissions and renamed over
// it. replace_posix.cpp implements this for POSIX systems, replace_win32.cpp for Windows;
// what is refused, what is reported and how the text is made are the portable code's
// (in_place.cpp), which reads and writes the descriptors given here with read() and write().
//
// Every function reports a failure as a ReplaceError: the step that failed and an errno value
// (a system with other error codes maps them to errno values), so that the caller can say
// "kvconvert: NAME: <what the step was>: <strerror>".
#ifndef KVFILTER_CLI_REWRITE_REPLACE_H
#define KVFILTER_CLI_REWRITE_REPLACE_H

#include <unistd.h>

#include <cstdint>
#include <string>

namespace kvconvert {

// The most threads that replace files at once: a signal finds their temporary files in a table
// of this size, since its handler cannot allocate.
constexpr unsigned MAX_REPLACING = 256;

enum class ReplaceStep : std::uint8_t {
  None,           // no failure
  Open,           // finding or opening the file
  CreateTemp,     // creating the temporary file
  Keep,           // giving the temporary file the original's permissions
  Flush,          // flushing the temporary file to the disk, or closing it
  Rename,         // renaming the temporary file over the original
  FlushDirectory  // flushing the directory after the rename: the file is already replaced
};

struct ReplaceError {
  ReplaceStep step = ReplaceStep::None;
  int code = 0;  // an errno value
  // The whole reason, said after the file's name instead of the step and strerror(code), when
  // errno has no fitting value (Windows: a read-only file, one another program holds open).
  const char* why = nullptr;
};

enum class FileKind : std::uint8_t { Regular, Directory, Link, Other };

// A file opened to be replaced.
struct ReplaceSource {
  int fd = -1;       // open for reading, at its start
  std::string path;  // the file itself, every symbolic link followed: what is replaced
  FileKind kind = FileKind::Other;
  std::uint64_t links = 0;  // names the file has (hard links)
  // What the replacement takes over, kept by OpenSource for CommitReplacement: on POSIX the mode
  // bits, owner and group; Windows keeps what it needs in the same fields.
  std::uint32_t mode = 0;
  std::int64_t owner = -1;
  std::int64_t group = -1;
  std::int64_t created = 0;  // Windows: the creation time, which the new version keeps
};

// The temporary file that becomes the new version.
struct Replacement {
  int fd = -1;       // open for writing, empty at first
  std::string path;  // beside the source, ".NAME.kvconvert-XXXXXX"; empty once renamed or removed
  int slot = -1;     // POSIX: where a signal finds it to remove it
};

// Once, before the first file: a write past the process's file-size limit then fails with EFBIG
// instead of ending the process, and a signal that ends the process (interrupt, termination,
// hang-up) first removes the temporary file being written.
void PrepareReplacing();

// On each thread but the one that called PrepareReplacing, before its first file: those signals
// are then taken by that thread only, so that the handler never interrupts a thread in the
// middle of creating, renaming or removing a temporary file, and can wait for one that is.
void KeepReplacingSignalsOff();

// Opens `name` for reading, following symbolic links (with `followLink` false, one in its last
// component is not followed but found to be of kind Link), without waiting on a FIFO or a
// device, and fills `source` with what the caller needs to decide whether it may be replaced.
// Whatever the kind of file, on success the caller closes it with CloseSource. On failure (step
// Open) nothing stays open.
ReplaceError OpenSource(const char* name, bool followLink, ReplaceSource& source);

// Descriptors close the same way on both systems.
inline void CloseSource(ReplaceSource& source) {
  if (source.fd >= 0) {
    ::close(source.fd);
  }
  source.fd = -1;
}

// Creates an empty temporary file in the source's directory, readable and writable by its owner
// only until it is committed, with a name that no other file has. From now until it is committed
// or discarded, a signal handled by PrepareReplacing removes it. One replacement at a time per
// thread, on at most MAX_REPLACING threads.
ReplaceError CreateReplacement(const ReplaceSource& source, Replacement& replacement);

// Gives the replacement the source's permission bits (and its owner and group where the process
// may set them; a set-user-ID or set-group-ID bit only with the owner or group it belongs to),
// flushes it to the disk, closes it, renames it over the source's path and flushes the directory.
// On a failure before the rename the original is untouched and the replacement stays for
// DiscardReplacement; after it (step FlushDirectory) the file is replaced. The caller closes the
// source first (CloseSource; its other fields stay), since Windows cannot rename over an open file.
ReplaceError CommitReplacement(const ReplaceSource& source, Replacement& replacement);

// Closes and removes the replacement, if there is one; never fails visibly.
void DiscardReplacement(Replacement& replacement);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_REWRITE_REPLACE_H
