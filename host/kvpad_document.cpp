/*
 * Turns the document's bytes into the text the edit area shows, and positions in one into
 * positions in the other. Display walks the bytes with the engine's classifier and records a
 * source offset for each character it emits; ByteOffset and DisplayPosition read that map in
 * opposite directions. PlaceOf takes line breaks from the shown text but counts columns from the
 * bytes. The functions keep no state, so after a change to the bytes a DisplayText has to be
 * rebuilt before it is used with them again.
 */
#include "kvpad_document.h"

#include <windows.h>

#include <algorithm>

#include "engine/convert.h"
#include "host.h"

namespace kvpad {
namespace {

constexpr wchar_t UNCONVERTED_DOUBLE = 0x3013;  // the geta mark, Japanese for "no such glyph"
constexpr wchar_t UNCONVERTED_SINGLE = 0x00BF;
constexpr wchar_t NARROW_ESCAPE = 0x00A4;
constexpr wchar_t WIDE_ESCAPE = 0x25A1;
constexpr wchar_t CONTROL_PICTURES = 0x2400;
constexpr wchar_t DELETE_PICTURE = 0x2421;
constexpr wchar_t TAB_MARK = 0x00BB;

wchar_t SingleByteShown(std::uint8_t byte) {
  if (byte < 0x20) {
    return static_cast<wchar_t>(CONTROL_PICTURES + byte);
  }
  if (byte < 0x7F) {
    return static_cast<wchar_t>(byte);
  }
  if (byte == 0x7F) {
    return DELETE_PICTURE;
  }
  if (byte >= 0xA1 && byte <= 0xDF) {
    // The bytes A1 to DF keep their order from U+FF61 on: B1 is 10 hex further than A1 and becomes
    // U+FF71.
    return static_cast<wchar_t>(0xFF61 + (byte - 0xA1));
  }
  return UNCONVERTED_SINGLE;
}

}  // namespace

DisplayText Display(const std::string& bytes, std::uint16_t codePage, TabStyle tabs) {
  const std::int64_t width = tabs.width < 1 ? 1 : tabs.width;
  std::int64_t column = 0;
  DisplayText display;
  display.text.reserve(bytes.size() + bytes.size() / 16);
  display.unitOffset.reserve(bytes.size() + bytes.size() / 16 + 1);
  const char* const data = bytes.c_str();  // NUL after the last byte, as the engine needs
  auto show = [&display](wchar_t c, std::size_t offset) {
    display.text.push_back(c);
    display.unitOffset.push_back(offset);
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    if (byte == 0) {
      show(CONTROL_PICTURES, i);
      ++column;
      ++i;
      continue;
    }
    const kvfilter::TextUnit unit =
        kvfilter::ClassifyTextUnit(data + i, codePage, kvhost::IsLeadByteSystem);
    if (unit.kind == kvfilter::TextUnitKind::Escape) {
      show(unit.width == 2 ? WIDE_ESCAPE : NARROW_ESCAPE, i);
      column += unit.width;
    } else if (unit.kind == kvfilter::TextUnitKind::DoubleByte) {
      wchar_t wide[2];
      // With MB_ERR_INVALID_CHARS a bad pair yields 0 instead of a default character, so n tells a
      // real conversion from a failed one.
      const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, data + i, 2, wide, 2);
      show(n == 1 ? wide[0] : UNCONVERTED_DOUBLE, i);
      column += 2;
    } else if (byte == '\n') {
      if (display.text.empty() || display.text.back() != L'\r') {
        show(L'\r', i);
      }
      show(L'\n', i);
      column = 0;
    } else if (byte == '\t') {
      // At column 5 with width 4 the tab takes 3 cells, to column 8. Cells beyond WIDEST_DRAWN_TAB
      // are not drawn but still count in column, so later tabs keep their stops.
      const std::int64_t cells = width - column % width;
      show(tabs.marked ? TAB_MARK : L' ', i);
      for (std::int64_t cell = 1; cell < cells && cell < WIDEST_DRAWN_TAB; ++cell) {
        show(L' ', i);
      }
      column += cells;
    } else {
      // data[i + 1] may be the closing NUL, so a carriage return at the very end is shown as a
      // picture.
      show(byte == '\r' && data[i + 1] == '\n' ? L'\r' : SingleByteShown(byte), i);
      ++column;
    }
    i += unit.length;
  }
  display.unitOffset.push_back(bytes.size());
  return display;
}

std::size_t ByteOffset(const DisplayText& display, std::size_t position, bool roundUp) {
  const std::vector<std::size_t>& units = display.unitOffset;
  position = std::min(position, units.size() - 1);
  // For the bytes a, line feed, b the map is 0, 1, 1, 2, 3; position 2 lies inside the line feed
  // and gives 1, or 2 when rounded up.
  const bool insideUnit = position > 0 && units[position] == units[position - 1];
  if (!insideUnit) {
    return units[position];
  }
  if (!roundUp) {
    return units[position];
  }
  while (position < units.size() - 1 && units[position] == units[position - 1]) {
    ++position;
  }
  return units[position];
}

std::size_t DisplayPosition(const DisplayText& display, std::size_t offset) {
  const auto found = std::lower_bound(display.unitOffset.begin(), display.unitOffset.end(), offset);
  return static_cast<std::size_t>(found - display.unitOffset.begin());
}

Place PlaceOf(const std::string& bytes, const DisplayText& display, std::size_t offset,
              std::int32_t tabWidth, std::uint16_t codePage) {
  const std::size_t position = DisplayPosition(display, offset);
  // Only a line feed unit shows as "\n", so the shown text finds line starts without mistaking
  // the second byte of a double-byte character for one.
  const std::size_t breaks = static_cast<std::size_t>(
      std::count(display.text.begin(), display.text.begin() + position, L'\n'));
  // At position 0, position - 1 would wrap round and rfind would search the whole text.
  const std::size_t lastBreak =
      position == 0 ? std::wstring::npos : display.text.rfind(L'\n', position - 1);
  // Columns are recounted from the bytes because a tab may be drawn narrower than it is and a wide
  // escape shows as one character.
  std::size_t i = lastBreak == std::wstring::npos ? 0 : display.unitOffset[lastBreak] + 1;
  const std::int64_t width = tabWidth < 1 ? 1 : tabWidth;
  const char* const data = bytes.c_str();
  std::int64_t column = 0;
  while (i < offset && i < bytes.size()) {
    if (data[i] == '\0') {
      ++column;
      ++i;
      continue;
    }
    const kvfilter::TextUnit unit =
        kvfilter::ClassifyTextUnit(data + i, codePage, kvhost::IsLeadByteSystem);
    if (unit.kind != kvfilter::TextUnitKind::SingleByte) {
      column += unit.width;
    } else if (data[i] == '\t') {
      column += width - column % width;
    } else {
      ++column;
    }
    i += unit.length;
  }
  return Place{breaks + 1, column};
}

std::int32_t StartColumnAnswer(std::int64_t column, std::int32_t tabWidth) {
  if (column <= INT32_MAX) {
    return static_cast<std::int32_t>(column);
  }
  // Column 2147483650 at width 4 becomes 2, the same distance past a tab stop.
  return static_cast<std::int32_t>(column % (tabWidth < 1 ? 1 : tabWidth));
}

}  // namespace kvpad
