// What kvconvert.exe's command-line tests need from Windows itself:
//   win_probe acp                    prints the ANSI code page
//   win_probe hold FILE [delete]     holds FILE open as another program would, sharing reading
//                                    (and deletion with "delete"), prints "held" and waits until
//                                    its standard input ends
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wcscmp(argv[1], L"acp") == 0) {
    (void)std::printf("%u\n", ::GetACP());
    return 0;
  }
  const bool hold = argc >= 3 && std::wcscmp(argv[1], L"hold") == 0;
  const bool shareDelete = argc == 4 && std::wcscmp(argv[3], L"delete") == 0;
  if (!hold || (argc == 4 && !shareDelete) || argc > 4) {
    (void)std::fputs("usage: win_probe acp | win_probe hold FILE [delete]\n", stderr);
    return 2;
  }
  const DWORD share = FILE_SHARE_READ | (shareDelete ? FILE_SHARE_DELETE : 0U);
  const HANDLE file =
      ::CreateFileW(argv[2], GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    (void)std::fprintf(stderr, "win_probe: cannot open the file: error %lu\n", ::GetLastError());
    return 1;
  }
  (void)std::puts("held");
  (void)std::fflush(stdout);
  char byte = 0;
  DWORD got = 0;
  while (::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got > 0) {
  }
  ::CloseHandle(file);
  return 0;
}
