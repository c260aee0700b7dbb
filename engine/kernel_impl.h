// The step kernel over 64-bit masks, written once and compiled per instruction set. The including
// file defines, in its own namespace, `Raw` (64 loaded bytes) with `Load`, `Equal`, `High`,
// `InRange`, `Special` (tabs, escape introducers and bytes from 0x80), `Quotes` (both quotes and
// the backslash), `Store`, `StoreSpaces`,
// `StoreTabs` and, for 32 bytes, `StoreSpacesHalf`, and the bit helpers `Below` (bits 0 to n - 1, n
// up to 64) and `TrailingOnes`, then includes this file.
//
// Each step is 64 bytes from a unit boundary; a space run that reaches its end takes the step on
// to the run's end, and an escape or a UTF-8 character cut by the step's end ends it early. A
// step the kernel takes holds no NUL and no lone escape introducer, and bytes from 0x80 only as
// double-byte characters of a code page whose lead bytes form at most two ranges, or as UTF-8.
// Where a byte is a column, a column is a distance: after a tab or a line feed it is the distance
// from it, and only the first stop of a step needs the column carried in. Stores are whole
// vectors that run past what they mean to write; the kernel runs only while the next 128 bytes
// are text as well, so that room is always there, in the output too (never longer than the text
// when compressing; sized for every tab at its full width when expanding).

#ifndef KVF_KERNEL_NAMESPACE
#error "include from a kernel file"
#endif

namespace kvfilter::detail::KVF_KERNEL_NAMESPACE {
// Included once per instruction set, each time into its own file: private to that file.
namespace {  // NOLINT(cert-dcl59-cpp)

constexpr std::size_t STEP = 64;
constexpr std::size_t HALF_STEP = 32;

inline unsigned LowestBit(std::uint64_t m) noexcept {
  return static_cast<unsigned>(__builtin_ctzll(m));
}
inline unsigned HighestBit(std::uint64_t m) noexcept {
  return 63U - static_cast<unsigned>(__builtin_clzll(m));
}
// Bit i: whether an odd number of bits 0 to i of m are set.
inline std::uint64_t PrefixParity(std::uint64_t m) noexcept {
  m ^= m << 1;
  m ^= m << 2;
  m ^= m << 4;
  m ^= m << 8;
  m ^= m << 16;
  m ^= m << 32;
  return m;
}

// Whether [q, q + 64) holds no NUL, for q just after known text. The load stays in the page of
// q unless the bytes up to that page's end are text, which makes the next page text's too.
bool TextAhead(const std::uint8_t* q) noexcept {
  if (!FitsInPage(q, STEP)) {
    const std::uint8_t* pageEnd = NextPage(q);
    const std::uint64_t zeros = Equal(Load(pageEnd - STEP), 0);
    const unsigned before = static_cast<unsigned>(q - (pageEnd - STEP));
    if ((zeros >> before) != 0) {
      return false;
    }
  }
  return Equal(Load(q), 0) == 0;
}

// UTF8: a separate build of the kernel, so that the code pages pay nothing for its widths.
template <bool UTF8>
struct Kernel {
  const Context& context;
  std::uint32_t width;
  bool bounded;
  // Copies of the cursor and the state, kept apart from the caller's, which the output's byte
  // stores could alias.
  std::uint8_t* out;
  std::uint8_t* outEnd;
  std::uint64_t column;  // not yet reduced by the width: see Settle
  std::uint8_t quoteState;
  bool leading;
  // With UTF-8, `column` is the column at `anchor`, which may lie steps back: characters are not
  // a byte a column, and their widths are looked up only where a stop needs the column.
  const std::uint8_t* anchor;

  Kernel(const Context& ctx, const ConvertState& state, const Cursor& c) noexcept
      : context(ctx),
        width(ctx.mod.width),
        bounded(c.outEnd != nullptr),
        out(c.out),
        outEnd(c.outEnd),
        column(state.column),
        quoteState(state.quote),
        leading(state.leading),
        anchor(c.in) {}

  // Columns of the units in [a, b), both unit boundaries with no escape between: UTF-8 only.
  static std::uint64_t Utf8Width(const std::uint8_t* a, const std::uint8_t* b) noexcept {
    std::uint64_t columns = 0;
    while (a < b) {
      if (b - a >= 8) {
        std::uint64_t word;
        std::memcpy(&word, a, 8);
        if ((word & 0x8080808080808080ULL) == 0) {
          columns += 8;
          a += 8;
          continue;
        }
      }
      const std::uint8_t lead = *a;
      if (lead < 0x80) {
        ++columns;
        ++a;
        continue;
      }
      // Three-byte characters without overlong or surrogate forms (E1..EC, EE, EF), which hold
      // the Japanese text, decoded here; the rest by the full decoder.
      if (lead >= 0xE1 && lead != 0xED && lead <= 0xEF && (a[1] & 0xC0) == 0x80 &&
          (a[2] & 0xC0) == 0x80) {
        const std::uint32_t codePoint =
            ((lead & 0x0FU) << 12) | ((a[1] & 0x3FU) << 6) | (a[2] & 0x3FU);
        columns += BmpWidth(codePoint);
        a += 3;
        continue;
      }
      const Utf8Unit unit = DecodeUtf8Unit(a);
      columns += unit.width;
      a += unit.length;
    }
    return columns;
  }

  // The columns of bytes [from, at) of the step at p: their count, but with UTF-8 and bytes from
  // 0x80 among them.
  std::uint64_t Span(const std::uint8_t* p, std::uint64_t high, unsigned from,
                     unsigned at) const noexcept {
    if (UTF8 && (high & Below(at) & ~Below(from)) != 0) {
      return Utf8Width(p + from, p + at);
    }
    return at - from;
  }

  // The column at the step's start as its first stop needs it: with UTF-8 only settled when no
  // reset before that stop makes it needless.
  std::uint64_t FirstBase(const std::uint8_t* p, std::uint64_t stops,
                          std::uint64_t resets) noexcept {
    if (UTF8 && (resets & Below(LowestBit(stops))) != 0) {
      return 0;  // never read: the first stop counts from the reset
    }
    return StepColumn(p);
  }

  // The column at the start of the step at p, settling a UTF-8 anchor there.
  std::uint64_t StepColumn(const std::uint8_t* p) noexcept {
    if (UTF8 && anchor != p) {
      column = Settle(column + Utf8Width(anchor, p));
      anchor = p;
    }
    return column;
  }

  // Columns are reduced by the width only where a stop needs them or when they grow large, which
  // saves a multiplication on most steps.
  std::uint64_t Settle(std::uint64_t value) const noexcept {
    constexpr std::uint64_t LARGE = std::uint64_t{1} << 31;
    return value < LARGE ? value : context.mod.Of(value);
  }

  // A tab's spaces at a column that may be past the width.
  std::uint32_t FillAt(std::uint64_t column) const noexcept {
    return column < 128 ? context.fill[column] : width - context.mod.Of(column);
  }

  std::size_t Room() const noexcept { return static_cast<std::size_t>(outEnd - out); }

  // Second bytes of double-byte characters in the step, and whether the last byte of the step is
  // a lead byte whose second byte opens the next step. `carry`: the step's first byte is one.
  std::uint64_t Trails(const Raw& raw, std::uint64_t high, bool carry, bool& carryOut) const {
    if (high == 0) {
      carryOut = false;
      return carry ? 1U : 0U;
    }
    std::uint64_t lead = InRange(raw, context.ranges.first[0], context.ranges.span[0]);
    if (context.ranges.count == 2) {
      lead |= InRange(raw, context.ranges.first[1], context.ranges.span[1]);
    }
    if (carry) {
      lead &= ~std::uint64_t{1};
    }
    // Every run of lead bytes starts at a unit boundary; within it every other byte, counted
    // from its start, begins a pair.
    constexpr std::uint64_t EVEN = 0x5555555555555555ULL;
    const std::uint64_t starts = lead & ~(lead << 1);
    const std::uint64_t evenRuns = lead & ~(lead + (starts & EVEN));
    const std::uint64_t pairStarts = (evenRuns & EVEN) | (lead & ~evenRuns & ~EVEN);
    carryOut = (pairStarts >> 63) != 0;
    return (pairStarts << 1) | (carry ? 1U : 0U);
  }

  // The column at byte `at` of the step at p, before its remainder is taken: counted from the
  // last reset (a line feed, or a tab that ends on a stop) in [from, at), or else from `base`,
  // the column at byte `from`. Without branches where a byte is a column: which of the two
  // holds is as good as random.
  std::uint64_t ColumnAt(const std::uint8_t* p, std::uint64_t high, unsigned at,
                         std::uint64_t resets, unsigned from, std::uint64_t base) const noexcept {
    const std::uint64_t before = resets & Below(at) & ~Below(from);
    const unsigned lastReset = HighestBit(before | 1);
    if constexpr (UTF8) {
      return before != 0 ? Span(p, high, lastReset + 1, at) : base + Span(p, high, from, at);
    }
    const std::uint64_t sinceReset = at - lastReset - 1;
    const std::uint64_t sinceFrom = base + (at - from);
    const std::uint64_t useReset = std::uint64_t{0} - static_cast<std::uint64_t>(before != 0);
    return (sinceReset & useReset) | (sinceFrom & ~useReset);
  }

  void Copy(const std::uint8_t* from, unsigned bytes) noexcept {
    Store(out, Load(from));
    out += bytes;
  }

  // A tab's spaces are mostly few, and how many the width mostly tells: half a step is one
  // store less.
  void Spaces(std::uint64_t n) noexcept {
    if (n <= HALF_STEP) {
      StoreSpacesHalf(out);
    } else if (n <= STEP) {
      StoreSpaces(out);
    } else {
      std::memset(out, ' ', n);
    }
    out += n;
  }

  // Bytes [0, end) of the step at p: each tab of `tabs` becomes its spaces. `resets`: the line
  // feeds and the tabs that stay, after which a column starts again from a stop.
  void ExpandStep(const std::uint8_t* p, std::uint64_t high, std::uint64_t tabs,
                  std::uint64_t resets, unsigned end) noexcept {
    unsigned from = 0;
    std::uint64_t base = FirstBase(p, tabs, resets);
    while (tabs != 0) {
      // A run of tabs, as in indentation, is one stop: after the first, each is a whole width.
      const unsigned at = LowestBit(tabs);
      const unsigned count = TrailingOnes(tabs >> at);
      tabs &= ~Below(at + count);
      Copy(p + from, at - from);
      Spaces(FillAt(ColumnAt(p, high, at, resets, from, base)) +
             static_cast<std::uint64_t>(count - 1) * width);
      from = at + count;
      base = 0;
    }
    Copy(p + from, end - from);
    EndColumn(p, high, resets, from, base, end);
  }

  // Where the blanks that begin a line lie among bytes [0, end), moving `leading` across the
  // step's line feeds.
  std::uint64_t LeadingBlanks(std::uint64_t nonBlank, std::uint64_t lineFeeds,
                              unsigned end) noexcept {
    std::uint64_t blanks = 0;
    unsigned from = 0;
    for (;;) {
      const unsigned lineEnd = lineFeeds != 0 ? LowestBit(lineFeeds) : end;
      if (leading) {
        const std::uint64_t others = nonBlank & Below(lineEnd) & ~Below(from);
        const unsigned first = others != 0 ? LowestBit(others) : lineEnd;
        blanks |= Below(first) & ~Below(from);
        leading = others == 0;
      }
      if (lineFeeds == 0) {
        return blanks;
      }
      lineFeeds &= lineFeeds - 1;
      from = lineEnd + 1;
      leading = true;
    }
  }

  // Writes the run of n spaces (1 to 127) at `column` that `nextIsTab` or another unit ends,
  // returns the column after it. Closed form, as the loop of the unit walk would branch at every
  // turn: the last column before a stop may take a tab by the strict rule, then every full width
  // of spaces from the next stop is a tab and the rest stay spaces.
  // n tabs or spaces, n at most 127 (a run may reach past its step).
  void PutTabs(std::uint32_t n) noexcept {
    StoreTabs(out);
    if (n > STEP) {
      StoreTabs(out + STEP);
    }
    out += n;
  }
  void PutSpaces(std::uint32_t n) noexcept {
    StoreSpaces(out);
    if (n > STEP) {
      StoreSpaces(out + STEP);
    }
    out += n;
  }

  std::uint32_t WriteRun(std::uint32_t column, std::uint32_t n, bool nextIsTab) noexcept {
    const bool strict = context.strict;
    if (width == 1) {
      const std::uint32_t tabs = strict ? n - 1 + (nextIsTab ? 1U : 0U) : 0U;
      PutTabs(tabs);
      PutSpaces(n - tabs);
      return 0;
    }
    // Arithmetic rather than branches: each of these is as good as random from run to run.
    const std::uint32_t beforeStop = column + 1 == width ? 1U : 0U;
    const bool firstTab = beforeStop != 0 && strict && (n > width || (n == 1 && nextIsTab));
    *out = static_cast<std::uint8_t>(' ' - (firstTab ? ' ' - '\t' : 0));
    out += beforeStop;
    n -= beforeStop;
    column &= beforeStop - 1U;
    const std::uint32_t toStop = width - column;
    const std::uint32_t reaches = n >= toStop ? ~0U : 0U;
    const std::uint32_t past = (n - toStop) & reaches;
    const std::uint32_t fullWidths = context.mod.Quotient(past);
    const std::uint32_t tabs = (1U + fullWidths) & reaches;
    const std::uint32_t spaces = ((past - fullWidths * width) & reaches) | (n & ~reaches);
    PutTabs(tabs);
    PutSpaces(spaces);
    return (spaces & reaches) | ((column + n) & ~reaches);
  }

  // Where the quote state is `None` among bytes [0, end) of the step at p, moving the state
  // across the step's quotes, backslashes and line feeds.
  std::uint64_t OutsideStrings(const std::uint8_t* p, std::uint64_t doubles, std::uint64_t singles,
                               std::uint64_t backslashes, std::uint64_t lineFeeds,
                               unsigned end) noexcept {
    // Mostly one kind of string is open or opens first, and within the step it only opens and
    // closes: then whether a byte is inside is the parity of the quotes before it.
    const bool carried = quoteState != QUOTE_NONE;
    const bool doubleFirst =
        carried ? quoteState == QUOTE_DOUBLE
                : (doubles != 0 && (singles == 0 || LowestBit(doubles) < LowestBit(singles)));
    const std::uint64_t own = doubleFirst ? doubles : singles;
    const std::uint64_t other = doubleFirst ? singles : doubles;
    const std::uint64_t inside = PrefixParity(own) ^ (carried ? ~std::uint64_t{0} : 0);
    const std::uint64_t insideBefore = inside ^ own;  // parity of the quotes before each byte
    // A backslash at the step's end may escape the next step's first byte: the loop looks there.
    const bool backslashLast = end != 0 && ((backslashes >> (end - 1)) & 1) != 0;
    const bool plain = (other & ~inside) == 0 &&  // the other kind never opens
                       ((backslashes << 1) & own & insideBefore) == 0 &&  // no escaped quote
                       (lineFeeds & inside) == 0 &&                       // no line ends a string
                       !backslashLast;
    if (plain) {
      const bool open = end == 0 ? carried : ((inside >> (end - 1)) & 1) != 0;
      quoteState = !open ? QUOTE_NONE : doubleFirst ? QUOTE_DOUBLE : QUOTE_SINGLE;
      return ~inside & Below(end);
    }
    std::uint64_t events = doubles | singles | backslashes | lineFeeds;
    std::uint8_t quote = quoteState;
    std::uint64_t outside = 0;
    unsigned from = 0;
    while (events != 0) {
      const unsigned at = LowestBit(events);
      events &= events - 1;
      if (quote == QUOTE_NONE) {
        outside |= Below(at) & ~Below(from);
      }
      const std::uint8_t b = p[at];
      if (b == '\n') {
        quote = QUOTE_NONE;
      } else if (quote == QUOTE_NONE) {
        quote = b == '"' ? QUOTE_DOUBLE : b == '\'' ? QUOTE_SINGLE : QUOTE_NONE;
      } else {
        const std::uint8_t closer = quote == QUOTE_DOUBLE ? '"' : '\'';
        if (b == closer || (b == '\\' && p[at + 1] == closer)) {
          quote = QUOTE_NONE;
        }
      }
      from = at + 1;
    }
    if (quote == QUOTE_NONE) {
      outside |= Below(end) & ~Below(from);
    }
    quoteState = quote;
    return outside;
  }

  // Bytes [0, end) of the step at p: runs of two spaces or more, and with the strict rule single
  // spaces before a tab, are the stops (`stops`: the first space of each). The last run may go
  // on for `runOver` spaces past the step; returns where the step ends, past that run if it was
  // a stop.
  unsigned CompressStep(const std::uint8_t* p, std::uint64_t high, std::uint64_t stops,
                        std::uint64_t spaces, std::uint64_t resets, unsigned end,
                        unsigned runOver) noexcept {
    unsigned from = 0;
    std::uint64_t base = FirstBase(p, stops, resets);
    while (stops != 0) {
      const unsigned at = LowestBit(stops);
      const std::uint64_t after = ~spaces & ~Below(at);
      const unsigned runEnd = after != 0 ? LowestBit(after) : STEP + runOver;
      stops &= ~Below(runEnd);
      Copy(p + from, at - from);
      // A tab kept as it is ends on a stop, so the column counts from it as from a line feed.
      base = WriteRun(context.mod.Of(ColumnAt(p, high, at, resets, from, base)), runEnd - at,
                      p[runEnd] == '\t');
      from = runEnd;
    }
    if (from < end) {
      Copy(p + from, end - from);
    } else {
      end = from;
    }
    EndColumn(p, high, resets, from, base, end);
    return end;
  }

  // The column after byte end - 1: from the last tab or line feed in [from, end), else on from
  // `base`, the column at `from`. With UTF-8 the column is only anchored there, unless a stop
  // of the step has already settled it.
  void EndColumn(const std::uint8_t* p, std::uint64_t high, std::uint64_t resets, unsigned from,
                 std::uint64_t base, unsigned end) noexcept {
    if constexpr (!UTF8) {
      column = Settle(ColumnAt(p, high, end, resets, from, base));
      return;
    }
    const std::uint64_t last = resets & Below(end) & ~Below(from);
    const bool reset = last != 0;
    const bool settled = from != 0 || anchor == p;
    anchor = reset ? p + HighestBit(last | 1) + 1 : settled ? p + from : anchor;
    column = reset ? 0 : settled ? base : column;
  }

  // The first spaces of the runs that compression converts: runs of two spaces or more, and with
  // the strict rule single spaces before a tab. `spaceAfter` and `tabAfter` say what follows the
  // step's last byte.
  std::uint64_t RunStops(std::uint64_t spaces, std::uint64_t tabs, bool spaceAfter,
                         bool tabAfter) const noexcept {
    const std::uint64_t nextIsSpace =
        (spaces >> 1) | (static_cast<std::uint64_t>(spaceAfter) << 63);
    const std::uint64_t nextIsTab = (tabs >> 1) | (static_cast<std::uint64_t>(tabAfter) << 63);
    return spaces & ~(spaces << 1) & (nextIsSpace | (context.strict ? nextIsTab : 0));
  }

  // A step that compression leaves as it is, with nothing in it that is not a column a byte: no
  // tab, escape introducer or byte from 0x80, no run that compression converts (the step's last
  // byte followed by the next step's first), and with strings, no quote or backslash and no
  // string open.
  bool QuietForCompression(const Raw& raw, const std::uint8_t* p) const noexcept {
    if (Special(raw) != 0) {
      return false;
    }
    const std::uint8_t next = p[STEP];
    if (RunStops(Equal(raw, ' '), 0, next == ' ', next == '\t') != 0) {
      return false;
    }
    return !context.quoteAware || (quoteState == QUOTE_NONE && Quotes(raw) == 0);
  }

  // Steps with nothing to convert and nothing that is not a column a byte, one after another,
  // from p: a loop of its own, so that its few values stay in registers. Returns the first step
  // that is not such, or where the text or the room ends.
  const std::uint8_t* QuietSteps(const std::uint8_t* p, const std::uint8_t*& checked) noexcept {
    for (;;) {
      while (checked < p + 3 * STEP) {
        if (!TextAhead(checked)) {
          return p;
        }
        checked += STEP;
      }
      if (bounded && Room() < STEP) {
        return p;
      }
      const Raw raw = Load(p);
      if (context.expand ? Special(raw) != 0 : !QuietForCompression(raw, p)) {
        return p;
      }
      Store(out, raw);
      out += STEP;
      const std::uint64_t lineFeeds = Equal(raw, '\n');
      if (context.initialOnly) {
        // Still in a line's leading blanks after the step: nothing but spaces since its last line
        // feed, or since the step's start when it has none and the blanks went on into it.
        const std::uint64_t others = ~Equal(raw, ' ');
        leading = lineFeeds != 0 ? (others & ~Below(HighestBit(lineFeeds) + 1)) == 0
                                 : leading && others == 0;
      }
      if constexpr (UTF8) {
        EndColumn(p, 0, lineFeeds, 0, column, STEP);
      } else {
        // Whether the step holds a line feed is as good as random in prose: no branch.
        const std::uint64_t afterLineFeed = STEP - 1 - HighestBit(lineFeeds | 1);
        const std::uint64_t useLineFeed =
            std::uint64_t{0} - static_cast<std::uint64_t>(lineFeeds != 0);
        column = (afterLineFeed & useLineFeed) | (Settle(column + STEP) & ~useLineFeed);
      }
      p += STEP;
    }
  }

  // Returns where it stopped in the text.
  const std::uint8_t* Run(const std::uint8_t* p) noexcept {
    const bool expand = context.expand;
    bool carry = false;
    // Compression tries the quickest step after a step that would have passed it: text like prose
    // takes it every time, text like source code seldom, and either way the test is seldom
    // mispredicted. (Its test for expansion is one mask, cheap enough to make every time.)
    bool tryQuiet = true;
    // Text up to `checked` holds no NUL; a step needs its own 64 bytes and the next 128.
    const std::uint8_t* checked = p;
    for (;;) {
      if ((expand || tryQuiet) && !carry) {
        p = QuietSteps(p, checked);
      }
      while (checked < p + 3 * STEP && TextAhead(checked)) {
        checked += STEP;
      }
      if (checked < p + 3 * STEP) {
        break;
      }
      const Raw raw = Load(p);
      const std::uint64_t high = High(raw);
      constexpr bool utf8 = UTF8;
      if (!utf8 && context.ranges.count <= 0 && high != 0) {
        break;
      }
      bool carryOut = false;
      // UTF-8 has no second bytes that could be taken for a tab, a space or a quote.
      const std::uint64_t trails = utf8 ? 0 : Trails(raw, high, carry, carryOut);
      // The step ends at its first escape, which is copied on its own, and with UTF-8 before a
      // character that the step's end would cut.
      unsigned end = static_cast<unsigned>(STEP);
      if (utf8 && (high >> 61) != 0) {
        // A byte from C0 always begins a unit, valid or not, so the step may end before one
        // whose character the step's end would cut: F0 and up at 61, E0 and up at 62, any at 63.
        end = p[STEP - 3] >= 0xF0   ? STEP - 3
              : p[STEP - 2] >= 0xE0 ? STEP - 2
              : p[STEP - 1] >= 0xC0 ? STEP - 1
                                    : STEP;
      }
      bool escape = false;
      const std::uint64_t introducers = Equal(raw, CharEscape::INTRODUCER) & ~trails & Below(end);
      if (introducers != 0) {
        end = LowestBit(introducers);
        escape = IsEscapeAt(p + end);
        if (!escape) {
          break;  // a lone introducer is rare: the walk takes it
        }
        carryOut = false;
      }
      const std::uint64_t inStep = Below(end);
      const std::uint64_t tabs = Equal(raw, '\t') & ~trails & inStep;
      const std::uint64_t lineFeeds = Equal(raw, '\n') & ~trails & inStep;
      const bool initialOnly = context.initialOnly;
      if (expand) {
        if (bounded &&
            Room() < 2 * STEP + static_cast<std::uint64_t>(__builtin_popcountll(tabs)) * width) {
          break;
        }
        std::uint64_t converted = tabs;
        if (initialOnly) {
          const std::uint64_t spaces = Equal(raw, ' ') & ~trails;
          converted &= LeadingBlanks(~(spaces | tabs) & inStep, lineFeeds, end);
        }
        if (converted == 0) {
          Store(out, raw);
          out += end;
          EndColumn(p, high, lineFeeds | tabs, 0, column, end);
        } else {
          ExpandStep(p, high, converted, lineFeeds | (tabs & ~converted), end);
        }
      } else {
        if (bounded && Room() < 3 * STEP) {
          break;
        }
        const std::uint64_t spaces = Equal(raw, ' ') & ~trails & inStep;
        // What follows the step, for a run that reaches its end: the next step is text too.
        const bool whole = end == STEP;
        // (The next step's bytes are text: loaded whether or not they are needed, no branch.)
        const std::uint64_t spacesNext =
            Equal(Load(p + STEP), ' ') & (std::uint64_t{0} - static_cast<std::uint64_t>(whole));
        const unsigned runOver =
            TrailingOnes(spacesNext) & (0U - static_cast<unsigned>(spaces >> 63));
        if (runOver == STEP) {
          break;  // a run longer than a step is the walk's
        }
        std::uint64_t stops =
            RunStops(spaces, tabs, (spacesNext & 1) != 0, whole && p[STEP] == '\t');
        if (initialOnly) {
          // Strings never reach into a line's leading blanks: the string state cannot matter.
          stops &= LeadingBlanks(~(spaces | tabs) & inStep, lineFeeds, end);
        } else if (context.quoteAware) {
          const std::uint64_t doubles = Equal(raw, '"') & ~trails & inStep;
          const std::uint64_t singles = Equal(raw, '\'') & ~trails & inStep;
          const std::uint64_t backslashes = Equal(raw, '\\') & ~trails & inStep;
          if ((doubles | singles | backslashes) != 0 || quoteState != QUOTE_NONE) {
            stops &= OutsideStrings(p, doubles, singles, backslashes, lineFeeds, end);
          }
        }
        tryQuiet = (stops | tabs | high) == 0 && !escape && quoteState == QUOTE_NONE;
        if (stops == 0) {
          Copy(p, end);
          EndColumn(p, high, tabs | lineFeeds, 0, column, end);
        } else {
          const unsigned done =
              CompressStep(p, high, stops, spaces, tabs | lineFeeds, end, runOver);
          carryOut = carryOut && done == end;
          end = done;
        }
      }
      p += end;
      carry = carryOut;
      if (escape) {
        std::memcpy(out, p, CharEscape::LENGTH);
        out += CharEscape::LENGTH;
        column = Settle(StepColumn(p) + EscapeWidth(p));
        anchor = p + CharEscape::LENGTH;
        leading = false;
        p += CharEscape::LENGTH;
      }
    }
    if (carry) {
      // Never leave the cursor on a second byte: give the pair back to the walk.
      --p;
      --out;
      column = column == 0 ? width - 1 : column - 1;
    }
    return p;
  }
};

template <bool UTF8>
void RunKernelFor(const Context& context, ConvertState& state, Cursor& c) {
  Kernel<UTF8> kernel(context, state, c);
  c.in = kernel.Run(c.in);
  c.out = kernel.out;
  state.column = context.mod.Of(kernel.StepColumn(c.in));
  state.quote = kernel.quoteState;
  state.leading = kernel.leading;
}

}  // namespace

void RunKernel(const Context& context, ConvertState& state, Cursor& c) {
  if (context.utf8) {
    RunKernelFor<true>(context, state, c);
  } else {
    RunKernelFor<false>(context, state, c);
  }
}

}  // namespace kvfilter::detail::KVF_KERNEL_NAMESPACE
