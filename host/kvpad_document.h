// kvpad's document: the file's bytes are the truth, and what the edit area shows is made from them
// unit by unit (the engine's units), with a map from every shown character back to its unit, so
// a position in the edit area always names a unit boundary of the bytes.
#ifndef KVFILTER_HOST_KVPAD_DOCUMENT_H
#define KVFILTER_HOST_KVPAD_DOCUMENT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvpad {

// What the edit area shows for the bytes, and where each shown character comes from.
struct DisplayText {
  std::wstring text;
  // For each character of `text`, the offset of the unit it shows, and one more entry for the end:
  // the document's length. Non-decreasing; a unit shown as two characters ("\r\n" for a line feed)
  // has two equal entries.
  std::vector<std::size_t> unitOffset;
};

// How tabs are laid out on screen.
struct TabStyle {
  std::int32_t width;  // the tab width, from 1
  bool marked;         // a tab's first cell shows U+00BB, the rest are spaces
};

// Tabs are drawn this many cells wide at most; the library still gets the real width.
inline constexpr std::int32_t WIDEST_DRAWN_TAB = 64;

// The bytes as shown, read in `codePage`:
// - a tab is as many cells as it takes to the next tab stop, in spaces (the edit control's own
//   tab stops are not trusted: under Wine they drift after a run of spaces);
// - a double-byte character that converts is that character, one that does not is U+3013;
// - a line feed is a line break, "\r\n" (a carriage return just before it is the break's "\r"),
//   so that the edit control breaks the line exactly where the engine does;
// - half-width katakana (A1 to DF in code page 932) are themselves; other single bytes of 80 or
//   above are U+00BF; control bytes other than tab, line feed and that carriage return are their
//   control pictures (U+2400 + byte; NUL is U+2400, DEL U+2421);
// - a character escape is U+00A4 when one column wide and U+25A1 when two.
// In a fixed-pitch font with double-width Japanese, every unit then takes on screen the columns
// the engine counts for it.
DisplayText Display(const std::string& bytes, std::uint16_t codePage, TabStyle tabs);

// The byte offset for a position in the edit area: inside a unit's characters, its start, or its
// end when `roundUp`.
std::size_t ByteOffset(const DisplayText& display, std::size_t position, bool roundUp);

// The edit area's position of the unit at `offset`; an offset inside a unit moves to the next one.
std::size_t DisplayPosition(const DisplayText& display, std::size_t offset);

// Where the unit at `offset` (a unit boundary) is: its line, from 1, and its display column
// counted from the start of that line with the engine's rules (tab to the next stop at
// `tabWidth`, line feed back to 0, character escapes 1 or 2, double-byte characters 2, every
// other byte 1), lead bytes told by IsDBCSLeadByteEx.
struct Place {
  std::size_t line;
  std::int64_t column;
};
Place PlaceOf(const std::string& bytes, const DisplayText& display, std::size_t offset,
              std::int32_t tabWidth, std::uint16_t codePage);

// The start column the library is told: the column itself, or, past the signed 32-bit range,
// the column with the same place between tab stops (only that place counts).
std::int32_t StartColumnAnswer(std::int64_t column, std::int32_t tabWidth);

}  // namespace kvpad

#endif  // KVFILTER_HOST_KVPAD_DOCUMENT_H
