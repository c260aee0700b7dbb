/*
 * Runs a window that shows a document read-only and lets library filters rewrite the selected
 * bytes. Create builds one PadState and hangs it on the window; from then on PadProc works on it
 * until WM_DESTROY frees it. A change goes to the bytes first, then Redisplay remakes the shown
 * text and its map, and selections cross between the two as byte offsets. Shortcuts caught by
 * EditProc, menu choices and the KVPAD messages end in the same functions. While a filter runs,
 * PadProc can answer host queries from the current selection.
 */
#include "kvpad_window.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kvpad_document.h"

namespace kvpad {
namespace {

constexpr wchar_t WINDOW_CLASS[] = L"KvPadWindow";
constexpr wchar_t PROGRAM[] = L"kvpad";
constexpr UINT_PTR EDIT_SUBCLASS = 1;
// Files larger than this are refused: the edit area holds the whole document as UTF-16 and a map
// from every character back to its bytes, both made anew after each change.
constexpr LONGLONG LARGEST_FILE = 16LL << 20;

// One filter run, to be taken back: the bytes it replaced at `offset` and the length it wrote.
struct UndoStep {
  // Refers to the bytes as they were right after this run, so it holds only once the later steps
  // have been taken back.
  std::size_t offset;
  std::string removed;
  std::size_t insertedLength;
};

// The window's whole state, reached through GWLP_USERDATA. entries, functions and filterTitles run
// parallel: one index names the same filter in the three of them and, added to ID_FILTER_FIRST, in
// the menu. display must match both bytes and the text in the edit control whenever a selection is
// read.
struct PadState {
  std::vector<const FilterEntry*> entries;
  std::vector<FilterFunction> functions;  // by entry; null when the library lacks the name
  bool quitOnDestroy = false;
  std::int32_t tabWidth = 4;
  bool showTabs = true;
  std::string bytes;  // the document
  DisplayText display;
  std::wstring path;
  std::vector<UndoStep> undo;
  kvhost::HostAnswers answers;
  std::wstring lastAction;
  HWND edit = nullptr;
  HWND status = nullptr;
  HFONT font = nullptr;
  std::vector<std::wstring> filterTitles;  // by entry, as the Filter menu shows them
  HFONT menuFont = nullptr;                // for the titles the system's menu font may lack
};

// Null until Create has stored the state and again once WM_DESTROY has cleared it, so the window
// procedures test it before use.
PadState* State(HWND window) {
  return reinterpret_cast<PadState*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool WantsJapanese(Language language) {
  if (language == Language::System) {
    return PRIMARYLANGID(::GetUserDefaultUILanguage()) == LANG_JAPANESE;
  }
  return language == Language::Japanese;
}

// Each byte becomes one character of the same value, which is right for ASCII alone; null gives an
// empty string. The step through unsigned char keeps bytes above 7F from being sign-extended.
std::wstring Widen(const char* ascii) {
  std::wstring wide;
  for (const char* p = ascii; p != nullptr && *p != '\0'; ++p) {
    wide.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*p)));
  }
  return wide;
}

// The entry's title in the menu: its key letter becomes the mnemonic, on the letter's first
// appearance in the title or, as Japanese menus do, in "(&X)" after it.
std::wstring MenuTitle(const FilterEntry& entry, bool japanese) {
  std::wstring title;
  if (!japanese || entry.titleJapanese == nullptr ||
      !kvhost::ToWide(entry.titleJapanese, DOCUMENT_CODE_PAGE, title)) {
    title = Widen(entry.titleEnglish != nullptr ? entry.titleEnglish : entry.functionName);
  }
  const auto upper = [](wchar_t c) { return c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c; };
  const wchar_t key = upper(static_cast<wchar_t>(entry.keyLetter));
  const bool usable = key >= L'A' && key <= L'Z';
  std::wstring item;
  bool marked = !usable;
  for (const wchar_t c : title) {
    // A lone ampersand would itself be read as a mnemonic mark. The title "Trim & sort" with key S
    // comes out as "Trim && &sort".
    if (c == L'&') {
      item += L"&&";
      continue;
    }
    if (!marked && upper(c) == key) {
      item += L'&';
      marked = true;
    }
    item += c;
  }
  if (!marked) {
    item += L"(&";
    item += key;
    item += L')';
  }
  return item;
}

// A Japanese font of the menu font's height: the system's menu font need not have Japanese
// glyphs (under Wine outside a Japanese locale it has none).
HFONT CreateMenuFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  const LONG height = ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)
                          ? metrics.lfMenuFont.lfHeight
                          : -12;
  return ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, L"IPAGothic");
}

bool IsAscii(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; });
}

// Space around an owner-drawn title: the check mark's column on the left, a margin on the right.
constexpr int MENU_MARGIN = 8;

// Measures with the font DrawTitle uses and must allow for the space DrawTitle leaves on the left,
// or long titles would be cut off.
void MeasureTitle(HWND window, const PadState& state, MEASUREITEMSTRUCT& item) {
  const auto* title = reinterpret_cast<const std::wstring*>(item.itemData);
  const HDC dc = ::GetDC(window);
  const HGDIOBJ old = ::SelectObject(dc, state.menuFont);
  RECT bounds{};
  ::DrawTextW(dc, title->c_str(), -1, &bounds, DT_CALCRECT | DT_SINGLELINE);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  item.itemWidth =
      static_cast<UINT>(bounds.right + ::GetSystemMetrics(SM_CXMENUCHECK) + 2 * MENU_MARGIN);
  const int height = bounds.bottom + 4;
  item.itemHeight = static_cast<UINT>(std::max(height, ::GetSystemMetrics(SM_CYMENU)));
}

// item.itemData is the pointer BuildMenus stored in dwItemData, so the string must still stand
// where it did then. Gray wins over the highlight for the text colour, so an unavailable filter
// looks so even while selected.
void DrawTitle(const PadState& state, const DRAWITEMSTRUCT& item) {
  const auto* title = reinterpret_cast<const std::wstring*>(item.itemData);
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const bool grayed = (item.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
  ::FillRect(item.hDC, &item.rcItem, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
  ::SetTextColor(item.hDC, ::GetSysColor(grayed     ? COLOR_GRAYTEXT
                                         : selected ? COLOR_HIGHLIGHTTEXT
                                                    : COLOR_MENUTEXT));
  ::SetBkMode(item.hDC, TRANSPARENT);
  const HGDIOBJ old = ::SelectObject(item.hDC, state.menuFont);
  RECT text = item.rcItem;
  text.left += ::GetSystemMetrics(SM_CXMENUCHECK) + MENU_MARGIN;
  ::DrawTextW(
      item.hDC, title->c_str(), -1, &text,
      DT_SINGLELINE | DT_VCENTER | ((item.itemState & ODS_NOACCEL) != 0 ? DT_HIDEPREFIX : 0));
  ::SelectObject(item.hDC, old);
}

// The order of the popups on the bar matters: Relayout finds View by its position, 2. The titles
// must be complete in state.filterTitles before this runs, because the filter items keep pointers
// to them.
HMENU BuildMenus(const PadState& state) {
  const HMENU file = ::CreatePopupMenu();
  ::AppendMenuW(file, MF_STRING, ID_FILE_OPEN, L"&Open...\tCtrl+O");
  ::AppendMenuW(file, MF_STRING, ID_FILE_SAVE_AS, L"Save &As...\tCtrl+S");
  ::AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(file, MF_STRING, ID_FILE_EXIT, L"E&xit");
  const HMENU edit = ::CreatePopupMenu();
  ::AppendMenuW(edit, MF_STRING, ID_EDIT_UNDO, L"&Undo\tCtrl+Z");
  ::AppendMenuW(edit, MF_STRING, ID_EDIT_SELECT_ALL, L"Select &All\tCtrl+A");
  const HMENU view = ::CreatePopupMenu();
  ::AppendMenuW(view, MF_STRING, ID_VIEW_TAB_2, L"Tab width &2");
  ::AppendMenuW(view, MF_STRING, ID_VIEW_TAB_4, L"Tab width &4");
  ::AppendMenuW(view, MF_STRING, ID_VIEW_TAB_8, L"Tab width &8");
  ::AppendMenuW(view, MF_SEPARATOR, 0, nullptr);
  ::AppendMenuW(view, MF_STRING, ID_VIEW_SHOW_TABS, L"Show &tabs");
  const HMENU filter = ::CreatePopupMenu();
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    const std::wstring& title = state.filterTitles[i];
    // Drawn by the window when not plain ASCII; the text stays the item's, for its mnemonic.
    MENUITEMINFOW item{};
    item.cbSize = sizeof(item);
    item.fMask = MIIM_ID | MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_DATA;
    item.fType = IsAscii(title) ? MFT_STRING : MFT_OWNERDRAW;
    item.fState = state.functions[i] == nullptr ? MFS_GRAYED : MFS_ENABLED;
    item.wID = static_cast<UINT>(ID_FILTER_FIRST + i);
    item.dwItemData = reinterpret_cast<ULONG_PTR>(&title);
    item.dwTypeData = const_cast<wchar_t*>(title.c_str());
    ::InsertMenuItemW(filter, static_cast<UINT>(i), TRUE, &item);
  }
  const HMENU bar = ::CreateMenu();
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(view), L"&View");
  ::AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(filter), L"F&ilter");
  return bar;
}

void ShowError(HWND window, const std::wstring& message) {
  ::MessageBoxW(window, message.c_str(), PROGRAM, MB_OK | MB_ICONERROR);
}

// The selection as byte offsets, both on unit boundaries.
void Selection(const PadState& state, std::size_t& start, std::size_t& end) {
  DWORD from = 0;
  DWORD to = 0;
  ::SendMessageW(state.edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                 reinterpret_cast<LPARAM>(&to));
  // The start rounds down and the end up, so a unit that is partly selected is taken whole and a
  // filter is not handed half of a double-byte character.
  start = ByteOffset(state.display, from, false);
  end = ByteOffset(state.display, to, true);
}

// Takes byte offsets; an end before the start collapses to an empty selection at the start.
// EM_SETSEL passes through EditProc, which refreshes the status line, so state.display must
// already match the control's text.
void Select(const PadState& state, std::size_t start, std::size_t end) {
  const std::size_t from = DisplayPosition(state.display, start);
  const std::size_t to = DisplayPosition(state.display, end < start ? start : end);
  ::SendMessageW(state.edit, EM_SETSEL, from, static_cast<LPARAM>(to));
  ::SendMessageW(state.edit, EM_SCROLLCARET, 0, 0);
}

// Line and column are those of the selection's start, the same place a host query is answered
// from, and the column counts from 0.
void UpdateStatus(const PadState& state) {
  std::size_t start = 0;
  std::size_t end = 0;
  Selection(state, start, end);
  const Place place =
      PlaceOf(state.bytes, state.display, start, state.tabWidth, DOCUMENT_CODE_PAGE);
  std::wstring where =
      L"Line " + std::to_wstring(place.line) + L", column " + std::to_wstring(place.column);
  if (end > start) {
    where += L", " + std::to_wstring(end - start) + L" bytes selected";
  }
  const std::wstring parts[] = {
      where, L"Tab width " + std::to_wstring(state.tabWidth),
      L"Code page " + std::to_wstring(DOCUMENT_CODE_PAGE) + L" (Shift-JIS)", state.lastAction};
  for (int i = 0; i < 4; ++i) {
    ::SendMessageW(state.status, SB_SETTEXTW, static_cast<WPARAM>(i),
                   reinterpret_cast<LPARAM>(parts[i].c_str()));
  }
}

// Shows the document anew, with the bytes from `start` to `end` selected. The shown text is only
// ever made from the bytes, so the two cannot disagree.
void Redisplay(PadState& state, std::size_t start, std::size_t end) {
  state.display =
      Display(state.bytes, DOCUMENT_CODE_PAGE, TabStyle{state.tabWidth, state.showTabs});
  // SetWindowTextW scrolls back to the top, so the first visible line is read before and restored
  // after. The text holds no NUL that could cut it short, since a NUL byte is shown as U+2400.
  const LRESULT firstLine = ::SendMessageW(state.edit, EM_GETFIRSTVISIBLELINE, 0, 0);
  ::SetWindowTextW(state.edit, state.display.text.c_str());
  ::SendMessageW(state.edit, EM_LINESCROLL, 0, firstLine);
  Select(state, start, end);
}

// Lays the tabs out again, keeping the selection.
void Relayout(HWND window, PadState& state) {
  std::size_t start = 0;
  std::size_t end = 0;
  // The selection is taken as byte offsets before the text is remade: character positions move
  // with the tab layout, the offsets do not.
  Selection(state, start, end);
  Redisplay(state, start, end);
  const HMENU view = ::GetSubMenu(::GetMenu(window), 2);
  // An id of this group is read as 300 plus its width, here and in Command, so width 4 ticks the
  // item numbered 304. Another width, such as 3, leaves the three unticked.
  for (const WORD id : {ID_VIEW_TAB_2, ID_VIEW_TAB_4, ID_VIEW_TAB_8}) {
    ::CheckMenuItem(view, id,
                    MF_BYCOMMAND | (id - 300 == state.tabWidth ? MF_CHECKED : MF_UNCHECKED));
  }
  ::CheckMenuItem(view, ID_VIEW_SHOW_TABS,
                  MF_BYCOMMAND | (state.showTabs ? MF_CHECKED : MF_UNCHECKED));
  UpdateStatus(state);
}

void SetTabWidth(HWND window, PadState& state, std::int32_t tabWidth) {
  state.tabWidth = tabWidth < 1 ? 1 : tabWidth;
  Relayout(window, state);
}

void SetTitle(HWND window, const PadState& state) {
  std::wstring title = PROGRAM;
  if (!state.path.empty()) {
    const std::size_t slash = state.path.find_last_of(L"\\/");
    title += L" - " + (slash == std::wstring::npos ? state.path : state.path.substr(slash + 1));
  }
  ::SetWindowTextW(window, title.c_str());
}

bool ReadDocument(const std::wstring& path, std::string& bytes, std::wstring& error) {
  // CreateFileW would report a folder as a mere access error. When the attributes cannot be read,
  // it is left to CreateFileW to say why.
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    error = path + L" is a folder";
    return false;
  }
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = L"Cannot open " + path + L": " + kvhost::SystemMessageWide(::GetLastError());
    return false;
  }
  LARGE_INTEGER size{};
  bool read = ::GetFileSizeEx(file, &size) != FALSE;
  DWORD code = read ? 0 : ::GetLastError();
  // Checked before anything is read or reserved; a file of exactly 16777216 bytes still opens.
  if (read && size.QuadPart > LARGEST_FILE) {
    ::CloseHandle(file);
    error = path + L" is " + std::to_wstring(size.QuadPart) +
            L" bytes; kvpad opens files of up to " + std::to_wstring(LARGEST_FILE) + L" bytes";
    return false;
  }
  std::string content;
  if (read) {
    content.reserve(static_cast<std::size_t>(size.QuadPart));
    read = kvhost::ReadToEnd(file, content, code);
  }
  ::CloseHandle(file);
  if (!read) {
    error = L"Cannot read " + path + L": " + kvhost::SystemMessageWide(code);
    return false;
  }
  // The caller's bytes change only here, after a complete read.
  bytes.swap(content);
  return true;
}

bool WriteDocument(const std::wstring& path, const std::string& bytes, std::wstring& error) {
  const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = L"Cannot create " + path + L": " + kvhost::SystemMessageWide(::GetLastError());
    return false;
  }
  DWORD code = 0;
  for (std::size_t done = 0; done < bytes.size() && code == 0;) {
    // WriteFile counts in a DWORD, so one write is held to 1 << 30 bytes; done moves by what was
    // written, which may be less than asked.
    const std::size_t chunk = bytes.size() - done < (1U << 30) ? bytes.size() - done : (1U << 30);
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data() + done, static_cast<DWORD>(chunk), &written, nullptr)) {
      code = ::GetLastError();
    }
    done += written;
  }
  if (!::CloseHandle(file) && code == 0) {
    code = ::GetLastError();
  }
  if (code != 0) {
    error = L"Cannot write " + path + L": " + kvhost::SystemMessageWide(code);
    return false;
  }
  return true;
}

// Reads into a local string, so a file that cannot be read leaves the current document, its path
// and its undo steps in place.
bool Open(HWND window, PadState& state, const std::wstring& path) {
  std::string bytes;
  std::wstring error;
  if (!ReadDocument(path, bytes, error)) {
    ShowError(window, error);
    return false;
  }
  state.bytes.swap(bytes);
  state.path = path;
  // The steps hold offsets into the document just replaced.
  state.undo.clear();
  state.lastAction.clear();
  Redisplay(state, 0, 0);
  SetTitle(window, state);
  UpdateStatus(state);
  return true;
}

bool SaveAs(HWND window, PadState& state, const std::wstring& path) {
  std::wstring error;
  if (!WriteDocument(path, state.bytes, error)) {
    ShowError(window, error);
    return false;
  }
  state.path = path;
  SetTitle(window, state);
  return true;
}

// The common dialogs for a path; empty when the user cancels.
std::wstring AskPath(HWND window, bool save) {
  wchar_t path[MAX_PATH * 4] = {};
  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = window;
  // The list needs two NULs at its end: one is written here, the literal adds the other.
  dialog.lpstrFilter = L"All files (*.*)\0*.*\0";
  dialog.lpstrFile = path;
  dialog.nMaxFile = sizeof(path) / sizeof(path[0]);
  dialog.Flags =
      OFN_EXPLORER | OFN_PATHMUSTEXIST | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? ::GetSaveFileNameW(&dialog) : ::GetOpenFileNameW(&dialog);
  return chosen ? std::wstring(path) : std::wstring();
}

// Replaces [start, end) by `text`, selects it and keeps the step for Undo.
void Replace(PadState& state, std::size_t start, std::size_t end, const std::string& text,
             bool keepUndo) {
  if (keepUndo) {
    // Must come before the replacement, while the old bytes are still there. Replacing 5 bytes at
    // 10 by 8 stores offset 10, the 5 bytes and length 8; Undo then puts the 5 bytes over the
    // range from 10 to 18.
    state.undo.push_back(UndoStep{start, state.bytes.substr(start, end - start), text.size()});
  }
  state.bytes.replace(start, end - start, text);
  Redisplay(state, start, start + text.size());
}

// Runs one filter on the selection: the selected bytes go in as a NUL-terminated string, the
// returned global block is copied and freed, and Replace puts the copy in the selection's place.
// An empty selection passes an empty string, and the result is inserted at the caret.
void ApplyFilter(HWND window, PadState& state, std::size_t index) {
  if (index >= state.entries.size() || state.functions[index] == nullptr) {
    return;
  }
  const std::wstring name = Widen(state.entries[index]->functionName);
  std::size_t start = 0;
  std::size_t end = 0;
  Selection(state, start, end);
  const std::string text = state.bytes.substr(start, end - start);
  const std::size_t nul = text.find('\0');
  if (nul != std::string::npos) {
    ShowError(window, L"The selection holds a NUL byte at offset " + std::to_wstring(start + nul) +
                          L"; the library reads a text only up to its first NUL, so " + name +
                          L" was not applied.");
    return;
  }
  state.answers.queries.clear();
  // The window goes along as the one to query: a HOST_QUERY_MESSAGE during the call is answered
  // from state, so selection, bytes and tab width must stay as they are until it returns.
  const HGLOBAL block = state.functions[index](window, text.c_str(), DOCUMENT_CODE_PAGE);
  if (block == nullptr) {
    // The library has told the user in its own box; the document stays as it was.
    state.lastAction = name + L": no result (the library could not allocate its block)";
    UpdateStatus(state);
    return;
  }
  const SIZE_T size = ::GlobalSize(block);
  const auto* data = static_cast<const char*>(::GlobalLock(block));
  if (data == nullptr) {
    ::GlobalFree(block);
    ShowError(window, name + L" returned a block that cannot be read: " +
                          kvhost::SystemMessageWide(::GetLastError()));
    return;
  }
  // GlobalSize may be larger than what was asked for, so the text ends at its NUL; the size only
  // bounds the search in a block without one. The copy is made while the block is still locked.
  const std::string result(data, ::strnlen(data, size));
  ::GlobalUnlock(block);
  ::GlobalFree(block);
  Replace(state, start, end, result, true);
  // Set after Replace, whose EM_SETSEL has already refreshed the status with the previous action;
  // hence the second refresh below.
  state.lastAction = name + L": start column " + std::to_wstring(state.answers.startColumn) +
                     L", " + std::to_wstring(text.size()) + L" bytes became " +
                     std::to_wstring(result.size());
  UpdateStatus(state);
}

void Undo(PadState& state) {
  if (state.undo.empty()) {
    return;
  }
  // The step leaves the list before Replace runs with keepUndo false, so taking back adds no step
  // of its own and the next Undo reaches the run before it.
  const UndoStep step = std::move(state.undo.back());
  state.undo.pop_back();
  Replace(state, step.offset, step.offset + step.insertedLength, step.removed, false);
  state.lastAction = L"Undone";
  UpdateStatus(state);
}

LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                          DWORD_PTR) {
  const HWND window = ::GetParent(edit);
  if (message == WM_KEYDOWN && (::GetKeyState(VK_CONTROL) & 0x8000) != 0) {
    // For a letter key WM_KEYDOWN carries the capital's code, with or without Shift. The command
    // is posted, not sent, so it runs after this message is done.
    const WORD commands[][2] = {{'O', ID_FILE_OPEN},
                                {'S', ID_FILE_SAVE_AS},
                                {'Z', ID_EDIT_UNDO},
                                {'A', ID_EDIT_SELECT_ALL}};
    for (const auto& command : commands) {
      if (wParam == command[0]) {
        ::PostMessageW(window, WM_COMMAND, command[1], 0);
        return 0;
      }
    }
  }
  // The control handles the message first; only then does its selection hold the new position that
  // UpdateStatus reads.
  const LRESULT result = ::DefSubclassProc(edit, message, wParam, lParam);
  if (State(window) == nullptr) {
    return result;
  }
  switch (message) {
    case WM_KEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    // UpdateStatus sends EM_GETSEL through this procedure again; that message must stay out of
    // this list, or the two would call each other without end.
    case EM_SETSEL:
      UpdateStatus(*State(window));
      break;
    case WM_MOUSEMOVE:
      if ((wParam & MK_LBUTTON) != 0) {
        UpdateStatus(*State(window));
      }
      break;
    default:
      break;
  }
  return result;
}

// The status bar sizes itself on WM_SIZE whatever the parameters, so it goes first; its height
// then decides what is left for the edit area.
void Layout(HWND window, const PadState& state) {
  RECT client{};
  ::GetClientRect(window, &client);
  ::SendMessageW(state.status, WM_SIZE, 0, 0);
  RECT bar{};
  ::GetWindowRect(state.status, &bar);
  const int barHeight = bar.bottom - bar.top;
  const int width = client.right - client.left;
  ::MoveWindow(state.edit, 0, 0, width, client.bottom - barHeight, TRUE);
  // Right edges, not widths: 300, 400 and 600 in a window 1000 wide, with the last part running to
  // the border.
  const int edges[] = {width * 30 / 100, width * 40 / 100, width * 60 / 100, -1};
  ::SendMessageW(state.status, SB_SETPARTS, 4, reinterpret_cast<LPARAM>(edges));
}

struct CreateParams {
  const kvhost::FilterLibrary* library;
  PadOptions options;
};

// Builds the state, then the controls and menu, then hands the state to the window. False makes
// PadProc return -1, which has Windows destroy the window; the unique_ptr still owns the state at
// that point, so it is freed here.
bool Create(HWND window, const CreateParams& params) {
  auto state = std::make_unique<PadState>();
  state->entries = kvhost::FilterEntries(*params.library);
  for (const FilterEntry* entry : state->entries) {
    state->functions.push_back(entry->functionName != nullptr
                                   ? kvhost::FindFilter(*params.library, entry->functionName)
                                   : nullptr);
  }
  state->quitOnDestroy = params.options.quitOnDestroy;
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  // Read-only, because text typed here would bypass state.bytes; ES_NOHIDESEL keeps the selection
  // visible while another window has the focus. The size comes later, from Layout.
  state->edit = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"",
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE |
                                      ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_NOHIDESEL | ES_READONLY,
                                  0, 0, 0, 0, window,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_EDIT_AREA)),
                                  instance, nullptr);
  state->status = ::CreateWindowExW(
      0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, window,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(ID_STATUS_BAR)), instance, nullptr);
  if (state->edit == nullptr || state->status == nullptr) {
    return false;
  }
  // Fixed pitch, a double-byte character two cells wide: the screen's columns are the engine's.
  state->font = ::CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, SHIFTJIS_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              FIXED_PITCH | FF_MODERN, L"IPAGothic");
  ::SendMessageW(state->edit, WM_SETFONT, reinterpret_cast<WPARAM>(state->font), FALSE);
  ::SendMessageW(state->edit, EM_SETLIMITTEXT, 0, 0);
  ::SetWindowSubclass(state->edit, EditProc, EDIT_SUBCLASS, 0);
  const bool japanese = WantsJapanese(params.options.language);
  // The titles all go in before BuildMenus takes their addresses; a later push_back could move the
  // strings.
  for (const FilterEntry* entry : state->entries) {
    state->filterTitles.push_back(MenuTitle(*entry, japanese));
  }
  state->menuFont = CreateMenuFont();
  ::SetMenu(window, BuildMenus(*state));
  ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state.get()));
  // The window owns the state from here on, and WM_DESTROY deletes it.
  PadState& owned = *state.release();
  owned.showTabs = params.options.showTabs;
  // SetTabWidth reads the selection before it remakes the display, and ByteOffset needs a map with
  // at least its end entry. For the empty document the tab style makes no difference.
  owned.display = Display(owned.bytes, DOCUMENT_CODE_PAGE, TabStyle{1, false});
  Layout(window, owned);
  SetTabWidth(window, owned, params.options.tabWidth);
  SetTitle(window, owned);
  return true;
}

void Command(HWND window, PadState& state, WORD id) {
  switch (id) {
    case ID_FILE_OPEN: {
      const std::wstring path = AskPath(window, false);
      if (!path.empty()) {
        Open(window, state, path);
      }
      break;
    }
    case ID_FILE_SAVE_AS: {
      const std::wstring path = AskPath(window, true);
      if (!path.empty()) {
        SaveAs(window, state, path);
      }
      break;
    }
    // DestroyWindow runs WM_DESTROY before it returns and so deletes state, which must not be
    // touched afterwards.
    case ID_FILE_EXIT:
      ::DestroyWindow(window);
      break;
    case ID_EDIT_UNDO:
      Undo(state);
      break;
    case ID_EDIT_SELECT_ALL:
      Select(state, 0, state.bytes.size());
      break;
    case ID_VIEW_TAB_2:
    case ID_VIEW_TAB_4:
    case ID_VIEW_TAB_8:
      SetTabWidth(window, state, id - 300);
      break;
    case ID_VIEW_SHOW_TABS:
      state.showTabs = !state.showTabs;
      Relayout(window, state);
      break;
    default:
      if (id >= ID_FILTER_FIRST) {
        ApplyFilter(window, state, id - ID_FILTER_FIRST);
      }
      break;
  }
}

LRESULT CALLBACK PadProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    return Create(window, *static_cast<const CreateParams*>(create->lpCreateParams)) ? 0 : -1;
  }
  PadState* state = State(window);
  // Messages that come before WM_CREATE or after WM_DESTROY have no state to work on.
  if (state == nullptr) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  switch (message) {
    case HOST_QUERY_MESSAGE: {
      std::size_t start = 0;
      std::size_t end = 0;
      Selection(*state, start, end);
      const Place place =
          PlaceOf(state->bytes, state->display, start, state->tabWidth, DOCUMENT_CODE_PAGE);
      state->answers.tabWidth = state->tabWidth;
      state->answers.startColumn = StartColumnAnswer(place.column, state->tabWidth);
      return kvhost::AnswerHostQuery(state->answers, wParam);
    }
    case WM_COMMAND:
      // The notification code in the high word is dropped, so messages from the edit control reach
      // Command as well; the controls' ids must not match a command.
      Command(window, *state, LOWORD(wParam));
      return 0;
    case WM_INITMENUPOPUP:
      ::EnableMenuItem(::GetMenu(window), ID_EDIT_UNDO,
                       MF_BYCOMMAND | (state->undo.empty() ? MF_GRAYED : MF_ENABLED));
      return 0;
    case WM_SIZE:
      Layout(window, *state);
      return 0;
    case WM_SETFOCUS:
      ::SetFocus(state->edit);
      return 0;
    case WM_MEASUREITEM: {
      auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
      if (item.CtlType != ODT_MENU) {
        break;
      }
      MeasureTitle(window, *state, item);
      return TRUE;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.CtlType != ODT_MENU) {
        break;
      }
      DrawTitle(*state, item);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      // The edit area is read-only, yet it is the document: paint it like one.
      if (reinterpret_cast<HWND>(lParam) == state->edit) {
        // A read-only edit control asks for its colours with WM_CTLCOLORSTATIC, not
        // WM_CTLCOLOREDIT. The brush returned is the system's and is not to be deleted.
        const auto dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_WINDOW));
      }
      break;
    case KVPAD_OPEN:
      return Open(window, *state, reinterpret_cast<const wchar_t*>(lParam)) ? TRUE : FALSE;
    case KVPAD_SAVE_AS:
      return SaveAs(window, *state, reinterpret_cast<const wchar_t*>(lParam)) ? TRUE : FALSE;
    case KVPAD_SELECT_BYTES:
      Select(*state, static_cast<std::size_t>(wParam), static_cast<std::size_t>(lParam));
      UpdateStatus(*state);
      return 0;
    case KVPAD_GET_SELECTION:
      Selection(*state, *reinterpret_cast<std::size_t*>(wParam),
                *reinterpret_cast<std::size_t*>(lParam));
      return 0;
    // With lParam 0 this only tells the size. Otherwise at most wParam bytes are copied, without a
    // closing NUL, and the full size still comes back: a buffer of 4 for a document of 10 gets 4
    // bytes and the answer 10.
    case KVPAD_GET_DOCUMENT:
      if (lParam != 0) {
        const std::size_t n = wParam < state->bytes.size() ? wParam : state->bytes.size();
        std::memcpy(reinterpret_cast<char*>(lParam), state->bytes.data(), n);
      }
      return static_cast<LRESULT>(state->bytes.size());
    case KVPAD_SET_TAB_WIDTH:
      // wParam is unsigned and may exceed the signed width, so it is capped here; SetTabWidth
      // raises 0 to 1.
      SetTabWidth(window, *state,
                  wParam > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(wParam));
      return 0;
    // The subclass and the pointer go first, so that messages still to come, as when the children
    // are destroyed, do not reach a deleted state. quitOnDestroy is copied out for the same
    // reason.
    case WM_DESTROY: {
      ::RemoveWindowSubclass(state->edit, EditProc, EDIT_SUBCLASS);
      ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      const bool quit = state->quitOnDestroy;
      ::DeleteObject(state->font);
      ::DeleteObject(state->menuFont);
      delete state;
      if (quit) {
        ::PostQuitMessage(0);
      }
      return 0;
    }
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// Returns null when the window cannot be made, and otherwise a window not yet shown. The library
// must stay loaded as long as the window lives, because PadState keeps its function pointers.
HWND CreatePadWindow(const kvhost::FilterLibrary& library, const PadOptions& options) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
  ::InitCommonControlsEx(&controls);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = PadProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = WINDOW_CLASS;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when already registered
  // May live on the stack: WM_CREATE is handled before CreateWindowExW returns, and Create copies
  // what it needs.
  CreateParams params{&library, options};
  return ::CreateWindowExW(0, WINDOW_CLASS, PROGRAM, WS_OVERLAPPEDWINDOW, options.x, options.y,
                           options.width, options.height, nullptr, nullptr, instance, &params);
}

}  // namespace kvpad
