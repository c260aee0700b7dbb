// kvconvert.exe's start: wmain (main_win32.cpp) hands the portable program its arguments in
// UTF-8, and the program asks for getopt_long's messages in GNU's words. Built only for Windows.
#ifndef KVFILTER_CLI_PROGRAM_WIN32_H
#define KVFILTER_CLI_PROGRAM_WIN32_H

#include <getopt.h>

#include <string>

namespace kvconvert {

// The portable program (kvconvert.cpp), started by wmain with the arguments in UTF-8.
int Main(int argc, char** argv);

// What getopt_long found wrong in `argv`, in the words of GNU's getopt_long (MinGW-w64's says
// it as BSD does), without the program's name; it is told to say nothing itself (opterr = 0).
std::string OptionError(int argc, char* const* argv, const char* shortOptions,
                        const option* longOptions);

}  // namespace kvconvert

#endif  // KVFILTER_CLI_PROGRAM_WIN32_H
