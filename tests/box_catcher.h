// The message boxes of the calling thread, caught as they open and closed at once with OK, so
// that no test waits on one: their text, caption and owner. Windows tests only.
#ifndef KVFILTER_TESTS_BOX_CATCHER_H
#define KVFILTER_TESTS_BOX_CATCHER_H

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace kvtest {

struct CaughtBox {
  std::string text;
  std::string caption;
  HWND owner;
};

inline thread_local std::vector<CaughtBox>* caughtBoxes = nullptr;
inline thread_local HHOOK boxHook = nullptr;

inline LRESULT CALLBACK CatchBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_ACTIVATE && caughtBoxes != nullptr) {
    const auto box = reinterpret_cast<HWND>(wParam);
    char buffer[1024] = {};
    ::GetClassNameA(box, buffer, sizeof buffer);
    if (std::strcmp(buffer, "#32770") == 0) {  // a dialog, not the owner coming back to front
      CaughtBox caught{{}, {}, ::GetWindow(box, GW_OWNER)};
      ::GetDlgItemTextA(box, 0xFFFF, buffer, sizeof buffer);  // the box's static text
      caught.text = buffer;
      ::GetWindowTextA(box, buffer, sizeof buffer);
      caught.caption = buffer;
      caughtBoxes->push_back(caught);
      ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
  }
  return ::CallNextHookEx(boxHook, code, wParam, lParam);
}

// Catches the thread's boxes into `into` until StopCatchingBoxes; false if the hook failed.
inline bool StartCatchingBoxes(std::vector<CaughtBox>& into) {
  caughtBoxes = &into;
  boxHook = ::SetWindowsHookExA(WH_CBT, CatchBox, nullptr, ::GetCurrentThreadId());
  return boxHook != nullptr;
}

inline void StopCatchingBoxes() {
  ::UnhookWindowsHookEx(boxHook);
  boxHook = nullptr;
  caughtBoxes = nullptr;
}

}  // namespace kvtest

#endif  // KVFILTER_TESTS_BOX_CATCHER_H
