// A stand-in for git.exe where there is none (under Wine): it answers the two questions the file
// listing asks, from a fixed list, once it has checked that its arguments came through the
// command line as they were sent and that its environment names no other repository.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Unsorted, with a name twice, one gone from the disk, a repository inside and a submodule's
// folder, as git prints them: UTF-8, '/' between components.
constexpr char LISTING[] =
    "z.txt\0a-b/x\0a/b\0"
    "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e/\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab.txt\0"
    "z.txt\0gone.txt\0nested/\0sub\0";

int Fatal(const std::wstring& message) {
  std::fwprintf(stderr, L"fatal: %ls\n", message.c_str());
  return 128;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
  if (argc < 3 || std::wcscmp(argv[1], L"-C") != 0) {
    return Fatal(L"expected -C DIR");
  }
  const DWORD attributes = ::GetFileAttributesW(argv[2]);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return Fatal(L"cannot change to '" + std::wstring(argv[2]) + L"': No such file or directory");
  }
  if (::GetEnvironmentVariableW(L"GIT_DIR", nullptr, 0) != 0) {
    return Fatal(L"GIT_DIR was passed on");
  }
  wchar_t locale[8] = {};
  if (::GetEnvironmentVariableW(L"LC_ALL", locale, 8) != 1 || locale[0] != L'C') {
    return Fatal(L"LC_ALL is not C");
  }
  const std::vector<std::wstring> command(argv + 3, argv + argc);
  if (command == std::vector<std::wstring>{L"rev-parse", L"--is-inside-work-tree"}) {
    std::fputs("true\n", stdout);
    return 0;
  }
  if (command == std::vector<std::wstring>{L"ls-files", L"-z", L"--cached", L"--others",
                                           L"--exclude-standard"}) {
    std::fwrite(LISTING, 1, sizeof LISTING - 1, stdout);
    return 0;
  }
  return Fatal(L"unexpected arguments");
}
