// Opening a file to read it, as an operand or as one met in a directory walk.
#ifndef KVFILTER_CLI_STREAM_INPUT_H
#define KVFILTER_CLI_STREAM_INPUT_H

#include <cstddef>
#include <string>
#include <string_view>

namespace kvconvert {

// Opens the file `name` for reading (on Windows by its UTF-16 name, in binary mode). With
// `walked`, a file met in a directory walk: a symbolic link there is not followed (ELOOP), and
// anything but a regular file is not opened (EINVAL). -1 with errno set when it cannot be.
int OpenForReading(const char* name, bool walked);

// git's test for a binary file: a NUL byte among its first 8,000 bytes. Reads them from the
// start of the regular file `fd` and goes back there. 0, or the errno value of a failed read.
int TestBinary(int fd, bool& binary);

// git's test on a text already read: a NUL byte among its first 8,000 bytes.
bool LooksBinary(std::string_view text);

// The most that ReadWhole takes: the modes that fix a file as a whole hold it in memory.
constexpr std::size_t MAX_WHOLE_SIZE = std::size_t{1} << 30;

// Reads `fd` from where it is to its end into `text`. 0, EFBIG when it holds more than
// MAX_WHOLE_SIZE bytes, or the errno value of a failed read.
int ReadWhole(int fd, std::string& text);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_STREAM_INPUT_H
