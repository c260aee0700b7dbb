// The conversions one unit at a time: the reference every vector path is held to, the path for
// targets without one, and what the vector paths hand the rare hard places to (escapes, UTF-8,
// the ends of blocks, an output about to be full).
#ifndef KVFILTER_ENGINE_WALK_H
#define KVFILTER_ENGINE_WALK_H

#include <cstddef>
#include <cstdint>

#include "column.h"
#include "convert.h"
#include "lead_table.h"

namespace kvfilter::detail {

enum QuoteState : std::uint8_t { QUOTE_NONE, QUOTE_DOUBLE, QUOTE_SINGLE };

// Lead bytes as at most two ranges, [first, first + span], for the vector paths.
struct LeadRanges {
  std::uint8_t first[2];
  std::uint8_t span[2];
  int count;  // -1: more than two ranges (or UTF-8), which the vector paths leave to the walk
};

// Everything fixed for one call.
struct Context {
  Modulus mod;
  LeadTable table;
  LeadRanges ranges;
  std::uint32_t fill[128];  // a tab's spaces by its column, for columns below 128
  bool expand;
  bool quoteAware;
  bool strict;
  bool initialOnly;
  bool utf8;
  bool last;                    // no text follows this block
  const TabStopList* stopList;  // null: stops every `mod.width` columns

  Context(const ConvertOptions& options, bool lastBlock) noexcept;
};

// Where the conversion stands in the text and in the output.
struct Cursor {
  const std::uint8_t* in;
  const std::uint8_t* inEnd;  // every byte before it is text
  std::uint8_t* out;
  std::uint8_t* outEnd;  // null when the output was sized for the whole text
  // False while a NUL-terminated text may go on past `inEnd`: its NUL is not found yet, and
  // ExtendText finds more of it.
  bool endKnown;
};

// Moves c.inEnd over more of a NUL-terminated text, at most a piece of it, up to its NUL, which
// makes the end known.
void ExtendText(Cursor& c) noexcept;

enum class WalkStop : std::uint8_t {
  Limit,  // every unit that starts before the limit is done
  End,    // the block's end was reached and everything is done
  Held,   // stopped before bytes whose meaning depends on the next block
  Full,   // the output has no room for what comes next
};

// Converts units from cursor.in while they start before `limit` (null: no limit).
WalkStop WalkUnits(const Context& context, ConvertState& state, Cursor& c,
                   const std::uint8_t* limit) noexcept;

// Writes what a finished block still owes (a run of spaces ended by the text's end).
WalkStop FinishBlock(const Context& context, ConvertState& state, Cursor& c) noexcept;

}  // namespace kvfilter::detail

#endif  // KVFILTER_ENGINE_WALK_H
