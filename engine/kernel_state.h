// What the step kernels carry from step to step (output, column, leading blanks) and the column
// arithmetic both conversions share. Part of the kernel: included by kernel_impl.h into the
// namespace of one instruction set, after its `Raw` helpers.
//
// Where a byte is a column, a column is a distance: after a tab or a line feed it is the distance
// from it, and only the first stop of a step needs the column carried in.

#ifndef KVF_KERNEL_NAMESPACE
#error "include from a kernel file"
#endif

namespace kvfilter::detail::KVF_KERNEL_NAMESPACE {
namespace {  // NOLINT(cert-dcl59-cpp)

constexpr std::size_t STEP = 64;

// For the parts of a step that a kernel's loop must hold in registers, the 64 loaded bytes
// above all: a call would pass them through memory.
#if defined(__GNUC__)
#define KVF_STEP_INLINE inline __attribute__((always_inline))
#else
#define KVF_STEP_INLINE inline
#endif

// Whether the step at p and the 128 bytes after it are text (up to `textEnd`), which its
// whole-vector loads and stores may touch. (`end` is the loop's local copy: a member would be read
// again after every store to the output, which could alias it.)
inline bool TextFor(const std::uint8_t* p, const std::uint8_t* textEnd) noexcept {
  return textEnd - p >= static_cast<std::ptrdiff_t>(3 * STEP);
}

inline unsigned LowestBit(std::uint64_t m) noexcept {
  return static_cast<unsigned>(__builtin_ctzll(m));
}
inline unsigned HighestBit(std::uint64_t m) noexcept {
  return 63U - static_cast<unsigned>(__builtin_clzll(m));
}
// All ones when `condition` holds, else zero: for choices made without a branch.
inline std::uint64_t MaskIf(bool condition) noexcept {
  return std::uint64_t{0} - static_cast<std::uint64_t>(condition);
}
inline std::uint64_t Choose(std::uint64_t mask, std::uint64_t yes, std::uint64_t no) noexcept {
  return (yes & mask) | (no & ~mask);
}

// Columns of the units in [a, b), both unit boundaries with no escape between: UTF-8 only.
inline std::uint64_t Utf8Width(const std::uint8_t* a, const std::uint8_t* b) noexcept {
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
    const Utf8Unit unit = DecodeUtf8Unit(a, b);  // b is a unit boundary: no unit is cut
    columns += unit.width;
    a += unit.length;
  }
  return columns;
}

// UTF8: a separate build of each kernel, so that the code pages pay nothing for its widths.
template <bool UTF8>
struct KernelState {
  const Context& context;
  // Copies of the cursor, the state and what each step reads of the context, kept apart from the
  // caller's, which the output's byte stores could alias: so they stay in registers.
  std::uint32_t width;
  bool bounded;
  bool strict;
  bool quoteAware;
  bool initialOnly;
  LeadRanges ranges;
  std::uint8_t* out;
  std::uint8_t* outEnd;
  std::uint64_t column;  // not yet reduced by the width: see Settle
  std::uint8_t quoteState;
  bool leading;
  // With UTF-8, `column` is the column at `anchor`, which may lie steps back: characters are not
  // a byte a column, and their widths are looked up only where a stop needs the column.
  const std::uint8_t* anchor;
  unsigned pairSteps = 0;  // see PAIR_STEPS
  const std::uint8_t* inEnd;
  bool endKnown;

  KernelState(const Context& ctx, const ConvertState& state, const Cursor& c) noexcept
      : context(ctx),
        width(ctx.mod.width),
        bounded(c.outEnd != nullptr),
        strict(ctx.strict),
        quoteAware(ctx.quoteAware),
        initialOnly(ctx.initialOnly),
        ranges(ctx.ranges),
        out(c.out),
        outEnd(c.outEnd),
        column(state.column),
        quoteState(state.quote),
        leading(state.leading),
        anchor(c.in),
        inEnd(c.inEnd),
        endKnown(c.endKnown) {}

  // Hands the state back to the caller, the cursor at `in`.
  void Finish(ConvertState& state, Cursor& c, const std::uint8_t* in) noexcept {
    c.in = in;
    c.inEnd = inEnd;
    c.endKnown = endKnown;
    c.out = out;
    state.column = context.mod.Of(StepColumn(in));
    state.quote = quoteState;
    state.leading = leading;
  }

  std::size_t Room() const noexcept { return static_cast<std::size_t>(outEnd - out); }

  // The end of the text known once the step at p has what TextFor asks, or the text's end: more
  // of a NUL-terminated text is looked for past `textEnd`, where the step reaches beyond it.
  const std::uint8_t* MoreText(const std::uint8_t* p, const std::uint8_t* textEnd) noexcept {
    Cursor more{p, textEnd, nullptr, nullptr, endKnown};
    while (!more.endKnown && !TextFor(p, more.inEnd)) {
      ExtendText(more);
    }
    endKnown = more.endKnown;
    return more.inEnd;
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
  std::uint32_t FillAt(std::uint64_t at) const noexcept {
    return at < 128 ? context.fill[at] : width - context.mod.Of(at);
  }

  // The remainder of a column by the width: mostly a column below 128, whose remainder the fill
  // table gives without a multiplication.
  std::uint32_t Remainder(std::uint64_t at) const noexcept {
    return at < 128 ? width - context.fill[at] : context.mod.Of(at);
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
    return Choose(MaskIf(before != 0), at - lastReset - 1, base + (at - from));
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

  // The column after a whole step of single-column bytes that was copied as it is.
  void QuietColumn(const std::uint8_t* p, std::uint64_t lineFeeds) noexcept {
    if constexpr (UTF8) {
      EndColumn(p, 0, lineFeeds, 0, column, STEP);
    } else {
      // Whether the step holds a line feed is as good as random in prose: no branch.
      column = Choose(MaskIf(lineFeeds != 0), STEP - 1 - HighestBit(lineFeeds | 1),
                      Settle(column + STEP));
    }
  }

  // A whole step that needs no conversion, at p: copied as it is, with the column and the
  // leading blanks moved over it.
  void PassQuietStep(const Raw& raw, const std::uint8_t* p) noexcept {
    Store(out, raw);
    out += STEP;
    const std::uint64_t lineFeeds = Equal(raw, '\n');
    if (initialOnly) {
      QuietLeading(raw, lineFeeds);
    }
    QuietColumn(p, lineFeeds);
  }

  // Bytes [0, bytes) of the text at `from` to the output, as one whole-step store.
  void Copy(const std::uint8_t* from, unsigned bytes) noexcept {
    Store(out, Load(from));
    out += bytes;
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

  // Whether a whole quiet step keeps a line's leading blanks going: nothing but spaces since
  // its last line feed, or since the step's start when it has none and the blanks went on into
  // it.
  void QuietLeading(const Raw& raw, std::uint64_t lineFeeds) noexcept {
    const std::uint64_t others = ~Equal(raw, ' ');
    leading =
        lineFeeds != 0 ? (others & ~Below(HighestBit(lineFeeds) + 1)) == 0 : leading && others == 0;
  }
};

}  // namespace
}  // namespace kvfilter::detail::KVF_KERNEL_NAMESPACE
