#include <cstdint>

#include "engine/convert.h"
#include "filter_api.h"

namespace {

enum class Conversion { Expand, Compress, CompressStrict };

// Reported when the size of the result block does not even fit in 32 bits: no request is made,
// and the size field shows the largest value it can hold.
constexpr DWORD ERROR_CODE_SIZE_OVERFLOW = ERROR_ARITHMETIC_OVERFLOW;

bool IsLeadByteSystem(std::uint16_t codePage, std::uint8_t byte) {
  return ::IsDBCSLeadByteEx(codePage, byte) != FALSE;
}

std::int32_t QueryHost(HWND window, WPARAM query) {
  const LRESULT answer = ::SendMessageA(window, HOST_QUERY_MESSAGE, query, 0);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(answer)));
}

void ReportNoMemory(HWND window, std::uint32_t size, DWORD errorCode) {
  char message[256];
  ::wsprintfA(message, "KvFilter.kvf: Not enough memory, size=%u error-code=%u", size, errorCode);
  ::MessageBoxA(window, message, nullptr, MB_OK | MB_ICONERROR);
}

// Sizes are 32-bit for the editor: one from 2^31 up is handed over as a negative 32-bit value
// widened to SIZE_T, which the system refuses; one from 2^32 up would wrap to a small block, so
// it is refused without asking.
HGLOBAL AllocResult(std::uint64_t size, HWND window) {
  if (size > UINT32_MAX) {
    ReportNoMemory(window, UINT32_MAX, ERROR_CODE_SIZE_OVERFLOW);
    return nullptr;
  }
  const auto size32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(size));
  const HGLOBAL block =
      ::GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(static_cast<std::intptr_t>(size32)));
  if (block == nullptr) {
    const DWORD errorCode = ::GetLastError();
    ReportNoMemory(window, static_cast<std::uint32_t>(size), errorCode);
  }
  return block;
}

HGLOBAL RunFilter(HWND window, const char* text, UINT codePageArgument, Conversion conversion) {
  const std::int32_t tabWidth = QueryHost(window, HOST_QUERY_TABWIDTH);
  if (text == nullptr) {
    text = "";
  }
  // Measured once, by the engine's vector search (several times faster than lstrlenA),
  // for the result's size; the conversion is then given the length and searches no more.
  const kvfilter::TextMeasure measure = kvfilter::MeasureExpansion(text, tabWidth);
  const std::uint64_t size =
      conversion == Conversion::Expand ? measure.expandedSize : measure.length + 1;
  const HGLOBAL block = AllocResult(size, window);
  if (block == nullptr) {
    return nullptr;
  }
  auto* output = static_cast<char*>(::GlobalLock(block));
  if (output == nullptr) {
    ::GlobalFree(block);
    return nullptr;
  }
  const std::int32_t startColumn = QueryHost(window, HOST_QUERY_STARTCOLUMN);
  const auto codePage = static_cast<std::uint16_t>(codePageArgument & 0xFFFFU);
  const auto length = static_cast<std::size_t>(measure.length);
  if (conversion == Conversion::Expand) {
    kvfilter::ExpandTabsOfLength(text, length, tabWidth, startColumn, codePage, IsLeadByteSystem,
                                 output);
  } else {
    const bool strict = conversion == Conversion::CompressStrict;
    kvfilter::CompressSpacesOfLength(text, length, tabWidth, startColumn, codePage,
                                     IsLeadByteSystem, strict, strict, output);
  }
  ::GlobalUnlock(block);
  return block;
}

}  // namespace

extern "C" HGLOBAL ToSpace(HWND window, const char* text, UINT codePage) {
  return RunFilter(window, text, codePage, Conversion::Expand);
}

extern "C" HGLOBAL ToTab(HWND window, const char* text, UINT codePage) {
  return RunFilter(window, text, codePage, Conversion::Compress);
}

extern "C" HGLOBAL ToTabStrict(HWND window, const char* text, UINT codePage) {
  return RunFilter(window, text, codePage, Conversion::CompressStrict);
}
