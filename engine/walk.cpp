#include "walk.h"

#include <cstddef>
#include <cstring>

#include "tab_stops.h"
#include "text_unit.h"
#include "utf8.h"

namespace kvfilter::detail {
namespace {

// The walk's helpers are inlined so that its copy of the state never leaves registers.
#if defined(__GNUC__)
#define KVF_INLINE inline __attribute__((always_inline))
#else
#define KVF_INLINE inline
#endif

// An escaped quote closes the string at the backslash; the quote right after it then opens a new
// one, so the string as a whole stays open.
constexpr std::uint8_t NextQuote(std::uint8_t state, std::uint8_t b, std::uint8_t next) noexcept {
  switch (state) {
    case QUOTE_NONE:
      return b == '"' ? QUOTE_DOUBLE : b == '\'' ? QUOTE_SINGLE : QUOTE_NONE;
    case QUOTE_DOUBLE:
      return (b == '"' || (b == '\\' && next == '"')) ? QUOTE_NONE : QUOTE_DOUBLE;
    default:
      return (b == '\'' || (b == '\\' && next == '\'')) ? QUOTE_NONE : QUOTE_SINGLE;
  }
}

KVF_INLINE std::size_t Room(const Cursor& c) noexcept {
  return c.outEnd == nullptr ? SIZE_MAX : static_cast<std::size_t>(c.outEnd - c.out);
}

// Writes n spaces, owing what does not fit.
KVF_INLINE void PutSpaces(ConvertState& state, Cursor& c, std::uint64_t n) noexcept {
  const std::size_t room = Room(c);
  const std::size_t now = n < room ? static_cast<std::size_t>(n) : room;
  std::memset(c.out, ' ', now);
  c.out += now;
  state.owedSpaces += n - now;
}

KVF_INLINE bool PutByte(Cursor& c, std::uint8_t b) noexcept {
  if (Room(c) == 0) {
    return false;
  }
  *c.out++ = b;
  return true;
}

// Writes what is decided of the pending space run. A run that reaches a tab stop is a tab (it has
// two spaces at least); a single space in the last column before a stop is a tab only by the
// strict rule, when a tab or the next stop's distance of spaces follows it. Where no stop lies
// ahead the spaces stay. `ended`: the run is over, and `nextIsTab` says what ended it. False when
// the output ran out of room; the state then still describes what is left.
template <class Stops>
KVF_INLINE bool ResolveRun(const Context& context, const Stops& stops, ConvertState& state,
                           Cursor& c, bool ended, bool nextIsTab) noexcept {
  while (state.pendingSpaces != 0) {
    const std::uint64_t n = state.pendingSpaces;
    const std::uint32_t column = state.column;
    const std::uint64_t toStop = stops.ToNext(column);
    if (Stops::MAY_END && toStop == 0) {
      PutSpaces(state, c, n);  // the column is past every stop and stays as it is
      state.pendingSpaces = 0;
      return state.owedSpaces == 0;
    }
    if (toStop > 1) {
      if (n >= toStop) {
        if (!PutByte(c, '\t')) {
          return false;
        }
        state.pendingSpaces -= toStop;
        state.column = stops.Reach(column, toStop);
        continue;
      }
      if (!ended) {
        return true;
      }
      PutSpaces(state, c, n);
      state.column = stops.Advance(column, static_cast<std::uint32_t>(n));  // n < toStop
      state.pendingSpaces = 0;
      return state.owedSpaces == 0;
    }
    bool tab = false;
    if (context.strict) {
      const std::uint64_t further = stops.ToNext(stops.Reach(column, 1));
      if ((!Stops::MAY_END || further != 0) && n > further) {
        tab = true;
      } else if (!ended) {
        return true;
      } else {
        tab = n == 1 && nextIsTab;
      }
    }
    if (!PutByte(c, tab ? '\t' : ' ')) {
      return false;
    }
    state.pendingSpaces -= 1;
    state.column = stops.Reach(column, 1);
  }
  return true;
}

// Writes spaces owed from an earlier call, as far as the room goes; false when some remain.
KVF_INLINE bool PayOwed(ConvertState& state, Cursor& c) noexcept {
  const std::uint64_t owed = state.owedSpaces;
  state.owedSpaces = 0;
  PutSpaces(state, c, owed);
  return state.owedSpaces == 0;
}

LeadRanges FindLeadRanges(const LeadTable& table) noexcept {
  LeadRanges ranges{{0, 0}, {0, 0}, 0};
  for (unsigned b = 0x80; b < 256;) {
    if (!table.lead[b]) {
      ++b;
      continue;
    }
    unsigned end = b;
    while (end + 1 < 256 && table.lead[end + 1]) {
      ++end;
    }
    if (ranges.count == 2) {
      ranges.count = -1;
      return ranges;
    }
    ranges.first[ranges.count] = static_cast<std::uint8_t>(b);
    ranges.span[ranges.count] = static_cast<std::uint8_t>(end - b);
    ++ranges.count;
    b = end + 1;
  }
  if (ranges.count == 1) {
    // The vector paths test both ranges: the second repeats the first.
    ranges.first[1] = ranges.first[0];
    ranges.span[1] = ranges.span[0];
  }
  return ranges;
}

}  // namespace

Context::Context(const ConvertOptions& options, bool lastBlock) noexcept
    : mod(NormalizeTabWidth(options.tabWidth)),
      table{},
      ranges{{0, 0}, {0, 0}, -1},
      fill{},
      expand(options.conversion == Conversion::ExpandTabs),
      quoteAware(options.quoteAware && options.conversion == Conversion::CompressSpaces),
      strict(options.strict),
      initialOnly(options.initialOnly),
      utf8(options.utf8),
      last(lastBlock),
      stopList(options.tabStops) {
  if (!utf8) {
    BuildLeadTable(options.codePage, options.isLeadByte, table);
    ranges = FindLeadRanges(table);
  }
  for (std::uint32_t column = 0; column < 128; ++column) {
    fill[column] = mod.width - mod.Of(column);
  }
}

namespace {

template <class Stops>
WalkStop Walk(const Context& context, const Stops& stops, ConvertState& caller,
              Cursor& callerCursor, const std::uint8_t* limit) noexcept {
  // Local copies stay in registers: the output's byte stores could alias the caller's.
  ConvertState state = caller;
  Cursor c = callerCursor;
  const std::uint8_t* p = c.in;
  const auto stop = [&](WalkStop why) {
    c.in = p;
    caller = state;
    callerCursor = c;
    return why;
  };
  while (limit == nullptr || p < limit) {
    if (state.owedSpaces != 0 && !PayOwed(state, c)) {
      return stop(WalkStop::Full);
    }
    if (Room(c) < CharEscape::LENGTH) {
      return stop(WalkStop::Full);
    }
    if (p == c.inEnd) {
      return stop(WalkStop::End);
    }
    const std::uint8_t b = *p;
    const bool converting = !context.initialOnly || state.leading;
    if (context.expand) {
      if (b == '\t' && converting) {
        const std::uint64_t toStop = stops.ToNext(state.column);
        if (Stops::MAY_END && toStop == 0) {
          PutSpaces(state, c, 1);  // past every stop a tab is one column
        } else {
          PutSpaces(state, c, toStop);
          state.column = stops.Reach(state.column, toStop);
        }
        ++p;
        continue;
      }
    } else {
      // A line's leading blanks are never in a string, whatever string state is carried.
      if (b == ' ' && converting && (context.initialOnly || state.quote == QUOTE_NONE)) {
        ++state.pendingSpaces;
        ++p;
        if (!ResolveRun(context, stops, state, c, false, false)) {
          return stop(WalkStop::Full);
        }
        continue;
      }
      if (state.pendingSpaces != 0 && !ResolveRun(context, stops, state, c, true, b == '\t')) {
        return stop(WalkStop::Full);
      }
      if (state.owedSpaces != 0 || Room(c) < CharEscape::LENGTH) {
        return stop(WalkStop::Full);  // the run took the room the unit needs
      }
    }

    // Units that are copied as they are and move the column by their width.
    std::size_t length = 1;
    std::uint32_t width = 1;
    if (b == CharEscape::INTRODUCER) {
      if (c.inEnd - p >= static_cast<std::ptrdiff_t>(CharEscape::LENGTH) && IsEscapeAt(p)) {
        length = CharEscape::LENGTH;
        width = EscapeWidth(p);
      } else if (!context.last && IsEscapePrefix(p, c.inEnd)) {
        return stop(WalkStop::Held);
      }
    } else if (b >= 0x80) {
      if (context.utf8) {
        const Utf8Unit unit = DecodeUtf8Unit(p, c.inEnd);
        if (unit.truncated && !context.last) {
          return stop(WalkStop::Held);
        }
        length = unit.length;
        width = unit.width;
      } else if (context.table.lead[b]) {
        // A NUL never completes a pair: the lead byte before it is a single byte.
        if (p + 1 == c.inEnd) {
          if (!context.last) {
            return stop(WalkStop::Held);
          }
        } else if (p[1] != 0) {
          length = 2;
          width = 2;
        }
      }
    }
    if (length != 1) {
      std::memcpy(c.out, p, length);
      c.out += length;
      p += length;
      state.column = stops.Advance(state.column, width);
      state.leading = false;
      continue;
    }
    *c.out++ = b;
    ++p;
    if (b == '\n') {
      state.column = 0;
      state.quote = QUOTE_NONE;
      state.leading = true;
    } else if (b == '\t') {
      state.column = stops.AfterTab(state.column);  // a tab kept as a tab still moves
    } else {
      if (b != ' ') {
        state.leading = false;
        if (context.quoteAware) {
          const bool atEnd = p == c.inEnd;
          if (b == '\\' && state.quote != QUOTE_NONE && atEnd && !context.last) {
            --p;
            --c.out;
            return stop(WalkStop::Held);  // the backslash's meaning is in the next block
          }
          state.quote = NextQuote(state.quote, b, atEnd ? 0 : *p);
        }
      }
      state.column = stops.Advance(state.column, 1);
    }
  }
  return stop(WalkStop::Limit);
}

template <class Stops>
WalkStop Finish(const Context& context, const Stops& stops, ConvertState& state,
                Cursor& c) noexcept {
  if (state.owedSpaces != 0 && !PayOwed(state, c)) {
    return WalkStop::Full;
  }
  if (state.pendingSpaces != 0 &&
      (!ResolveRun(context, stops, state, c, true, false) || state.owedSpaces != 0)) {
    return WalkStop::Full;
  }
  return WalkStop::End;
}

}  // namespace

WalkStop WalkUnits(const Context& context, ConvertState& state, Cursor& c,
                   const std::uint8_t* limit) noexcept {
  if (context.stopList != nullptr) {
    return Walk(context, ListStops(*context.stopList), state, c, limit);
  }
  return Walk(context, UniformStops{context.mod}, state, c, limit);
}

WalkStop FinishBlock(const Context& context, ConvertState& state, Cursor& c) noexcept {
  if (context.stopList != nullptr) {
    return Finish(context, ListStops(*context.stopList), state, c);
  }
  return Finish(context, UniformStops{context.mod}, state, c);
}

}  // namespace kvfilter::detail
