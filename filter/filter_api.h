// The library as the editor sees it: the filter table, the interface version, the three filter
// functions and the query message they send to the editor's window.
#ifndef KVFILTER_FILTER_FILTER_API_H
#define KVFILTER_FILTER_FILTER_API_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "version.h"

extern "C" {

// One entry of the filter table; the editor reads it by this exact layout.
struct FilterEntry {
  std::uint32_t entrySize;  // 40; 0 ends the table
  std::uint32_t reserved0;
  const char* functionName;   // exported filter function, ASCII
  const char* titleJapanese;  // code page 932
  const char* titleEnglish;   // ASCII
  std::uint8_t keyLetter;
  std::uint8_t flagByte1;
  std::uint8_t flagByte2;
  std::uint8_t reserved1[5];
};

static_assert(sizeof(FilterEntry) == 40, "the editor reads 40-byte entries");
static_assert(offsetof(FilterEntry, entrySize) == 0);
static_assert(offsetof(FilterEntry, reserved0) == 4);
static_assert(offsetof(FilterEntry, functionName) == 8);
static_assert(offsetof(FilterEntry, titleJapanese) == 16);
static_assert(offsetof(FilterEntry, titleEnglish) == 24);
static_assert(offsetof(FilterEntry, keyLetter) == 32);
static_assert(offsetof(FilterEntry, flagByte1) == 33);
static_assert(offsetof(FilterEntry, flagByte2) == 34);
static_assert(offsetof(FilterEntry, reserved1) == 35);

// Sent to the editor's window with SendMessageA; the answer is in the low 32 bits, signed.
constexpr UINT HOST_QUERY_MESSAGE = WM_USER + 181;  // 1205
constexpr WPARAM HOST_QUERY_TABWIDTH = 0;
constexpr WPARAM HOST_QUERY_STARTCOLUMN = 1;
static_assert(HOST_QUERY_MESSAGE == 1205);

using FilterFunction = HGLOBAL (*)(HWND window, const char* text, UINT codePage);

// The table: three filters and a zeroed terminator; the same address on every call.
FilterEntry* EnumKorvanelFilter();

// 0x00010001: interface 1.1.
DWORD KorvanelFilterGetVersion();

// Each asks the editor for the tab width, allocates the result block (GMEM_MOVEABLE), asks for
// the start column and converts into the block. The editor owns the returned block; a null
// handle means the block could not be allocated (the user has been told in a message box).
// The text is read only; a null text is taken as an empty one. Only the low 16 bits of
// codePage are used.
HGLOBAL ToSpace(HWND window, const char* text, UINT codePage);
HGLOBAL ToTab(HWND window, const char* text, UINT codePage);
HGLOBAL ToTabStrict(HWND window, const char* text, UINT codePage);

}  // extern "C"

#endif  // KVFILTER_FILTER_FILTER_API_H
