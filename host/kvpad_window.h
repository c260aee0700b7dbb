// kvpad's main window: a read-only view of a byte document in an edit area, File, Edit, View and
// Filter menus, and a status bar. It answers the library's HOST_QUERY_MESSAGE itself, from the
// current selection. Everything it does can be asked for by message, so tests and scripts drive
// the same window a person uses.
#ifndef KVFILTER_HOST_KVPAD_WINDOW_H
#define KVFILTER_HOST_KVPAD_WINDOW_H

#include <windows.h>

#include <cstdint>

#include "host.h"

namespace kvpad {

// Code page of every document: the one the library's Japanese titles are in.
constexpr std::uint16_t DOCUMENT_CODE_PAGE = 932;

enum class Language : std::uint8_t { System, English, Japanese };

struct PadOptions {
  std::int32_t tabWidth = 4;
  Language language = Language::System;  // of the Filter menu's titles
  bool showTabs = true;                  // a mark in each tab's first cell
  bool quitOnDestroy = false;            // end the thread's message loop when the window goes
  int x = CW_USEDEFAULT;
  int y = CW_USEDEFAULT;
  int width = 960;
  int height = 600;
};

// Menu commands, sent as WM_COMMAND; the Filter menu's items are FILTER_FIRST + table index.
constexpr WORD ID_FILE_OPEN = 100;
constexpr WORD ID_FILE_SAVE_AS = 101;
constexpr WORD ID_FILE_EXIT = 102;
constexpr WORD ID_EDIT_UNDO = 200;
constexpr WORD ID_EDIT_SELECT_ALL = 201;
constexpr WORD ID_VIEW_TAB_2 = 302;
constexpr WORD ID_VIEW_TAB_4 = 304;
constexpr WORD ID_VIEW_TAB_8 = 308;
constexpr WORD ID_VIEW_SHOW_TABS = 310;
constexpr WORD ID_FILTER_FIRST = 400;

// What the dialogs and the mouse do, without them. Paths and buffers are the caller's and need
// to live only for the call (the messages are for the window's own process).
constexpr UINT KVPAD_OPEN = WM_APP + 1;           // lParam: const wchar_t* path; TRUE when opened
constexpr UINT KVPAD_SAVE_AS = WM_APP + 2;        // lParam: const wchar_t* path; TRUE when written
constexpr UINT KVPAD_SELECT_BYTES = WM_APP + 3;   // wParam, lParam: byte offsets start and end
constexpr UINT KVPAD_GET_SELECTION = WM_APP + 4;  // wParam, lParam: std::size_t* start and end
constexpr UINT KVPAD_GET_DOCUMENT = WM_APP + 5;   // wParam: size, lParam: char* buffer or null;
                                                  // copies up to size bytes, returns the length
constexpr UINT KVPAD_SET_TAB_WIDTH = WM_APP + 6;  // wParam: tab width, any value from 1

// The main window over `library`, which must outlive it; null on failure. The window's class
// is registered on first use. Its parts are found with GetDlgItem: the edit area and the status
// bar.
constexpr int ID_EDIT_AREA = 1;
constexpr int ID_STATUS_BAR = 2;
HWND CreatePadWindow(const kvhost::FilterLibrary& library, const PadOptions& options);

}  // namespace kvpad

#endif  // KVFILTER_HOST_KVPAD_WINDOW_H
