// kvconvert.exe's start: the command line comes in as UTF-16 (-municode) and goes on to the
// portable program in UTF-8, so that a name in any script survives whatever the ANSI code page;
// the standard streams carry bytes, not text.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>
#include <vector>

#include "program_win32.h"
#include "system/win32.h"

// MinGW-w64's start-up code would expand wildcards in every argument, option values and the
// mode included; kvconvert.exe expands only its FILE operands (ExpandWildcards).
extern "C" {
int _dowildcard = 0;
}

int wmain(int argc, wchar_t** argv) {
  // CR LF stays CR LF and Ctrl-Z is an ordinary byte; messages end their lines as on POSIX.
  (void)::_setmode(::_fileno(stdin), _O_BINARY);
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
  (void)::_setmode(::_fileno(stderr), _O_BINARY);
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) {
    arguments.push_back(kvconvert::Narrow(argv[i]));
  }
  std::vector<char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    pointers.push_back(argument.data());
  }
  pointers.push_back(nullptr);
  return kvconvert::Main(argc, pointers.data());
}
