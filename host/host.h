// The editor's side of the filter interface: loading the library, walking its table, and a window
// that answers the library's queries. Used by the stand-in editor and by the library's tests.
#ifndef KVFILTER_HOST_HOST_H
#define KVFILTER_HOST_HOST_H

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter_api.h"

namespace kvhost {

// What the window answers, and the queries it was sent, in order. One per window.
struct HostAnswers {
  std::int32_t tabWidth = 4;
  std::int32_t startColumn = 0;
  std::vector<WPARAM> queries;
};

// The answer to one HOST_QUERY_MESSAGE (wParam `query`) from `answers`, recorded in its list of
// queries: the one reply of every window that plays the editor.
LRESULT AnswerHostQuery(HostAnswers& answers, WPARAM query);

// A hidden top-level window of the calling thread that answers HOST_QUERY_MESSAGE from `answers`,
// which must outlive it. Returns null on failure.
HWND CreateHostWindow(HostAnswers& answers);

// IsDBCSLeadByteEx as the engine's lead-byte predicate.
bool IsLeadByteSystem(std::uint16_t codePage, std::uint8_t byte);

struct FilterLibrary {
  HMODULE module = nullptr;
  const FilterEntry* table = nullptr;
  DWORD version = 0;
};

// Loads the library and reads its table and version; on failure `error` says why.
bool LoadFilterLibrary(const std::string& path, FilterLibrary& library, std::string& error);

// The entries up to the zeroed terminator (at most 256, in case it is missing).
std::vector<const FilterEntry*> FilterEntries(const FilterLibrary& library);

// The function of the entry whose functionName is `name`, or null.
FilterFunction FindFilter(const FilterLibrary& library, const std::string& name);

// GetProcAddress typed as the function it finds (through void(*)(), the generic function type).
template <class Function>
Function ProcAddress(HMODULE module, const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// KvFilter.kvf in the folder of the running program.
std::string DefaultLibraryPath();

// Code page text to UTF-16; false, `wide` untouched, when the text does not convert.
bool ToWide(const char* text, UINT codePage, std::wstring& wide);

// Code page text to UTF-8, for showing titles on a console.
std::string ToUtf8(const char* text, UINT codePage);

// The system's description of an error code, with the code: "Access denied (error 5)".
std::wstring SystemMessageWide(DWORD error);
std::string SystemMessage(DWORD error);  // the same in the ANSI code page

// Appends everything `file` still holds to `bytes`, with no translation; the end of a pipe is an
// end like any other. False, with the system's error code, when a read fails.
bool ReadToEnd(HANDLE file, std::string& bytes, DWORD& error);

}  // namespace kvhost

#endif  // KVFILTER_HOST_HOST_H
