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

// A hidden top-level window of the calling thread that answers HOST_QUERY_MESSAGE from `answers`,
// which must outlive it. Returns null on failure.
HWND CreateHostWindow(HostAnswers& answers);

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

// Code page text to UTF-8, for showing titles on a console.
std::string ToUtf8(const char* text, UINT codePage);

}  // namespace kvhost

#endif  // KVFILTER_HOST_HOST_H
