// kvconvert.exe's side of the system: the portable program works on UTF-8 arguments, names and
// messages; Windows speaks UTF-16, leaves wildcards to the program and has consoles that want
// UTF-16 text. Built only for Windows.
#ifndef KVFILTER_CLI_SYSTEM_WIN32_H
#define KVFILTER_CLI_SYSTEM_WIN32_H

#include <string>
#include <vector>

namespace kvconvert {

// The errno value that says most nearly what the system's error code (a DWORD) does.
int ErrnoOf(unsigned long error);

// UTF-8 to UTF-16 and back; what does not convert becomes U+FFFD.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

// The FILE operands with each `*` and `?` in a name's last component replaced by the names
// that match it, in sorted order, with the directory part kept as it was written. A pattern
// that matches nothing stays as it is, so that opening it reports that there is no such file.
std::vector<std::string> ExpandWildcards(char* const* names, int count);

// The system's handle (a HANDLE) of the C runtime's descriptor `fd`.
void* HandleOf(int fd);

// Opens the file of the UTF-8 name `name` for reading, in binary mode. -1 with errno set when it
// cannot: EISDIR for a folder, ENOENT for a pattern that matched nothing.
int OpenInput(const char* name);

// Writes UTF-8 text to the console that the descriptor `fd` is, as UTF-16, which a console shows
// in any script whatever its code page (the bytes would be read in that code page). False, with
// nothing written, when `fd` is no console: the caller writes the bytes.
bool WriteConsoleText(int fd, const std::string& text);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_SYSTEM_WIN32_H
