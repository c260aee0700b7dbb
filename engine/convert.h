// Tab/space conversions that keep every character in its display column, with double-byte
// characters and four-byte character escapes counted right: on NUL-terminated byte strings (the
// editor's text, which a NUL ends) and, resumable, on blocks of bytes of a known length, where a
// NUL is a byte like any other.
//
// Everything here is pure: each function reads only its arguments, writes only into the buffer it
// is given, and reads no text byte outside the text: a NUL-terminated string's bytes up to its
// first NUL, a block's [text, text + length). (Only the NUL search of the NUL-terminated functions
// loads 16 bytes at a time and may touch bytes just after the NUL, but never outside a memory page
// that holds a byte of the text, so such a load can never fault; what they hold is ignored.)
// No function allocates or throws. The fastest path this CPU runs (AVX2, else SSE2, else one
// unit at a time) is chosen once, on first use; every path gives the same bytes.
//
// Out-of-range arguments, decided once for all conversions and the size functions:
// - A tab width below 1 is treated as 1: a tab always moves at least one column and no division
//   by zero can happen. `ExpandedSize` counts a tab at that same width.
// - A start column below 0 is reduced to its floored remainder by the tab width (start column -1
//   at tab width 4 behaves as column 3), so the first tab stop is still 1..w columns away.
// - Columns are kept as their remainder by the tab width, so no line is ever too long and no
//   column arithmetic can overflow.
#ifndef KVFILTER_ENGINE_CONVERT_H
#define KVFILTER_ENGINE_CONVERT_H

#include <cstddef>
#include <cstdint>

namespace kvfilter {

// Whether `byte` is the first byte of a double-byte character in `codePage`. On Windows this is
// `IsDBCSLeadByteEx`; elsewhere `IsLeadBytePortable`. A null predicate means "no double-byte
// characters". The engine asks it only about bytes 0x80 to 0xFF, once each per call.
using LeadBytePredicate = bool (*)(std::uint16_t codePage, std::uint8_t byte);

// Answers as `IsDBCSLeadByteEx` does for the code pages the editor uses: 932 (Shift-JIS) has lead
// bytes 0x81-0x9F and 0xE0-0xFC; 936, 949 and 950 have 0x81-0xFE; every other code page has none.
bool IsLeadBytePortable(std::uint16_t codePage, std::uint8_t byte) noexcept;

// The four-byte character escape: 1A, then two bytes with bit 7 set, then a byte that is at most
// 15 as a signed 8-bit value and has bit 2 set. Bit 3 of the last byte makes it two columns wide.
struct CharEscape {
  static constexpr std::uint8_t INTRODUCER = 0x1A;
  static constexpr std::size_t LENGTH = 4;
};

enum class TextUnitKind : std::uint8_t { Escape, DoubleByte, SingleByte };

struct TextUnit {
  TextUnitKind kind;
  std::uint8_t length;  // bytes: 4, 2 or 1
  std::uint8_t width;   // columns for Escape (1 or 2) and DoubleByte (2); 1 for SingleByte,
                        // whose real effect (tab, line feed) is the conversion's business
};

// Classifies the unit at `position` of a NUL-terminated text, whose byte must not be NUL. Escape
// tests run in order and stop at the first failure, so a text that ends inside an escape is not
// read past its NUL; a lead byte directly before the NUL is a single byte.
TextUnit ClassifyTextUnit(const char* position, std::uint16_t codePage,
                          LeadBytePredicate isLeadByte) noexcept;

// Returned by `ExpandedSize` when the bound does not fit in a signed 32-bit value.
inline constexpr std::int32_t EXPANDED_SIZE_TOO_LARGE = -1;

// Upper bound, terminating NUL included, on the bytes `ExpandTabs` writes for `text`: 1, plus the
// tab width for every tab, plus 1 for every other byte before the NUL. Saturates at UINT64_MAX.
std::uint64_t ExpandedSizeWide(const char* text, std::int32_t tabWidth) noexcept;

// `ExpandedSizeWide` as a signed 32-bit size, or `EXPANDED_SIZE_TOO_LARGE` (negative, never a
// wrapped small number) when the bound is 2^31 or more.
std::int32_t ExpandedSize(const char* text, std::int32_t tabWidth) noexcept;

// Replaces every tab by the spaces that reach the next tab stop and writes the text and its NUL to
// `output`, which must hold at least `ExpandedSizeWide(text, tabWidth)` bytes (never more is
// written). The output holds no tab except inside double-byte characters. Returns the output's
// length, NUL not counted.
std::size_t ExpandTabs(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                       std::uint16_t codePage, LeadBytePredicate isLeadByte, char* output) noexcept;

// Replaces runs of at least two spaces that end exactly on a tab stop by one tab each, and writes
// the text and its NUL to `output`, which must hold at least the text's length + 1 bytes (the
// output is never longer than the input). Returns the output's length, NUL not counted.
// - quoteAware: spaces inside "..." or '...' strings (reset at every line feed) are left alone.
// - strict: a single space in the last column before a tab stop also becomes a tab when a tab or
//   at least a tab width of further spaces follows it.
std::size_t CompressSpaces(const char* text, std::int32_t tabWidth, std::int32_t startColumn,
                           std::uint16_t codePage, LeadBytePredicate isLeadByte, bool quoteAware,
                           bool strict, char* output) noexcept;

// The same for a caller that has found the text's end already (the library, which measures the
// text before it asks for the output's memory), so that nothing searches for the NUL again.
struct TextMeasure {
  std::uint64_t length;        // bytes before the NUL
  std::uint64_t expandedSize;  // `ExpandedSizeWide(text, tabWidth)`
};

// The text's length and `ExpandedSizeWide` bound, in one pass.
TextMeasure MeasureExpansion(const char* text, std::int32_t tabWidth) noexcept;

// `ExpandTabs` on the `length` bytes at `text`, all of them text (a NUL among them is a byte of
// one column, as in the block conversion below); `output` must hold 1 + the tab width per tab +
// 1 per other byte.
std::size_t ExpandTabsOfLength(const char* text, std::size_t length, std::int32_t tabWidth,
                               std::int32_t startColumn, std::uint16_t codePage,
                               LeadBytePredicate isLeadByte, char* output) noexcept;

// `CompressSpaces` on the `length` bytes at `text`, as `ExpandTabsOfLength`; `output` must hold
// `length` + 1 bytes.
std::size_t CompressSpacesOfLength(const char* text, std::size_t length, std::int32_t tabWidth,
                                   std::int32_t startColumn, std::uint16_t codePage,
                                   LeadBytePredicate isLeadByte, bool quoteAware, bool strict,
                                   char* output) noexcept;

// Resumable conversions, for texts that arrive in blocks (kvconvert). Converting a text block by
// block, with any cuts, gives byte for byte what converting it whole gives: the state carries the
// column, the string state, a space run still being counted and spaces still to be written.
// A block's bytes are all text: a NUL among them is a single byte of one column, copied as it is
// (never the second byte of a double-byte character, nor part of an escape or a UTF-8 sequence).
// The one-shot functions above convert a text up to its NUL as this does.

enum class Conversion : std::uint8_t { ExpandTabs, CompressSpaces };

// Tab stops at listed columns instead of one width apart (kvconvert's `-t 4,8,12`; the editor
// always has one width). After the last listed stop come stops at every multiple of `every`
// (`Multiples`), or every `every` columns from the last listed stop (`Increment`), or none: a tab
// there moves one column, and no run of spaces reaches a stop.
enum class StopsAfter : std::uint8_t { None, Multiples, Increment };

struct TabStopList {
  const std::int32_t* stops;  // strictly ascending columns, each from 1 to INT32_MAX
  std::size_t count;          // may be 0: the last listed stop is then column 0
  StopsAfter after;
  std::int32_t every;  // for Multiples and Increment, from 1 to INT32_MAX
};

struct ConvertOptions {
  Conversion conversion = Conversion::ExpandTabs;
  std::int32_t tabWidth = 4;     // below 1 is taken as 1
  std::int32_t startColumn = 0;  // of the text's first byte; below 0 as for the one-shot functions
  // When set, the tab stops instead of `tabWidth`, read on every call; a start column below 0 is
  // then taken as 0. Such stops take the unit-by-unit path.
  const TabStopList* tabStops = nullptr;
  std::uint16_t codePage = 932;
  LeadBytePredicate isLeadByte = IsLeadBytePortable;
  // Units are UTF-8 sequences instead of the code page's double-byte characters: a valid sequence
  // is one unit of 0, 1 or 2 columns, any other byte one unit of one column.
  bool utf8 = false;
  bool quoteAware = false;   // compression: spaces inside strings are left alone
  bool strict = false;       // compression: the single-space-before-a-stop rule
  bool initialOnly = false;  // only the blanks that begin each line are converted
};

// What passes from one block to the next. Set by `BeginConvert`; its fields are the engine's.
struct ConvertState {
  std::uint64_t pendingSpaces;  // compression: spaces of a run counted, not yet written
  std::uint64_t owedSpaces;     // spaces due before anything else is written
  std::uint32_t column;         // remainder by the tab width (of the run's start while pending);
                                // with a stop list, the column up to the last listed stop and
                                // the last stop plus the remainder by `every` after it
  std::uint8_t quote;           // compression's string state
  bool leading;                 // still within the current line's leading blanks
};

void BeginConvert(const ConvertOptions& options, ConvertState& state) noexcept;

struct ConvertProgress {
  std::size_t consumed;  // bytes of the block taken
  std::size_t written;   // bytes written to the output (no NUL is added)
  bool outputFull;       // stopped for room: call again with the rest of the block
};

// Converts the block of `length` bytes at `text`, writing at most `capacity` bytes (at least
// CONVERT_MIN_CAPACITY) to `output`. When `last` is false, up to CONVERT_MAX_HELD bytes at the
// block's end may be left unconsumed (a unit or a backslash whose meaning depends on what
// follows): pass them again at the start of the next block. Call again with `text + consumed`
// and `length - consumed` while `outputFull`; on the last block, call until it is false.
ConvertProgress ConvertBlock(const ConvertOptions& options, ConvertState& state, const char* text,
                             std::size_t length, bool last, char* output,
                             std::size_t capacity) noexcept;

inline constexpr std::size_t CONVERT_MIN_CAPACITY = 256;
inline constexpr std::size_t CONVERT_MAX_HELD = 3;

}  // namespace kvfilter

#endif  // KVFILTER_ENGINE_CONVERT_H
