// Opening a file to read it, as an operand or as one met in a directory walk.
#ifndef KVFILTER_CLI_STREAM_INPUT_H
#define KVFILTER_CLI_STREAM_INPUT_H

namespace kvconvert {

// Opens the file `name` for reading (on Windows by its UTF-16 name, in binary mode). With
// `walked`, a file met in a directory walk: a symbolic link there is not followed (ELOOP), and
// anything but a regular file is not opened (EINVAL). -1 with errno set when it cannot be.
int OpenForReading(const char* name, bool walked);

// git's test for a binary file: a NUL byte among its first 8,000 bytes. Reads them from the
// start of the regular file `fd` and goes back there. 0, or the errno value of a failed read.
int TestBinary(int fd, bool& binary);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_STREAM_INPUT_H
