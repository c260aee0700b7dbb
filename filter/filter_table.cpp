#include "filter_api.h"

namespace {

// Titles in Shift-JIS: only the Japanese words are double-byte.
constexpr char TITLE_TO_SPACE_JA[] =
    "TAB -> \x8B\xF3\x94\x92(\x83N\x83H\x81[\x83g\x96\xB3\x8E\x8B)";  // TAB -> 空白(クォート無視)
constexpr char TITLE_TO_TAB_JA[] =
    "\x8B\xF3\x94\x92 -> TAB(\x83N\x83H\x81[\x83g\x96\xB3\x8E\x8B)";  // 空白 -> TAB(クォート無視)
constexpr char TITLE_TO_TAB_STRICT_JA[] =
    "\x8B\xF3\x94\x92 -> TAB(\x8C\xB5\x96\xA7)";  // 空白 -> TAB(厳密)

// Writable storage, as the editor expects; the library itself never changes it.
// clang-format off
FilterEntry FilterTable[] = {
    {sizeof(FilterEntry), 0, "ToSpace", TITLE_TO_SPACE_JA, "Tab -> Space(ignore quote)", 'S', 0, 1,
     {}},
    {sizeof(FilterEntry), 0, "ToTab", TITLE_TO_TAB_JA, "Space -> Tab(ignore quote)", 'T', 0, 1,
     {}},
    {sizeof(FilterEntry), 0, "ToTabStrict", TITLE_TO_TAB_STRICT_JA, "Space -> Tab(strict)", 'T', 0,
     1, {}},
    {0, 0, nullptr, nullptr, nullptr, 0, 0, 0, {}},
};
// clang-format on

}  // namespace

extern "C" FilterEntry* EnumKorvanelFilter() { return FilterTable; }

extern "C" DWORD KorvanelFilterGetVersion() { return KVFILTER_INTERFACE_VERSION; }

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
