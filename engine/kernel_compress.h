// The compression kernel: runs of spaces that reach a tab stop become tabs, with the strict rule
// and with strings or leading blanks only as the options say. Part of the kernel: included by
// kernel_impl.h into the namespace of one instruction set.
//
// The output is never longer than the text, so the whole-vector stores that run past what they
// mean always have room.

#ifndef KVF_KERNEL_NAMESPACE
#error "include from a kernel file"
#endif

namespace kvfilter::detail::KVF_KERNEL_NAMESPACE {
namespace {  // NOLINT(cert-dcl59-cpp)

template <bool UTF8>
struct CompressKernel : KernelState<UTF8> {
  using Base = KernelState<UTF8>;
  using Base::Base;
  using Base::column;
  using Base::context;
  using Base::out;
  using Base::quoteState;
  using Base::width;

  // The first spaces of the runs that compression converts: runs of two spaces or more, and with
  // the strict rule single spaces before a tab. `spaceAfter` and `tabAfter` say what follows the
  // step's last byte.
  std::uint64_t RunStops(std::uint64_t spaces, std::uint64_t tabs, bool spaceAfter,
                         bool tabAfter) const noexcept {
    const std::uint64_t nextIsSpace =
        (spaces >> 1) | (static_cast<std::uint64_t>(spaceAfter) << 63);
    const std::uint64_t nextIsTab = (tabs >> 1) | (static_cast<std::uint64_t>(tabAfter) << 63);
    return spaces & ~(spaces << 1) & (nextIsSpace | (this->strict ? nextIsTab : 0));
  }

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

  // Writes the run of n spaces (1 to 127) at `column` that `nextIsTab` or another unit ends,
  // returns the column after it. Closed form, as the loop of the unit walk would branch at every
  // turn: the last column before a stop may take a tab by the strict rule, then every full width
  // of spaces from the next stop is a tab and the rest stay spaces. Mostly the run's output fits
  // in one store of half a step.
  std::uint32_t WriteRun(std::uint32_t column, std::uint32_t n, bool nextIsTab) noexcept {
    const std::uint32_t strictRule = this->strict ? 1U : 0U;
    const std::uint32_t tabNext = nextIsTab ? 1U : 0U;
    if (width == 1) {
      const std::uint32_t tabs = (n - 1 + tabNext) & (0U - strictRule);
      PutTabs(tabs);
      PutSpaces(n - tabs);
      return 0;
    }
    // Arithmetic rather than branches: each of these is as good as random from run to run.
    const std::uint32_t beforeStop = static_cast<std::uint32_t>(column + 1 == width);
    const std::uint32_t firstTab =
        beforeStop & strictRule &
        (static_cast<std::uint32_t>(n > width) | (static_cast<std::uint32_t>(n == 1) & tabNext));
    n -= beforeStop;
    column &= beforeStop - 1U;
    const std::uint32_t toStop = width - column;
    const std::uint32_t reaches = n >= toStop ? ~0U : 0U;
    const std::uint32_t past = (n - toStop) & reaches;
    const std::uint32_t fullWidths = context.mod.Quotient(past);
    const std::uint32_t tabs = (1U + fullWidths) & reaches;
    const std::uint32_t spaces = ((past - fullWidths * width) & reaches) | (n & ~reaches);
    const std::uint32_t total = beforeStop + tabs + spaces;
    if (total <= STEP / 2) {
      // Tabs from the first byte when it is one, else from the byte after the first column.
      StoreRunHalf(out, beforeStop & ~firstTab, beforeStop + tabs);
      out += total;
    } else {
      *out = static_cast<std::uint8_t>(' ' - firstTab * (' ' - '\t'));
      out += beforeStop;
      PutTabs(tabs);
      PutSpaces(spaces);
    }
    return (spaces & reaches) | ((column + n) & ~reaches);
  }

  // The lowest run of `stops` (the first spaces of runs, see RunStops): the text from `from` up
  // to it, then its tabs and spaces. The last run of the step may go on for `runOver` spaces
  // past it.
  void SpaceRun(const std::uint8_t* p, std::uint64_t high, std::uint64_t& stops,
                std::uint64_t spaces, std::uint64_t resets, unsigned runOver, unsigned& from,
                std::uint64_t& base) noexcept {
    const unsigned at = LowestBit(stops);
    const std::uint64_t after = ~spaces & ~Below(at);
    // Without a branch: whether the run reaches the step's end is as good as random.
    const unsigned runEnd =
        TrailingZeros(after) + (static_cast<unsigned>(MaskIf(after == 0)) & runOver);
    // A run has one stop, its first space: clearing the lowest keeps the next run's start off the
    // chain of this one's end.
    stops &= stops - 1;
    this->Copy(p + from, at - from);
    // A tab kept as it is ends on a stop, so the column counts from it as from a line feed.
    const bool tabNext = p[runEnd] == '\t';
    if constexpr (UTF8) {
      base = WriteRun(this->Remainder(this->ColumnAt(p, high, at, resets, from, base)), runEnd - at,
                      tabNext);
    } else {
      // Where a byte is a column, compression keeps every column, so a run's column follows
      // from the step's start (`base` stays there) and no run waits for the one before.
      WriteRun(this->Remainder(this->ColumnAt(p, high, at, resets, 0, base)), runEnd - at, tabNext);
    }
    from = runEnd;
  }

  // Bytes [0, end) of the step at p, which holds stops (the first space of each run to convert).
  // The last run may go on for `runOver` spaces past the step; returns where the step ends, past
  // that run if it was a stop.
  unsigned CompressStep(const std::uint8_t* p, std::uint64_t high, std::uint64_t stops,
                        std::uint64_t spaces, std::uint64_t resets, unsigned end,
                        unsigned runOver) noexcept {
    unsigned from = 0;
    std::uint64_t base = this->FirstBase(p, stops, resets);
    do {
      SpaceRun(p, high, stops, spaces, resets, runOver, from, base);
    } while (stops != 0);
    // A run that reached past the step takes the step on to its end.
    const unsigned stepEnd = from > end ? from : end;
    this->Copy(p + from, stepEnd - from);
    this->EndColumn(p, high, resets, UTF8 ? from : 0, base, stepEnd);
    return stepEnd;
  }

  // Bits 0, width, 2 width, ... of a step: where the columns one before a stop lie when the
  // first of them is at bit 0.
  std::uint64_t stopPattern = 0;

  CompressKernel(const Context& ctx, const ConvertState& state, const Cursor& c) noexcept
      : Base(ctx, state, c) {
    for (std::uint64_t bit = 0; bit < STEP; bit += width) {
      stopPattern |= std::uint64_t{1} << bit;
    }
  }

  // Whether a step of single-column bytes holding no tab, with at most one line feed, converts
  // none of its runs of spaces, none of which reaches past it: a run converts exactly when two
  // of its spaces end on the column before a stop (the strict rule's single space before a stop
  // needs a tab after it). `column` is the column at the step's start.
  bool RunsStay(std::uint64_t spaces, std::uint64_t lineFeeds) const noexcept {
    // (With UTF-8 the column is known only at an anchor that may lie steps back.)
    if (UTF8 || width == 1 || (lineFeeds & (lineFeeds - 1)) != 0) {
      return false;
    }
    // The columns before a stop: from the step's start up to its line feed, then after it.
    const std::uint64_t first = width - 1 - context.mod.Of(column);
    const std::uint64_t beforeFeed = first < STEP ? stopPattern << first : 0;
    const unsigned feed = TrailingZeros(lineFeeds);  // 64 when none
    const std::uint64_t afterFeed = (stopPattern << (feed & 63U)) & ~Below(feed + 1);
    const std::uint64_t ends = (beforeFeed & Below(feed)) | afterFeed;
    return (spaces & (spaces << 1) & ends) == 0;
  }

  // A step that compression leaves as it is, with nothing in it that is not a column a byte: no
  // tab, escape introducer or byte from 0x80, no run that compression converts and none that
  // goes on into the next step, and with strings, no quote or backslash and no string open.
  bool Quiet(const Raw& raw, const std::uint8_t* p) const noexcept {
    if (Special(raw) != 0) {
      return false;
    }
    if (this->quoteAware && (quoteState != QUOTE_NONE || Quotes(raw) != 0)) {
      return false;
    }
    // Whether what follows the step's last byte makes it a stop if it is a space, in 64-bit
    // arithmetic (kept as a flag, the compiler once spilled it as a byte and read it back
    // wider, which stalled every step).
    const std::uint64_t next = p[STEP];
    const std::uint64_t onAfter =
        static_cast<std::uint64_t>(next == ' ') |
        (static_cast<std::uint64_t>(next == '\t') & static_cast<std::uint64_t>(this->strict));
    const std::uint64_t spaces = Equal(raw, ' ');
    if ((spaces & ~(spaces << 1) & ((spaces >> 1) | (onAfter << 63))) == 0) {
      return true;
    }
    if (((spaces >> 63) & onAfter) != 0) {
      return false;
    }
    return RunsStay(spaces, Equal(raw, '\n'));
  }

  // Quiet steps one after another, from p: a loop of its own, so that its few values stay in
  // registers. Returns the first step that is not such, or where the text or the room ends.
  const std::uint8_t* QuietSteps(const std::uint8_t* p, const std::uint8_t* textEnd) noexcept {
    for (;;) {
      if (!TextFor(p, textEnd) || (this->bounded && this->Room() < STEP)) {
        return p;
      }
      const Raw raw = Load(p);
      if (!Quiet(raw, p)) {
        return p;
      }
      this->PassQuietStep(raw, p);
      p += STEP;
    }
  }

  // Returns where it stopped in the text.
  KVF_STEP_INLINE const std::uint8_t* Run(const std::uint8_t* p) noexcept {
    const std::uint8_t* textEnd = this->inEnd;
    bool carry = false;
    // The quickest step is tried after a step without tabs and high bytes: text like prose takes
    // it mostly, text like source code seldom, and either way the test is seldom mispredicted.
    bool tryQuiet = true;
    for (;;) {
      if (tryQuiet && !carry) {
        p = QuietSteps(p, textEnd);
      }
      if (!TextFor(p, textEnd)) {
        const std::uint8_t* more = this->MoreText(p, textEnd);
        if (more != textEnd) {
          textEnd = more;
          continue;  // with more of the text known, the quiet steps go on
        }
      }
      Step s;
      if (!TextFor(p, textEnd) || !Classify<UTF8>(this->ranges, p, carry, this->pairSteps, s)) {
        break;
      }
      if (this->bounded && this->Room() < 3 * STEP) {
        break;
      }
      const std::uint64_t spaces = Equal(s.raw, ' ') & ~s.trails & s.inStep;
      // What follows the step, for a run that reaches its end: the next step is text too.
      // (Its bytes are loaded whether or not they are needed, without a branch.)
      const bool whole = s.end == STEP;
      const std::uint64_t spacesNext = Equal(Load(p + STEP), ' ') & MaskIf(whole);
      const unsigned runOver =
          TrailingOnes(spacesNext) & (0U - static_cast<unsigned>(spaces >> 63));
      if (runOver == STEP) {
        break;  // a run longer than a step is the walk's
      }
      std::uint64_t stops =
          RunStops(spaces, s.tabs, (spacesNext & 1) != 0, whole && p[STEP] == '\t');
      if (this->initialOnly) {
        // Strings never reach into a line's leading blanks: the string state cannot matter.
        stops &= this->LeadingBlanks(~(spaces | s.tabs) & s.inStep, s.lineFeeds, s.end);
      } else if (this->quoteAware) {
        const std::uint64_t doubles = Equal(s.raw, '"') & ~s.trails & s.inStep;
        const std::uint64_t singles = Equal(s.raw, '\'') & ~s.trails & s.inStep;
        const std::uint64_t backslashes = Equal(s.raw, '\\') & ~s.trails & s.inStep;
        if ((doubles | singles | backslashes) != 0 || quoteState != QUOTE_NONE) {
          stops &= OutsideStrings(quoteState, p, doubles, singles, backslashes, s.lineFeeds, s.end);
        }
      }
      tryQuiet = (stops | s.tabs | s.high) == 0 && !s.escape && quoteState == QUOTE_NONE;
      unsigned end = s.end;
      bool carryOut = s.carryOut;
      if (stops == 0) {
        this->Copy(p, end);
        this->EndColumn(p, s.high, s.tabs | s.lineFeeds, 0, column, end);
      } else {
        const unsigned done =
            CompressStep(p, s.high, stops, spaces, s.tabs | s.lineFeeds, end, runOver);
        carryOut = carryOut && done == end;
        end = done;
      }
      p += end;
      carry = carryOut;
      if (s.escape) {
        p = CopyEscape(*this, p);
      }
    }
    this->inEnd = textEnd;
    return StopAt(*this, p, carry);
  }
};

}  // namespace
}  // namespace kvfilter::detail::KVF_KERNEL_NAMESPACE
